# The image type of vellumkit: a drawing shown directly in a label and a
# canvas, with no photo in between.
#
#   wish demo/kit_image.tcl
#
# Drag in the label to paint dashed strokes; the clock hand moves on its
# own. Only the rectangles that change are sent to the widgets; the canvas
# shows the same image, scaled by nothing but its own item.

set here [file dirname [file normalize [info script]]]
source [file join $here packages.tcl]
package require vellumkit

image create vellum kitLive -width 320 -height 240 -background white
set a [kitLive agg]
vellumkit::configure $a -exactcolors 1 -linecap round
$a clear #FFFFFF,00

label .l -image kitLive -borderwidth 0
canvas .c -width 320 -height 240 -background #E8E8E8 -highlightthickness 0
.c create image 0 0 -anchor nw -image kitLive
pack .l .c -side left

set last {}
bind .l <ButtonPress-1> {set last [list %x %y]}
bind .l <B1-Motion> {
    vellumkit::configure $a -dash {6 4}
    $a configure -linecolor #2B7BD9 -linewidth 3
    $a line {*}$last %x %y
    vellumkit::configure $a -dash {}
    set last [list %x %y]
}

set angle 0.0
proc tick {} {
    global a angle
    # The hand's own square: cleared, clipped to its dial, drawn.
    $a configure -clipbox {240 10 310 80}
    $a clearClipBox #FFFFFF,00
    $a resetPath
    $a addEllipse 275 45 32 32 0
    vellumkit::clip path $a
    $a configure -fillcolor #F2C230,60 -linecolor #1F3B5C -linewidth 2
    $a ellipse 275 45 30 30
    set x [expr {275 + 40 * cos($angle)}]
    set y [expr {45 + 40 * sin($angle)}]
    $a line 275 45 $x $y
    vellumkit::clip reset $a
    $a configure -clipbox {0 0 320 240}
    set angle [expr {$angle + 0.2}]
    after 100 tick
}
tick
