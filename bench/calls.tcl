# Per-call cost of the binding: methods through the object command and the
# flat command, against a bare hand-written command taking four doubles
# (vtest::bare), in microseconds per call (medians) and as a ratio to the
# bare one (the median of the ratios of rounds timed side by side).
#
#   tclsh bench/calls.tcl [BUILD_DIR]
set build [expr {$argc ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
set auto_path [linsert $auto_path 0 $build]
package require vellum
package require photolink
package require vtest

set buf [lumo::malloc_buffer [expr {64 * 64 * 4}]]
Agg::Agg obj
obj attach $buf 64 64 256
Agg::Agg bare             ;# an object without a target
set ptr [obj cget -this]
set n 400000

# The body runs n times in a compiled loop; the empty loop's cost is taken
# off. The machine is shared, so each case is timed in rounds, interleaved
# with the yardstick and the empty loop, and a case's ratio is the median of
# its rounds' ratios to the yardstick timed beside it.
proc loopOf {name body} {
    global n
    proc $name {} "global ptr; for {set i 0} {\$i < $n} {incr i} { $body }"
    $name
}
loopOf empty {}
loopOf yardstick {vtest::bare 1.5 2.5 3.5 4.5}
proc once {name} { lindex [time $name] 0 }
proc median {values} {
    set s [lsort -real $values]
    set k [llength $s]
    expr {$k % 2 ? [lindex $s [expr {$k / 2}]] : ([lindex $s [expr {$k / 2 - 1}]] + [lindex $s [expr {$k / 2}]]) / 2.0}
}
set rounds 7
set bases {}
proc measure {body} {
    global n rounds bases
    loopOf loop $body
    set times {}
    set ratios {}
    for {set r 0} {$r < $rounds} {incr r} {
        set e [once empty]
        set b [expr {[once yardstick] - $e}]
        set t [expr {[once loop] - $e}]
        lappend bases [expr {$b / double($n)}]
        lappend times [expr {$t / double($n)}]
        lappend ratios [expr {$t / double($b)}]
    }
    list [median $times] [median $ratios]
}

set results {}
foreach {label body limit} {
    {obj moveTo 1.5 2.5}                 {obj moveTo 1.5 2.5}              1.6
    {obj lineTo 1.5 2.5}                 {obj lineTo 1.5 2.5}              1.6
    {Agg::Agg_moveTo $ptr 1.5 2.5}       {Agg::Agg_moveTo $ptr 1.5 2.5}    1.6
    {obj width}                          {obj width}                       1.6
    {obj configure -linewidth 2.0}       {obj configure -linewidth 2.0}    1.6
    {obj cget -linewidth}                {obj cget -linewidth}             1.6
    {bare line 0 0 8 8 (no target)}      {bare line 0 0 8 8}               2.0
    {bare rectangle 0 0 8 8 (no target)} {bare rectangle 0 0 8 8}          2.0
    {bare ellipse 4 4 3 3 (no target)}   {bare ellipse 4 4 3 3}            2.0
    {obj line 0 0 8 8 (draws)}           {obj line 0 0 8 8}                {}
} {
    lappend results $label $limit [measure $body]
}
puts [format "%-44s %7.3f us/call" {vtest::bare 1.5 2.5 3.5 4.5 (yardstick)} [median $bases]]
foreach {label limit m} $results {
    lassign $m t r
    set verdict [expr {$limit eq "" ? "" : ($r <= $limit ? "within $limit" : "over $limit")}]
    puts [format "%-44s %7.3f us/call %6.2fx  %s" $label $t $r $verdict]
}
exit 0
