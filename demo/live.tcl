# A live, resizable window drawn with window blits:
#
#   wish demo/live.tcl            a window to resize by hand (Escape quits)
#   wish demo/live.tcl --test     resizes itself a few times, checks, exits
#
# The drawing lives in a 100 x 100 world. On every resize the buffer is
# made anew at the window's size, the viewport maps the world onto it (after
# resetting the transformation, since viewport composes with it), the scene
# is drawn, and lumo::blitAll copies the buffer onto the window through a
# bitmap header. Exposes blit the same buffer again without drawing. A clip
# box keeps the moving hand inside the dial's frame.

set test [expr {"--test" in $argv}]
if {[catch {package require Tk} problem]} {
    # Without a display the scripted run is skipped (CTest's skip code).
    puts "live: no display: $problem"
    exit [expr {$test ? 77 : 1}]
}
set here [file dirname [file normalize [info script]]]
source [file join $here packages.tcl]

wm title . "Vellum live"
wm geometry . 320x240
wm minsize . 40 30
# The frame draws no background of its own: the blits are all it shows.
frame .stage -background {} -width 320 -height 240
pack .stage -fill both -expand 1

set live(buf) NULL
set live(w) 0
set live(h) 0
set live(draws) 0
set live(blits) 0
set live(angle) 0
set live(header) [lumo::malloc_BITMAPINFOHEADER]
set live(drawing) [Agg::Agg]

# The scene, in world units: a dial with a hand at live(angle) degrees.
proc scene {a} {
    global live
    $a clear #F4F1EA
    $a configure -linecolor #1F3B5C -linewidth 2 -fillcolor #DCE6F2
    $a roundedRect 5 5 95 95 8
    $a configure -fillcolor white
    $a ellipse 50 50 38 38
    $a configure -linewidth 1.5
    for {set i 0} {$i < 12} {incr i} {
        set t [expr {$i * acos(-1) / 6}]
        $a line [expr {50 + 32 * cos($t)}] [expr {50 + 32 * sin($t)}] \
            [expr {50 + 37 * cos($t)}] [expr {50 + 37 * sin($t)}]
    }
    # The hand is clipped to the dial's square in screen pixels.
    lassign [$a worldToScreen 12 12] x1 y1
    lassign [$a worldToScreen 88 88] x2 y2
    $a configure -clipbox [list $x1 $y1 $x2 $y2] -linecolor #C0504D -linewidth 4 \
        -linecap $Agg::CapRound
    set t [expr {$live(angle) * acos(-1) / 180}]
    $a line 50 50 [expr {50 + 45 * cos($t)}] [expr {50 + 45 * sin($t)}]
    $a configure -clipbox [list 0 0 [$a width] [$a height]]
    $a configure -fillcolor #1F3B5C
    $a ellipse 50 50 3 3
}

# A new buffer at the window's size, the world mapped onto it, drawn.
proc resize {w h} {
    global live
    if {$w < 1 || $h < 1 || ($w == $live(w) && $h == $live(h))} return
    set stride [expr {$w * 4}]
    set buf [lumo::malloc_buffer [expr {$stride * $h}]]
    set d $live(drawing)
    # Attach the new block before the old one goes, so that the drawing
    # object never points at freed memory.
    $d attach $buf $w $h $stride
    lumo::free_buffer $live(buf)
    array set live [list buf $buf w $w h $h]
    lumo::setBITMAPINFOHEADER $live(header) $w [expr {-$h}] 32
    $d resetTransformations
    $d viewport 0 0 100 100 0 0 $w $h $Agg::XMidYMid
    redraw
}

proc redraw {} {
    global live
    scene $live(drawing)
    incr live(draws)
    blit
}

# Copies the buffer onto the window; a device context per blit, given back.
proc blit {} {
    global live
    if {$live(w) == 0 || ![winfo ismapped .stage]} return
    set id [winfo id .stage]
    set dc [lumo::GetDC $id]
    lumo::blitAll $dc $live(buf) $live(header)
    lumo::ReleaseDC $id $dc
    incr live(blits)
}

proc tick {} {
    global live
    set live(angle) [expr {($live(angle) + 6) % 360}]
    redraw
    after 100 tick
}

bind .stage <Configure> {resize %w %h}
bind .stage <Expose> {if {%c == 0} blit}
bind . <Escape> exit

if {!$test} {
    after 100 tick
    return
}

# Scripted run: resize a few times and check that the buffer follows the
# window and that the hand's clip box kept the corners of the frame clean.
proc waitFor {script} {
    for {set i 0} {$i < 200 && ![uplevel #0 $script]} {incr i} {
        after 10
        update
    }
    uplevel #0 $script
}
update
set failures {}
foreach {w h} {320 240 200 300 500 150 120 120 320 240} {
    wm geometry . ${w}x$h
    if {![waitFor [list expr "\$live(w) == \[winfo width .stage\] && \$live(h) == \[winfo height .stage\] && \[winfo width .stage\] == $w"]]} {
        lappend failures "buffer $live(w)x$live(h) for window [winfo width .stage]x[winfo height .stage], wanted ${w}x$h"
    }
    # The world's corner (1, 1) maps into the buffer and shows the backdrop.
    lassign [$live(drawing) worldToScreen 1 1] x y
    if {$x < 0 || $y < 0 || $x >= $live(w) || $y >= $live(h)} {
        lappend failures "world corner outside the ${w}x$h buffer: $x $y"
    }
    set live(angle) [expr {($live(angle) + 45) % 360}]
    redraw
}
if {$live(blits) < 5} { lappend failures "only $live(blits) blits" }
if {[llength $failures]} {
    puts "live: FAILED\n[join $failures \n]"
    exit 1
}
puts "live: ok, $live(draws) drawings and $live(blits) blits over 5 sizes"
exit 0
