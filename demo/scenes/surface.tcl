# Gallery scenes of the companion's surfaces: each draws on a surface with
# Tk canvas options (vellumkit::surface), then the surface's pixels are
# blended onto the scene's drawing object through a PNG file, as any
# program would hand a surface's picture on.
package require vellumkit

# Blends surface `s` onto drawing object `a` at (0, 0) and destroys it.
proc surfaceOnto {a s} {
    set dir [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}]
    set file [file join $dir vellumkit-surface-[pid].png]
    $s write $file
    $s destroy
    set d [vellumkit::png read $file]
    file delete $file
    $a blendImage [dict get $d view] 0 0 255
    Agg::delete_Pixmap [dict get $d view]
    lumo::free_buffer [dict get $d buffer]
}

# Canvas items: filled only with -fill, outlined only with -outline; arcs
# of the three styles, a smoothed polygon, dashed lines with arrowheads.
proc surfaceShapes {a} {
    set s [vellumkit::surface new -width 240 -height 180]
    $s rectangle 10 10 70 60 -fill #1F77B4 -outline black -width 2
    $s oval 85 10 145 60 -outline #D62728 -width 3
    $s oval 160 10 230 60 -fill #2CA02C -opacity 0.6
    foreach style {pieslice chord arc} x {10 85 160} {
        $s arc $x 70 [expr {$x + 60}] 120 -start 30 -extent 240 -style $style \
            -fill #FFBF00 -outline #7F3F00 -width 2
    }
    $s polygon {10 170 40 130 70 170 100 130 130 170} -smooth 1 -fill #9467BD -outline #3F1F5F
    $s line {140 170 170 135 200 165 230 130} -fill #D62728 -width 3 -dash {8 4} \
        -capstyle round -joinstyle round -arrow last
    $s line {140 150 230 150} -fill #404040 -width 1 -dash .- -arrow both -arrowshape {6 8 3}
    surfaceOnto $a $s
}

# Text in Tk font descriptions, placed by its anchor, turned, justified,
# with the measured ink box drawn around one word.
proc surfaceText {a} {
    set s [vellumkit::surface new -width 240 -height 180]
    $s text 10 10 "Grüße – 10 €" -font {DejaVu Sans 14 bold} -anchor nw -fill #1F3B5C
    $s text 10 40 "italic serif" -font {{DejaVu Serif} 12 italic} -anchor nw -fill #7F3F00
    $s text 230 40 "right\naligned\nlines" -font {DejaVu Sans Mono -12} -anchor ne -justify right
    $s line {60 120 100 120} -fill #C0C0C0
    $s line {80 100 80 140} -fill #C0C0C0
    $s text 80 120 "turned" -font {DejaVu Sans 12} -angle 30 -anchor center -fill #D62728
    set m [$s measure Measured -font {DejaVu Sans 16}]
    lassign [dict get $m ink] x1 y1 x2 y2
    $s save
    $s translate 130 120
    $s rectangle $x1 $y1 $x2 $y2 -outline #2CA02C
    $s text 0 0 Measured -font {DejaVu Sans 16} -anchor nw
    $s restore
    surfaceOnto $a $s
}

# Gradients of several stops, linear and radial, as fills and outlines.
proc surfaceGradients {a} {
    set s [vellumkit::surface new -width 240 -height 180]
    vellumkit::gradient create surfaceRainbow -type linear -from {10 0} -to {230 0} \
        -stops {0 #D62728 0.25 #FF7F0E 0.5 #F2C230 0.75 #2CA02C 1 #1F77B4}
    vellumkit::gradient create surfaceGlow -type radial -center {70 120} -radius 50 \
        -stops {0 white 0.4 #FFBF0080 1 #7F3F0000}
    $s rectangle 10 10 230 50 -fill surfaceRainbow
    $s oval 20 70 120 170 -fill surfaceGlow
    $s path "M 140 170 C 140 60 230 60 230 170 Z" -fill #FFFFFF -outline surfaceRainbow -width 6
    vellumkit::gradient destroy surfaceRainbow
    vellumkit::gradient destroy surfaceGlow
    surfaceOnto $a $s
}

# State: a shape repeated under turns kept by save and restore, drawn
# through a star-shaped clip path.
proc surfaceState {a} {
    set s [vellumkit::surface new -width 240 -height 180]
    $s clip path "M 120 10 L 141 62 L 197 65 L 154 101 L 168 155 L 120 125 L 72 155 L 86 101 L 43 65 L 99 62 Z"
    foreach k {0 1 2 3 4 5 6 7 8 9 10 11} {
        $s save
        $s translate 120 90
        $s rotate [expr {$k * 30}]
        $s rectangle 0 -6 100 6 -fill [lindex {#1F77B4 #FF7F0E #2CA02C #D62728} [expr {$k % 4}]]
        $s restore
    }
    $s clip reset
    $s path "M 120 10 L 141 62 L 197 65 L 154 101 L 168 155 L 120 125 L 72 155 L 86 101 L 43 65 L 99 62 Z" \
        -outline black -width 2 -joinstyle miter
    surfaceOnto $a $s
}

# Images: a small picture shown larger with the nearest, bilinear and
# bicubic filters, at half opacity, and turned; then the whole surface
# blurred in one corner.
proc surfaceImages {a} {
    set src [vellumkit::surface new -width 8 -height 8 -background white]
    $src rectangle 0 0 4 4 -fill #D62728
    $src rectangle 4 4 8 8 -fill #1F77B4
    $src oval 2 2 6 6 -fill #F2C230
    set s [vellumkit::surface new -width 240 -height 180]
    foreach filter {nearest bilinear bicubic} x {10 90 170} {
        $s image $src $x 10 -anchor nw -width 60 -height 60 -filter $filter
        $s text [expr {$x + 30}] 76 $filter -font {DejaVu Sans 9} -anchor n
    }
    $s image $src 40 130 -width 60 -height 60 -opacity 0.5
    $s save
    $s translate 120 130
    $s rotate 30
    $s image $src 0 0 -width 50 -height 50 -filter bilinear
    $s restore
    $s text 200 130 blur -font {DejaVu Sans 14 bold} -fill #2CA02C
    $s blur 3 -region {160 100 80 60}
    $src destroy
    surfaceOnto $a $s
}

lappend scenes surfaceShapes white surfaceText white surfaceGradients white surfaceState white surfaceImages white
