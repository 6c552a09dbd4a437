# Gallery scenes of the companion package vellumkit: dash patterns, clip
# paths, colours stored as given, and a PNG written and read back.
package require vellumkit

# Dash patterns with their caps and joins, and a pattern sliding by offset.
proc kitDashes {a} {
    $a configure -linecolor #1F3B5C -linewidth 4 -fillcolor #FFFFFF,00
    set y 20
    foreach {pattern cap} {{16 8} butt {16 8} round {2 8} round {24 6 4 6} square {12} butt} {
        vellumkit::configure $a -dash $pattern -linecap $cap
        $a line 15 $y 225 $y
        incr y 22
    }
    vellumkit::configure $a -dash {10 6} -linejoin bevel -linecap butt
    $a configure -linecolor #D9412B -linewidth 3
    $a star 180 140 30 14 90 5
    foreach off {0 4 8 12} x {20 45 70 95} {
        vellumkit::configure $a -dashoffset $off
        $a line $x 125 $x 170
    }
    vellumkit::configure $a -dash {} -dashoffset 0
}

# One drawing clipped to a circle, then to a star inside it (nested clips
# intersect); the clip is lifted for the outline.
proc kitClip {a} {
    $a resetPath
    $a addEllipse 120 90 75 75 0
    vellumkit::clip path $a
    foreach i {0 1 2 3 4 5 6 7 8} c {#D9412B #F2C230 #3DA35D #2B7BD9 #7B3FA0 #D9412B #F2C230 #3DA35D #2B7BD9} {
        $a configure -fillcolor $c -linecolor $c,00
        $a rectangle [expr {$i * 27}] 0 [expr {$i * 27 + 27}] 180
    }
    $a star 120 90 70 30 90 7
    vellumkit::configure $a -fillrule evenodd
    vellumkit::clip path $a
    $a configure -fillcolor #FFFFFF,A0
    $a rectangle 0 0 240 180
    vellumkit::clip reset $a
    vellumkit::configure $a -fillrule nonzero
    $a configure -fillcolor #FFFFFF,00 -linecolor #202020 -linewidth 2
    $a ellipse 120 90 75 75
}

# The same colours painted linear-light (left) and stored as given (right).
proc kitColors {a} {
    set y 10
    foreach c {#808080 #D9412B #F2C230 #3DA35D #2B7BD9} {
        foreach exact {0 1} x {20 125} {
            vellumkit::configure $a -exactcolors $exact
            $a configure -fillcolor $c -linecolor $c,00
            $a roundedRect $x $y [expr {$x + 95}] [expr {$y + 26}] 6
        }
        incr y 32
    }
    vellumkit::configure $a -exactcolors 0
}

# A drawing written to a PNG file and read back: blended as it is, and
# painted shrunk and stretched.
proc kitPng {a} {
    set file [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] vellumkit-demo-[pid].png]
    set b [lumo::malloc_buffer [expr {100 * 100 * 4}]]
    Agg::Agg src
    src attach $b 100 100 400
    src clear #FFFFFF,00
    src configure -fillcolor #2B7BD9,C0 -linecolor #1F3B5C -linewidth 3
    src ellipse 50 50 40 40
    src configure -fillcolor #F2C230
    src star 50 50 30 12 90 5
    vellumkit::png write $file src -level 9
    rename src {}
    lumo::free_buffer $b
    set d [vellumkit::png read $file]
    file delete $file
    $a blendImage [dict get $d view] 15 40 255
    $a paintImage [dict get $d view] 130 20 190 80
    $a paintImage [dict get $d view] 130 100 225 160
    Agg::delete_Pixmap [dict get $d view]
    lumo::free_buffer [dict get $d buffer]
}

lappend scenes kitDashes white kitClip white kitColors white kitPng #E8E8E8
