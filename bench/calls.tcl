# Per-call cost of the binding: the same methods through the object command
# and through the flat command, in microseconds per call.
#
#   tclsh bench/calls.tcl [BUILD_DIR]
set build [expr {$argc ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
set auto_path [linsert $auto_path 0 $build]
package require vellum
package require photolink

set buf [lumo::malloc_buffer [expr {64 * 64 * 4}]]
Agg::Agg obj
obj attach $buf 64 64 256
set ptr [obj cget -this]
set n 200000

# The body runs n times in a compiled loop; the empty loop's cost is taken off.
proc measure {label body} {
    global n
    proc loop {} "global ptr; for {set i 0} {\$i < $n} {incr i} { $body }"
    loop
    set t [lindex [time loop] 0]
    proc loop {} "global ptr; for {set i 0} {\$i < $n} {incr i} { }"
    set empty [lindex [time loop] 0]
    puts [format "%-40s %6.3f us/call" $label [expr {($t - $empty) / double($n)}]]
}

measure {obj width}                     {obj width}
measure {Agg::Agg_width $ptr}           {Agg::Agg_width $ptr}
measure {obj moveTo 1.5 2.5}            {obj moveTo 1.5 2.5}
measure {Agg::Agg_moveTo $ptr 1.5 2.5}  {Agg::Agg_moveTo $ptr 1.5 2.5}
measure {obj resetPath}                 {obj resetPath}
measure {obj cget -linewidth}           {obj cget -linewidth}
measure {obj configure -linewidth 2.0}  {obj configure -linewidth 2.0}
measure {obj line 0 0 8 8 (draws)}      {obj line 0 0 8 8}
measure {set x 1 (for scale)}           {set x 1}
