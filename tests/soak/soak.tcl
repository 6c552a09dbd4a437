# The soak run: a long mix of commands in one interpreter (drawing objects
# and views made and deleted, blocks allocated and freed, shapes, strokes,
# gradients, text in several faces, images, PNG round trips, dashes and
# clip paths), with the resident size sampled as it goes.
#
#   tclsh soak.tcl BUILD_DIR ?-commands N? ?-warmup FRACTION? ?-limit KB? ?-dir DIR?
#                  ?-trace ROUNDS? (prints the resident size every ROUNDS rounds)
#                  ?-tidy 0|1? (1, the default: renames away the pointer-named
#                   commands that deleted objects and views leave behind, as a
#                   tidy script does; 0 keeps them, as an untidy script does:
#                   Agg::delete_Agg and delete_Pixmap leave every command that
#                   names the object alone, so each object made with new_Agg or
#                   new_Pixmap then leaves Tcl's own command record, about
#                   0.45 KB, and the resident size grows by that much per
#                   round, which is the script's memory, not the libraries')
#
# Prints the commands run, the resident size when the warm-up ended, the
# largest one after it, the growth, and "soak: ok" or "soak: FAILED" (exit
# status 0 or 1): the run fails when a command fails that should not, or
# when the resident size grows by more than the limit (default 2048 KB)
# after the warm-up (by default the first fifth of the commands).

set build [file normalize [lindex $argv 0]]
array set opt {-commands 1000000 -warmup 0.2 -limit 2048 -dir {} -trace 0 -tidy 1}
array set opt [lrange $argv 1 end]
set auto_path [linsert $auto_path 0 $build]
package require vellum 0.0
package require photolink 0.0
package require vellumkit 0.0
vellumkit::offlineColors 1

if {$opt(-dir) eq ""} { set opt(-dir) [file join $build soak-tmp] }
file mkdir $opt(-dir)
set png [file join $opt(-dir) soak[pid].png]

proc rss {} {
    set f [open /proc/self/status]
    set s [read $f]
    close $f
    regexp {VmRSS:\s+(\d+)} $s -> kb
    return $kb
}

set sans [exec fc-match -f %{file} "DejaVu Sans"]
set faces [list "DejaVu Sans" Serif $sans Monospace "DejaVu Sans:bold"]
set colors {#ff0000 #00ff00,80 "Dark Orange" #336699,c0 white black,40}
set count 0
# One command of the libraries, counted; a failure ends the run.
proc c {args} {
    incr ::count
    if {[catch {uplevel 1 $args} r opts]} {
        puts "soak: FAILED at command $::count: $args\n$r"
        exit 1
    }
    return $r
}

expr {srand(11)}
set commandsBefore [llength [info commands]]
proc rnd {n} { expr {int(rand() * $n)} }

set warmupAt [expr {int($opt(-commands) * $opt(-warmup))}]
set base 0
set peak 0
set iteration 0
while {$count < $opt(-commands)} {
    incr iteration
    set w [expr {32 + [rnd 96]}]
    set h [expr {16 + [rnd 64]}]
    set b [c lumo::malloc_buffer [expr {$w * $h * 4}]]
    set a [c Agg::new_Agg]
    c Agg::Agg_attach $a $b $w $h [expr {$w * 4}]
    c Agg::Agg_clear $a [lindex $colors [rnd 6]]
    c Agg::Agg_fillcolor_set $a [lindex $colors [rnd 6]]
    c Agg::Agg_linecolor_set $a [lindex $colors [rnd 6]]
    c Agg::Agg_linewidth_set $a [expr {0.5 + [rnd 8]}]
    c Agg::Agg_rectangle $a 2 2 [expr {$w - 3}] [expr {$h - 3}]
    c Agg::Agg_ellipse $a [expr {$w / 2}] [expr {$h / 2}] [expr {$w / 3}] [expr {$h / 3}]
    c Agg::Agg_roundedRect $a 4 4 [expr {$w - 5}] [expr {$h - 5}] 3
    c Agg::Agg_polygon $a [list 1 1 [expr {$w - 1}] 3 [expr {$w / 2}] [expr {$h - 1}]]
    c Agg::Agg_fillLinearGradient $a 0 0 $w $h #ff0000 #0000ff,80
    c Agg::Agg_star $a [expr {$w / 2}] [expr {$h / 2}] 4 [expr {$h / 2}] 15 5
    c Agg::Agg_fillRadialGradient $a [expr {$w / 2}] [expr {$h / 2}] [expr {$h / 2}] white black
    c Agg::Agg_arc $a [expr {$w / 2}] [expr {$h / 2}] 10 8 0 3
    c Agg::Agg_rotate $a [rnd 90]
    c Agg::Agg_line $a 0 0 $w $h
    c Agg::Agg_resetTransformations $a
    c Agg::Agg_font $a [lindex $faces [rnd 5]] [expr {6 + [rnd 20]}] 0 0 [rnd 2]
    c Agg::Agg_text $a 2 [expr {$h - 4}] "Soak \u00e9t\u00e9 $iteration"
    c Agg::Agg_textWidth $a Hamburgefonts
    c vellumkit::configure $a -dash {4 2} -linecap round
    c Agg::Agg_polyline $a [list 0 [expr {$h / 2}] $w [expr {$h / 3}] 0 0]
    c vellumkit::configure $a -dash {}
    c Agg::Agg_resetPath $a
    c Agg::Agg_addEllipse $a [expr {$w / 2}] [expr {$h / 2}] 10 10 0
    c vellumkit::clip path $a
    c Agg::Agg_rectangle $a 0 0 $w $h
    c vellumkit::clip reset $a
    set v [c Agg::new_Pixmap $b $w $h [expr {$w * 4}]]
    set s [c Agg::Pixmap_subImage $v 1 1 [expr {$w / 2}] [expr {$h / 2}]]
    c Agg::Pixmap_premultiply $s
    c Agg::Agg_blendImage $a $s 3 3 200
    c Agg::Agg_paintImage $a $s 0 0 $w $h
    c vellumkit::png write $png $a -level [rnd 10]
    set d [c vellumkit::png read $png]
    c Agg::Pixmap_copy $v [dict get $d view]
    c Agg::delete_Pixmap [dict get $d view]
    c lumo::free_buffer [dict get $d buffer]
    c rename $s {}
    c Agg::delete_Pixmap $v
    set o [c Agg::Agg obj]
    c obj attach $b $w $h [expr {$w * 4}]
    c obj configure -linewidth 3 -fillcolor #804020
    c obj ellipse 10 10 5 5
    c rename obj {}
    c vellumkit::color [lindex $colors [rnd 6]]
    c Agg::delete_Agg $a
    c lumo::free_buffer $b
    if {$opt(-tidy)} {
        foreach gone [list $a $v [dict get $d view] $o] { rename $gone {} }
    }
    if {$opt(-trace) > 0 && $iteration % $opt(-trace) == 0} { puts "soak: $count commands, resident [rss] KB" }
    if {$iteration % 50 == 0} {
        set r [rss]
        if {$count >= $warmupAt} {
            if {$base == 0} { set base $r }
            if {$r > $peak} { set peak $r }
        }
    }
}
file delete $png
set growth [expr {$peak - $base}]
puts "soak: $count commands in $iteration rounds; resident $base KB after the warm-up, at most $peak KB after it (growth $growth KB, limit $opt(-limit) KB); [expr {[llength [info commands]] - $commandsBefore}] commands more than at the start"
if {$base == 0 || $growth > $opt(-limit)} {
    puts "soak: FAILED"
    exit 1
}
puts "soak: ok"
