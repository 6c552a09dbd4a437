# A live window that redraws itself from the change notification.
#
#   wish demo/live_notify.tcl
#
# Drag with the mouse to paint; the blue dot moves on its own twice a
# second, and clicking "pause" stops it. The drawing object's update script
# runs once after its pixels change; it schedules one push of the buffer
# into the photo, and the push acknowledges with `updated`. When nothing is
# drawn, nothing is pushed: the counter below shows how many pushes there
# were against how many timer ticks.

set here [file dirname [file normalize [info script]]]
source [file join $here packages.tcl]

namespace eval live {
    variable W 320
    variable H 240
    variable stride [expr {$W * 4}]
    variable pushes 0
    variable ticks 0
    variable paused 0
    variable angle 0.0
    # The drawing buffer, and a second one the photo is filled from: photos
    # want straight alpha, and the drawing goes on in premultiplied colour.
    variable buf [lumo::malloc_buffer [expr {$H * $stride}]]
    variable shown [lumo::malloc_buffer [expr {$H * $stride}]]
}

Agg::Agg live::canvas
live::canvas attach $live::buf $live::W $live::H $live::stride
Agg::Pixmap live::drawn $live::buf $live::W $live::H $live::stride
Agg::Pixmap live::copy $live::shown $live::W $live::H $live::stride
image create photo live::photo -width $live::W -height $live::H

# Copies the drawing into the photo and re-arms the notification.
proc live::push {} {
    variable W
    variable H
    variable stride
    variable pushes
    variable shown
    copy copy drawn
    copy demultiply
    lumo::Tk_Pixmap2Photo $shown $W $H $stride 0 0 $W $H live::photo
    incr pushes
    canvas updated
    status
}

proc live::status {} {
    variable pushes
    variable ticks
    .status configure -text "pushes: $pushes   timer ticks: $ticks"
}

# The first change after each push schedules the next one.
live::canvas setUpdateScript {after idle live::push}

proc live::tick {} {
    variable ticks
    variable paused
    variable angle
    variable W
    variable H
    incr ticks
    if {!$paused} {
        set angle [expr {$angle + 0.35}]
        canvas configure -fillcolor #2B7BD9,C0 -linecolor #1F3B5C -linewidth 1
        canvas ellipse [expr {$W / 2 + 90 * cos($angle)}] [expr {$H / 2 + 70 * sin($angle)}] 8 8
    }
    status
    after 500 live::tick
}

proc live::paint {x y} {
    canvas configure -fillcolor #D9412B,90 -linecolor #D9412B,00
    canvas ellipse $x $y 6 6
}

live::canvas clear white
label .image -image live::photo -relief sunken -borderwidth 1
label .status -anchor w
frame .buttons
checkbutton .buttons.pause -text pause -variable live::paused
button .buttons.clear -text clear -command {live::canvas clear white}
button .buttons.quit -text quit -command exit
pack .buttons.pause .buttons.clear .buttons.quit -side left
pack .image .status .buttons -fill x
bind .image <B1-Motion> {live::paint %x %y}
bind .image <Button-1> {live::paint %x %y}
bind . <Escape> exit
wm title . "Vellum live window"
live::tick
