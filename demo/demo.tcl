# The Vellum gallery: what the drawing library can do, one scene per proc.
#
#   wish demo/demo.tcl              shows the gallery in a window
#   wish demo/demo.tcl --png DIR    writes DIR/<scene>.png and exits
#
# (scripts/demo.sh builds the libraries and runs this, under a private X
# server when there is no display.) Each scene draws into a buffer of its
# own through a drawing object `a`; the buffer is then copied into a photo
# image with lumo::Tk_Pixmap2Photo.

set here [file dirname [file normalize [info script]]]
source [file join $here packages.tcl]

set W 240
set H 180

# Runs `scene` with a new drawing object attached to a new W x H buffer
# cleared to `background`, then copies the pixels into a new photo image
# and returns its name. The buffer holds premultiplied blue, green, red,
# alpha; photos want straight alpha, so the buffer is demultiplied through
# a view first.
proc picture {scene {background white}} {
    global W H
    set stride [expr {$W * 4}]
    set buf [lumo::malloc_buffer [expr {$H * $stride}]]
    Agg::Agg a
    a attach $buf $W $H $stride
    a clear $background
    $scene a
    Agg::Pixmap view $buf $W $H $stride
    view demultiply
    set photo [image create photo -width $W -height $H]
    lumo::Tk_Pixmap2Photo $buf $W $H $stride 0 0 $W $H $photo
    rename view {}
    rename a {}
    lumo::free_buffer $buf
    return $photo
}

# Every basic shape: closed ones are filled and stroked, open ones stroked.
proc shapes {a} {
    $a configure -fillcolor #4F81BD -linecolor #1F3B5C -linewidth 2
    $a rectangle 10 10 70 60
    $a roundedRect 90 10 150 60 12
    $a ellipse 200 35 30 25
    $a triangle 10 120 40 70 70 120
    $a star 120 95 30 12 90 5
    $a arc 200 95 28 28 0.5 5.0
    $a line 10 135 70 175
    $a curve 90 175 120 120 150 175
    $a polygon {170 135 230 135 215 175 185 175}
    $a polyline {10 165 30 140 50 170 70 145}
}

# Line widths, the three caps and the three joins.
proc lineStyles {a} {
    $a configure -linecolor #333333
    foreach w {1 2 4 8} x {20 50 80 110} {
        $a configure -linewidth $w
        $a line $x 15 [expr {$x + 15}] 75
    }
    $a configure -linewidth 14 -linecolor #C0504D
    foreach cap [list $Agg::CapButt $Agg::CapSquare $Agg::CapRound] y {20 50 80} {
        $a configure -linecap $cap
        $a line 150 $y 220 $y
    }
    $a configure -linewidth 12 -linecolor #9BBB59 -linecap $Agg::CapButt
    foreach join [list $Agg::JoinMiter $Agg::JoinRound $Agg::JoinBevel] x {20 95 170} {
        $a configure -linejoin $join
        $a polyline [list $x 165 [expr {$x + 25}] 115 [expr {$x + 50}] 165]
    }
}

# Linear and radial gradients for fills and for a wide stroke.
proc gradients {a} {
    $a configure -linecolor white,00
    $a fillLinearGradient 10 0 110 0 #F79646 #4BACC6
    $a rectangle 10 10 110 80
    $a fillRadialGradient 175 45 40 white #8064A2 black
    $a ellipse 175 45 40 40
    $a fillLinearGradient 0 100 0 170 #FFFF00 #C0504D
    $a roundedRect 10 100 110 170 15
    $a configure -linewidth 10 -fillcolor white,00
    $a lineLinearGradient 130 0 230 0 #1F497D #9BBB59
    $a ellipse 180 135 40 25
}

# All 24 compositing operations in their numbering, six to a row (BlendClear,
# BlendSrc, BlendDst, BlendSrcOver, ... BlendDifference, BlendExclusion): a
# translucent red disc drawn with the operation over an opaque blue square,
# on a transparent background.
proc compositing {a} {
    set modes {Clear Src Dst SrcOver DstOver SrcIn DstIn SrcOut DstOut SrcAtop DstAtop Xor
               Add Multiply Screen Overlay Darken Lighten ColorDodge ColorBurn HardLight SoftLight
               Difference Exclusion}
    set i 0
    foreach mode $modes {
        set x [expr {6 + ($i % 6) * 39}]
        set y [expr {6 + ($i / 6) * 43}]
        $a configure -blendmode $Agg::BlendAlpha -linecolor white,00 -fillcolor #1F77B4
        $a rectangle $x $y [expr {$x + 22}] [expr {$y + 22}]
        $a configure -blendmode [set Agg::Blend$mode] -fillcolor #D62728,C0
        $a ellipse [expr {$x + 22}] [expr {$y + 22}] 12 12
        incr i
    }
}

