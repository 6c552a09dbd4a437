# Scenes S2 and S3 drawn on a surface with the surface's own commands (the
# shared scene description, bench/scenes.tcl, turned into them), in bands
# on every core the process may use and with -bands 1 (each command drawn
# at once, on the calling thread), each timed to the pixels being there
# (a read renders the batch), against stock AGG's time for the scene on one
# core, measured in the same run (bench/scene_bench on core CORE). The
# pixels of both surfaces are compared byte for byte.
#
#   tclsh bench/bands.tcl [BUILD_DIR [CORE [ROUNDS]]]
set build [expr {$argc > 0 ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
set core [expr {$argc > 1 ? [lindex $argv 1] : 3}]
set rounds [expr {$argc > 2 ? [lindex $argv 2] : 7}]
set auto_path [linsert $auto_path 0 $build]
source [file join [file dirname [info script]] scenes.tcl]
package require vellumkit
vellumkit::offlineColors 1

# The scene's Agg calls as surface commands on $s: ellipses as ovals,
# rounded rectangles as path data with arcs, each gradient fill a gradient
# made for its shape.
# A call on the surface $s, as the proc's text.
proc onS {args} { return "\$s [list {*}$args]" }

proc surfaceBody {name} {
    set out {}
    set fill {}; set line {}; set width 1; set g 0
    foreach call [split [scene::body $name] \n] {
        set w [lrange $call 1 end]
        switch -- [lindex $w 0] {
            clear { lappend out [onS clear [lindex $w 1]] }
            configure {
                foreach {o v} [lrange $w 1 end] {
                    switch -- $o {
                        -fillcolor { set fill $v }
                        -linecolor { set line $v }
                        -linewidth { set width $v }
                    }
                }
            }
            ellipse {
                lassign [lrange $w 1 end] cx cy rx ry
                lappend out [onS oval [expr {$cx - $rx}] [expr {$cy - $ry}] [expr {$cx + $rx}] [expr {$cy + $ry}] \
                    -fill $fill -outline $line -width $width]
            }
            roundedRect {
                lassign [lrange $w 1 end] x1 y1 x2 y2 r
                set d [format "M %.17g %.17g H %.17g A %.17g %.17g 0 0 1 %.17g %.17g V %.17g A %.17g %.17g 0 0 1 %.17g %.17g H %.17g A %.17g %.17g 0 0 1 %.17g %.17g V %.17g A %.17g %.17g 0 0 1 %.17g %.17g Z" \
                    [expr {$x1 + $r}] $y1 [expr {$x2 - $r}] $r $r $x2 [expr {$y1 + $r}] [expr {$y2 - $r}] $r $r \
                    [expr {$x2 - $r}] $y2 [expr {$x1 + $r}] $r $r $x1 [expr {$y2 - $r}] [expr {$y1 + $r}] $r $r \
                    [expr {$x1 + $r}] $y1]
                lappend out [onS path $d -fill $fill -outline $line -width $width]
            }
            fillLinearGradient {
                lassign [lrange $w 1 end] x1 y1 x2 y2 c1 c2
                set fill g[incr g]
                lappend out [list vellumkit::gradient create $fill -type linear -from [list $x1 $y1] -to [list $x2 $y2] \
                    -stops [list 0 $c1 1 $c2]]
            }
            fillRadialGradient {
                lassign [lrange $w 1 end] cx cy r c1 c2
                set fill g[incr g]
                lappend out [list vellumkit::gradient create $fill -type radial -center [list $cx $cy] -radius $r \
                    -stops [list 0 $c1 1 $c2]]
            }
            rectangle {
                lappend out [onS rectangle {*}[lrange $w 1 end] -fill $fill]
            }
        }
    }
    join $out \n
}

proc median {values} {
    set s [lsort -real $values]
    lindex $s [expr {[llength $s] / 2}]
}

# Sourced with ::bandsProcsOnly set: the procs alone (for profiling).
if {[info exists ::bandsProcsOnly]} return

# Stock AGG on one core, in this run.
set agg {}
set out [exec taskset -c $core [file join $build bench scene_bench] --programs agg --scenes S2,S3 --rounds $rounds]
foreach l [split $out \n] {
    if {[regexp {^(S[23])\s+n/a\s+([0-9.]+)} $l -> n t]} { dict set agg $n $t }
}

puts "S2 and S3 on a 1024x768 surface with its own commands, $rounds rounds after one cold run; ms, median"
puts [format "%-4s %12s %12s %12s %14s %14s  %s" scene "bands" "-bands 1" "stock AGG" "bands/AGG" "-bands 1/AGG" pixels]
foreach name {S2 S3} {
    proc run_$name {s} [surfaceBody $name]
    set times {}
    foreach bands {0 1} {
        set s [vellumkit::surface new -width 1024 -height 768 -bands $bands]
        set ts {}
        for {set r 0} {$r <= $rounds} {incr r} {
            set t [lindex [time { run_$name $s; $s get 0 0 }] 0]
            if {$r > 0} { lappend ts [expr {$t / 1000.0}] }
        }
        dict set times $bands [median $ts]
        dict set pixels $bands [$s pixels]
        $s destroy
    }
    set a [dict get $agg $name]
    puts [format "%-4s %12.2f %12.2f %12.2f %14.3f %14.3f  %s" $name [dict get $times 0] [dict get $times 1] $a \
        [expr {[dict get $times 0] / $a}] [expr {[dict get $times 1] / $a}] \
        [expr {[dict get $pixels 0] eq [dict get $pixels 1] ? "identical" : "DIFFER"}]]
}
