# What a drawing command of a surface costs against the same drawing by the
# drawing object already configured for it: `s rectangle 0 0 8 8 -fill red`
# against `obj rectangle 0 0 8 8` (fill only), and a few more pairs, in
# microseconds per call (medians of interleaved rounds) and as a ratio; then
# a command followed by a read on a surface that batches against one that
# draws at once. The first table draws at once (-bands 1), as the drawing
# object does.
#
#   tclsh bench/surface.tcl [BUILD_DIR]
set build [expr {$argc ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
set auto_path [linsert $auto_path 0 $build]
package require vellumkit
package require photolink
vellumkit::offlineColors 1

vellumkit::surface create s -width 400 -height 400 -background white -bands 1
set buf [lumo::malloc_buffer [expr {400 * 400 * 4}]]
Agg::Agg obj
obj attach $buf 400 400 1600
vellumkit::configure obj -exactcolors 1
set n 100000

proc loopOf {name body} {
    global n
    proc $name {} "for {set i 0} {\$i < $n} {incr i} { $body }"
    $name
}
proc once {name} { lindex [time $name] 0 }
proc median {values} {
    set s [lsort -real $values]
    lindex $s [expr {[llength $s] / 2}]
}

# Pairs: the surface's command, the drawing object's configuration, its command.
set pairs {
    {s rectangle 0 0 8 8 -fill red}
        {-fillcolor red -linewidth 0} {obj rectangle 0 0 8 8}
    {s rectangle 10.5 10.5 90.5 60.5 -fill red -outline black -width 2}
        {-fillcolor red -linecolor black -linewidth 2} {obj rectangle 10.5 10.5 90.5 60.5}
    {s oval 10 10 90 60 -fill #1F77B4}
        {-fillcolor #1F77B4 -linewidth 0} {obj ellipse 50 35 40 25}
    {s line {0 0 100 50 200 0} -width 2 -fill navy}
        {-linecolor navy -linewidth 2} {obj polyline {0 0 100 50 200 0}}
}
puts [format "%-62s %9s %9s %6s" case surface object ratio]
foreach {surface config object} $pairs {
    loopOf a $surface
    obj configure {*}$config
    if {[lindex $object 1] eq "polyline"} {
        loopOf b "obj resetPath; $object; obj drawPath \$Agg::StrokeOnly"
    } else {
        loopOf b $object
    }
    loopOf e {}
    set ta {}; set tb {}; set ratios {}
    for {set r 0} {$r < 5} {incr r} {
        set z [once e]
        set x [expr {max(1, [once a] - $z)}]
        obj configure {*}$config
        set y [expr {max(1, [once b] - $z)}]
        lappend ta [expr {double($x) / $n}]
        lappend tb [expr {double($y) / $n}]
        lappend ratios [expr {double($x) / $y}]
    }
    puts [format "%-62s %9.3f %9.3f %6.2f" $surface [median $ta] [median $tb] [median $ratios]]
}

# A command then a read on a surface that batches (bands on the worker pool)
# against one that draws each command at once (-bands 1): a small batch is
# rendered on the calling thread, so it costs about what drawing at once does.
vellumkit::surface create sb -width 400 -height 400 -background white
vellumkit::surface create one -width 400 -height 400 -background white -bands 1
set reads {
    {rectangle 0 0 8 8 -fill red} {get 4 4}
    {oval 10 10 90 60 -fill #1F77B4} {get 50 35}
    {line {0 0 100 50 200 0} -width 2 -fill navy} {get 100 50}
}
puts [format "%-62s %9s %9s %6s" "command, then get" bands -bands\ 1 ratio]
foreach {cmd read} $reads {
    loopOf a "sb $cmd; sb $read"
    loopOf c "one $cmd; one $read"
    set ta {}; set tc {}; set ratios {}
    for {set r 0} {$r < 5} {incr r} {
        set z [once e]
        set x [expr {max(1, [once a] - $z)}]
        set y [expr {max(1, [once c] - $z)}]
        lappend ta [expr {double($x) / $n}]
        lappend tc [expr {double($y) / $n}]
        lappend ratios [expr {double($x) / $y}]
    }
    puts [format "%-62s %9.3f %9.3f %6.2f" "$cmd; $read" [median $ta] [median $tc] [median $ratios]]
}
