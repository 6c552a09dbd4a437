# Gallery scenes of the companion's surfaces: conic gradients, the three
# spreads and a radial focal point, and drop shadows. Each is drawn on a
# surface of the scene's size, then blended into the scene's buffer
# through a PNG file (the surface's exact pixels).
package require vellumkit

# Blends the pixels of surface `s` onto the drawing object `a` at (0, 0).
proc kitSurfaceOnto {s a} {
    set file [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] vellumkit-demo-[pid].png]
    $s write $file
    set d [vellumkit::png read $file]
    file delete $file
    $a blendImage [dict get $d view] 0 0 255
    Agg::delete_Pixmap [dict get $d view]
    lumo::free_buffer [dict get $d buffer]
}

# A colour wheel (a conic sweep from the top, clockwise), a conic gradient
# of two colours turned by -angle, and one on a thick ring.
proc kitConic {a} {
    set s [vellumkit::surface new -width 240 -height 180]
    vellumkit::gradient create demoWheel -type conic -center {70 90} -angle -90 \
        -stops {0 #FF0000 0.17 #FFFF00 0.33 #00FF00 0.5 #00FFFF 0.67 #0000FF 0.83 #FF00FF 1 #FF0000}
    $s oval 10 30 130 150 -fill demoWheel -outline #202020 -width 2
    foreach angle {0 120} y {50 130} {
        vellumkit::gradient create demoSweep$angle -type conic -center [list 185 $y] -angle $angle \
            -stops {0 #1F3B5C 1 #F2C230}
        $s oval 155 [expr {$y - 30}] 215 [expr {$y + 30}] -fill demoSweep$angle
        $s text 185 $y "$angle°" -font {DejaVu Sans 9 bold} -fill white
    }
    kitSurfaceOnto $s $a
    $s destroy
    foreach g {demoWheel demoSweep0 demoSweep120} { vellumkit::gradient destroy $g }
}

# Rows of pad, repeat and reflect for a linear gradient, and circles with
# a focal point that pad and reflect.
proc kitSpread {a} {
    set s [vellumkit::surface new -width 240 -height 180]
    foreach mode {pad repeat reflect} y {10 40 70} {
        vellumkit::gradient create demoLin$mode -type linear -from {90 0} -to {130 0} \
            -stops {0 #2B7BD9 0.5 #FFFFFF 1 #D9412B} -spread $mode
        $s rectangle 10 $y 230 [expr {$y + 24}] -fill demoLin$mode
        $s text 14 [expr {$y + 12}] $mode -anchor w -font {DejaVu Sans 9 bold}
    }
    foreach mode {pad reflect} cx {60 180} {
        vellumkit::gradient create demoFocus$mode -type radial -center [list $cx 138] -radius 18 \
            -focus [list [expr {$cx + 10}] 128] -stops {0 #FFFFFF 1 #3DA35D} -spread $mode
        $s oval [expr {$cx - 38}] 102 [expr {$cx + 38}] 174 -fill demoFocus$mode -outline #202020
    }
    kitSurfaceOnto $s $a
    $s destroy
    foreach g {demoLinpad demoLinrepeat demoLinreflect demoFocuspad demoFocusreflect} { vellumkit::gradient destroy $g }
}

# Drop shadows: hard and soft, coloured, under text and under a clip.
proc kitShadows {a} {
    set s [vellumkit::surface new -width 240 -height 180 -background #F4F4F4]
    $s rectangle 15 15 75 65 -fill #2B7BD9 -shadow {6 6 0 #00000060}
    $s oval 95 15 155 65 -fill #F2C230 -outline #202020 -shadow {5 7 10 #00000080}
    $s polygon 175 65 205 12 235 65 -fill #D9412B -shadow {0 0 12 #D9412B}
    $s text 120 100 "Shadows" -font {DejaVu Sans 20 bold} -fill white -shadow {2 2 4 #000000C0}
    $s clip rectangle 10 120 230 170
    $s path "M 20 165 Q 70 110 120 150 T 220 130" -outline #3DA35D -width 6 -shadow {0 8 6 #1F3B5C}
    kitSurfaceOnto $s $a
    $s destroy
}

lappend scenes kitConic white kitSpread white kitShadows white
