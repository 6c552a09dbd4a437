# The five benchmark scenes S1-S5 as Tcl scripts: each scene is the literal
# list of drawing calls on an object `$a`, generated from a fixed linear
# congruential sequence. bench/Scenes.cpp holds the same generator in C++;
# the scene benchmark checks that both write the same text.
#
#   scene::body S1         -> the calls of scene S1, one per line
#   scene::bench           -> defines scene::run_S1 ... scene::run_S5 {a},
#                             each a proc whose body is its scene's calls
#   scene::words TEXT      -> the calls of TEXT as lists of words (without
#                             the object), every word a new string value
#   scene::play a CALLS    -> makes each call of CALLS on the object a

namespace eval scene {
    variable s 0
    variable names {S1 S2 S3 S4 S5}
}

proc scene::next {} {
    variable s
    set s [expr {($s * 1664525 + 1013904223) & 0xFFFFFFFF}]
}

proc scene::uni {a b} {
    variable s
    next
    expr {$a + ($b - $a) * ($s / 4294967296.0)}
}

proc scene::byte {} { expr {[next] >> 24} }

proc scene::rgb {alpha} {
    set r [byte]; set g [byte]; set b [byte]
    format "#%02X%02X%02X,%02X" $r $g $b $alpha
}

proc scene::reflect {v lim} {
    if {$v < 0} { set v [expr {-$v}] }
    if {$v > $lim} { set v [expr {2 * $lim - $v}] }
    return $v
}

proc scene::num {v} { format %.17g $v }

# A random walk of n points, as the flat list x0 y0 x1 y1 ... (text).
proc scene::walk {n step} {
    set x [uni 0 1024]; set y [uni 0 768]
    set out [list [num $x] [num $y]]
    for {set i 1} {$i < $n} {incr i} {
        set x [reflect [expr {$x + [uni [expr {-$step}] $step]}] 1024]
        set y [reflect [expr {$y + [uni [expr {-$step}] $step]}] 768]
        lappend out [num $x] [num $y]
    }
    return $out
}

# Every character that is not a letter or digit is written with a backslash,
# so the string is one word whatever it holds.
proc scene::quote {str} { regsub -all {[^A-Za-z0-9]} $str {\\&} }

proc scene::body {name} {
    variable s
    set s [string range $name 1 end]
    set out "\$a clear #FFFFFF,FF\n"
    switch -- $name {
        S1 {
            append out "\$a configure -linewidth 1.5 -linecap 2\n"
            for {set i 0} {$i < 20000} {incr i} {
                set x1 [uni 0 1024]; set y1 [uni 0 768]; set dx [uni -70 70]; set dy [uni -70 70]
                set c [rgb 200]
                append out "\$a configure -linecolor $c\n"
                append out "\$a line [num $x1] [num $y1] [num [expr {$x1 + $dx}]] [num [expr {$y1 + $dy}]]\n"
            }
        }
        S2 {
            append out "\$a configure -linewidth 1\n"
            for {set i 0} {$i < 5000} {incr i} {
                set cx [uni 0 1024]; set cy [uni 0 768]; set rx [uni 5 40]; set ry [uni 5 40]
                set f [rgb 128]; set l [rgb 255]
                append out "\$a configure -fillcolor $f -linecolor $l\n"
                append out "\$a ellipse [num $cx] [num $cy] [num $rx] [num $ry]\n"
            }
            for {set i 0} {$i < 5000} {incr i} {
                set x [uni 0 1024]; set y [uni 0 768]; set w [uni 10 80]; set h [uni 10 80]; set r [uni 2 12]
                set f [rgb 128]; set l [rgb 255]
                append out "\$a configure -fillcolor $f -linecolor $l\n"
                append out "\$a roundedRect [num $x] [num $y] [num [expr {$x + $w}]] [num [expr {$y + $h}]] [num $r]\n"
            }
        }
        S3 {
            append out "\$a configure -linecolor #000000,00\n"
            for {set i 0} {$i < 2000} {incr i} {
                set x [uni 0 1024]; set y [uni 0 768]; set w [uni 10 150]; set h [uni 10 150]
                set c1 [rgb 255]; set c2 [rgb 96]
                set box "[num $x] [num $y] [num [expr {$x + $w}]] [num [expr {$y + $h}]]"
                append out "\$a fillLinearGradient $box $c1 $c2\n"
                append out "\$a rectangle $box\n"
            }
            for {set i 0} {$i < 2000} {incr i} {
                set cx [uni 0 1024]; set cy [uni 0 768]; set r [uni 5 60]
                set c1 [rgb 255]; set c2 [rgb 64]
                append out "\$a fillRadialGradient [num $cx] [num $cy] [num $r] $c1 $c2\n"
                append out "\$a ellipse [num $cx] [num $cy] [num $r] [num $r]\n"
            }
        }
        S4 {
            append out "\$a configure -fillevenodd 1 -fillcolor #1E5AC8,A0 -linecolor #000000,00\n"
            append out "\$a polygon {[walk 200000 4]}\n"
            append out "\$a configure -fillevenodd 0 -linewidth 2 -linecolor #C82828,C8\n"
            append out "\$a polyline {[walk 100000 6]}\n"
        }
        S5 {
            append out "\$a configure -textflip 1\n"
            append out "\$a font {DejaVu Sans} 14\n"
            for {set i 0} {$i < 2000} {incr i} {
                set x [uni 0 900]; set y [uni 14 768]; set c [rgb 255]
                set str ""
                for {set k 0} {$k < 20} {incr k} {
                    append str [format %c [expr {32 + [next] % 95}]]
                }
                append out "\$a configure -fillcolor $c\n"
                append out "\$a text [num $x] [num $y] [quote $str]\n"
            }
        }
    }
    return $out
}

# A script that computes its drawing: the values arrive as strings made
# anew (here by string operations on the scene's text: a copy, split into
# lines, each line split into words), no number or colour yet read, and a
# compiled proc passes them on. The method names and option names are the
# same values every round, as the literals of such a script are.
namespace eval scene { variable literal; array set literal {} }
proc scene::words {text} {
    variable literal
    set calls {}
    foreach line [split [string cat $text { }] \n] {
        if {[string trim $line] eq ""} continue
        set call {}
        set first 1
        foreach w [lrange $line 1 end] {
            if {$first || [string match {-[a-z]*} $w]} {
                if {![info exists literal($w)]} { set literal($w) $w }
                set w $literal($w)
            }
            lappend call $w
            set first 0
        }
        lappend calls $call
    }
    return $calls
}

proc scene::play {a calls} {
    foreach w $calls { $a {*}$w }
}

proc scene::bench {} {
    variable names
    foreach name $names { proc run_$name {a} [body $name] }
}
