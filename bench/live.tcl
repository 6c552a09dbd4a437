# The live chart: 5 series of 2000 points on a 1920 x 1080 window, redrawn
# and shown frame after frame: cleared, a grid, the five polylines, shown
# through the companion's image type; against Tk's canvas moving its five
# line items with `coords` (aliased, Tk's own drawing). Frames per second
# of each, taken in turns, and their ratio.
#
#   wish bench/live.tcl ?BUILD_DIR? ?FRAMES?     (bench/run.sh runs it)
set build [expr {$argc > 0 ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
set frames [expr {$argc > 1 ? [lindex $argv 1] : 60}]
set auto_path [linsert $auto_path 0 $build]
package require vellum
package require vellumkit

set W 1920
set H 1080
wm withdraw .

# The series of frame f: five waves moving along, as lists x y x y ...
proc series {f} {
    global W H
    set out {}
    for {set s 0} {$s < 5} {incr s} {
        set pts {}
        set base [expr {($s + 0.5) * $H / 5.0}]
        for {set i 0} {$i < 2000} {incr i} {
            set x [expr {$i * ($W - 1) / 1999.0}]
            lappend pts $x [expr {$base + 80.0 * sin(($i + 7 * $f) * 0.031 * ($s + 1)) + 20.0 * sin($i * 0.37 + $s)}]
        }
        lappend out $pts
    }
    return $out
}
set colors {#1F77B4 #FF7F0E #2CA02C #D62728 #9467BD}
set data {}
for {set f 0} {$f < 16} {incr f} { lappend data [series $f] }

toplevel .ours -borderwidth 0 -highlightthickness 0
wm overrideredirect .ours 1
wm geometry .ours ${W}x${H}+0+0
image create vellum chart -width $W -height $H -background white
pack [label .ours.l -image chart -borderwidth 0 -highlightthickness 0]
set a [chart agg]
vellumkit::configure $a -exactcolors 1

toplevel .tk -borderwidth 0 -highlightthickness 0
wm overrideredirect .tk 1
wm geometry .tk ${W}x${H}+0+[expr {$H + 20}]
pack [canvas .tk.c -width $W -height $H -background white -borderwidth 0 -highlightthickness 0]
for {set x 0} {$x < $W} {incr x 96} { .tk.c create line $x 0 $x $H -fill #DDDDDD }
for {set y 0} {$y < $H} {incr y 54} { .tk.c create line 0 $y $W $y -fill #DDDDDD }
set items {}
foreach c $colors { lappend items [.tk.c create line 0 0 1 1 -fill $c -width 2] }
update

# Our frame f: drawn, then shown.
proc drawOnly {f} {
    global a W H colors data
    $a clearClipBox white
    $a configure -linewidth 1 -linecolor #DDDDDD
    for {set x 0} {$x < $W} {incr x 96} { $a line $x 0 $x $H }
    for {set y 0} {$y < $H} {incr y 54} { $a line 0 $y $W $y }
    $a configure -linewidth 2
    foreach pts [lindex $data [expr {$f % 16}]] c $colors {
        $a configure -linecolor $c
        $a polyline $pts
    }
}

proc oursFrame {f} {
    drawOnly $f
    update idletasks
    # A round trip: the X server has done everything asked of it.
    winfo pointerxy .
}

proc tkFrame {f} {
    global items data
    foreach pts [lindex $data [expr {$f % 16}]] item $items { .tk.c coords $item $pts }
    update idletasks
    winfo pointerxy .
}

# Warm, then alternate blocks of frames.
oursFrame 0
tkFrame 0
set ours 0
set tk 0
for {set block 0} {$block < 4} {incr block} {
    set n [expr {$frames / 4}]
    set t0 [clock microseconds]
    for {set f 0} {$f < $n} {incr f} { oursFrame $f }
    incr ours [expr {[clock microseconds] - $t0}]
    set t0 [clock microseconds]
    for {set f 0} {$f < $n} {incr f} { tkFrame $f }
    incr tk [expr {[clock microseconds] - $t0}]
}
# Where our frame's time goes: drawing alone.
set draw [lindex [time {drawOnly 3} 10] 0]
update
set oursFps [expr {$frames * 1e6 / $ours}]
set tkFps [expr {$frames * 1e6 / $tk}]
puts [format "live chart %dx%d, 5 x 2000 points: vellum image %.1f frames/s, Tk canvas %.1f frames/s: %.2fx" \
    $W $H $oursFps $tkFps [expr {$oursFps / $tkFps}]]
puts [format "  of our %.2f ms a frame, drawing %.2f ms" [expr {$ours / 1000.0 / $frames}] [expr {$draw / 1000.0}]]
exit
