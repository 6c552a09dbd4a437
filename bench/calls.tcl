# Per-call cost of the binding: methods through the object command and the
# flat command, against a bare hand-written command taking four doubles
# (vtest::bare), in microseconds per call and as a ratio to the bare one.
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
# off; the best of five runs counts.
proc measure {body} {
    global n
    proc loop {} "global ptr; for {set i 0} {\$i < $n} {incr i} { $body }"
    proc empty {} "global ptr; for {set i 0} {\$i < $n} {incr i} { }"
    loop
    set best 1e300
    foreach _ {1 2 3 4 5} {
        set t [expr {[lindex [time loop] 0] - [lindex [time empty] 0]}]
        if {$t < $best} { set best $t }
    }
    expr {$best / double($n)}
}

set base [measure {vtest::bare 1.5 2.5 3.5 4.5}]
puts [format "%-44s %7.3f us/call" {vtest::bare 1.5 2.5 3.5 4.5 (yardstick)} $base]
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
    set t [measure $body]
    set r [expr {$t / $base}]
    set verdict [expr {$limit eq "" ? "" : ($r <= $limit ? "within $limit" : "over $limit")}]
    puts [format "%-44s %7.3f us/call %6.2fx  %s" $label $t $r $verdict]
}
exit 0