# A path built segment by segment, filled by the even-odd rule.
proc paths {a} {
    $a configure -fillcolor #4BACC6 -linecolor #1F497D -linewidth 3 -fillevenodd 1
    $a resetPath
    $a moveTo 20 160
    $a lineTo 20 60
    $a quadricCurveTo 60 10 100 60
    $a cubicCurveTo 120 90 140 20 170 60
    $a arcTo 30 30 0 0 1 220 110
    $a lineTo 220 160
    $a closePolygon
    $a addEllipse 120 120 30 25 $Agg::CW
    $a drawPath $Agg::FillAndStroke
}

# Master alpha and the world-to-screen matrix {sx shy shx sy tx ty}:
# the same square, turned, grown and fading.
proc alphaAndTransforms {a} {
    $a configure -linewidth 2 -linecolor black -fillcolor #8064A2
    foreach i {0 1 2 3 4} {
        set t [expr {$i * 0.3}]
        set s [expr {0.6 + $i * 0.25}]
        set c [expr {$s * cos($t)}]
        set n [expr {$s * sin($t)}]
        $a configure -transformations [list $c $n [expr {-$n}] $c 120 90] \
            -masteralpha [expr {1.0 - $i * 0.18}]
        $a rectangle -30 -30 30 30
    }
}

# Views: sub-images of the target are cleared, channel-swapped and copied.
proc views {a} {
    gradients $a
    set left [$a subImage 0 0 120 90]
    set right [$a subImage 120 0 120 90]
    set bottom [$a subImage 0 90 240 90]
    $right copy $left      ;# the top-left quarter, twice
    $bottom swapRxB        ;# red and blue exchanged in the lower half
    set hole [$a subImage 100 70 40 40]
    $hole clear                        ;# a transparent hole
    foreach v [list $left $right $bottom $hole] { rename $v {} }
}

# Each scene with the colour its buffer starts with (compositing starts
# transparent, so that the operations have something to tell apart).
set scenes {
    shapes white lineStyles white gradients white compositing white,00
    paths white alphaAndTransforms white views white
}

# Further scenes, one file per area (text, images, ...): each defines its
# scene procs and appends `name background` pairs to `scenes`.
foreach file [lsort [glob -nocomplain -directory [file join $here scenes] *.tcl]] {
    source $file
}

set png ""
foreach {option value} $argv {
    if {$option eq "--png"} { set png $value }
}

set made {}
foreach {scene background} $scenes {
    if {[catch {picture $scene $background} photo]} {
        puts stderr "scene $scene skipped: $photo"
        catch {rename a {}}
        continue
    }
    lappend made $scene $photo
}

if {$png ne ""} {
    wm withdraw .
    file mkdir $png
    set order [open [file join $png order.txt] w]
    foreach {scene photo} $made {
        $photo write [file join $png $scene.png] -format png
        puts [file join $png $scene.png]
        puts $order $scene.png
    }
    close $order
    exit 0
}

# As many columns as the screen is wide enough for (at most four), in a
# canvas that scrolls when the screen is not tall enough for every row.
wm title . "Vellum gallery"
set columns [expr {max(1, min(4, ([winfo screenwidth .] - 40) / ($W + 14)))}]
canvas .c -highlightthickness 0 -yscrollcommand {.s set}
scrollbar .s -orient vertical -command {.c yview}
frame .c.sheet
set i 0
foreach {scene photo} $made {
    set f [frame .c.sheet.f$i -padx 4 -pady 4]
    label $f.image -image $photo -relief sunken -borderwidth 1 -background #B0B0B0
    label $f.name -text $scene
    pack $f.image $f.name
    grid $f -row [expr {$i / $columns}] -column [expr {$i % $columns}]
    incr i
}
.c create window 0 0 -anchor nw -window .c.sheet
update idletasks
set sheetW [winfo reqwidth .c.sheet]
set sheetH [winfo reqheight .c.sheet]
set shownH [expr {min($sheetH, [winfo screenheight .] - 120)}]
.c configure -scrollregion [list 0 0 $sheetW $sheetH] -width $sheetW -height $shownH
if {$shownH < $sheetH} { pack .s -side right -fill y }
pack .c -side left -fill both -expand 1
bind . <Button-4> {.c yview scroll -1 units}
bind . <Button-5> {.c yview scroll 1 units}
bind . <MouseWheel> {.c yview scroll [expr {%D > 0 ? -1 : 1}] units}
bind . <Escape> exit
