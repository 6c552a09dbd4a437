# Scenes of clip boxes, viewports and views of one buffer, sourced by
# demo/demo.tcl. (The live window with blits and resizing is demo/live.tcl.)

# Clip boxes: a striped field drawn through three clip boxes, one of them
# with fractional edges, and a clip box cleared to transparent.
proc clipBoxes {a} {
    $a configure -linecolor white,00
    foreach {box colour} {
        {10 10 110 80} #4F81BD
        {130.5 10.5 229.5 79.5} #C0504D
        {10 100 229 170} #9BBB59
    } {
        $a configure -clipbox $box -fillcolor $colour
        # The shapes reach beyond the box; only what lies inside is drawn.
        $a ellipse [expr {[lindex $box 0] + 20}] [expr {[lindex $box 1] + 20}] 45 45
        $a configure -fillcolor #1F3B5C,A0
        $a star [expr {[lindex $box 2] - 20}] [expr {[lindex $box 3] - 15}] 40 15 90 5
    }
    # A window into the backdrop: clearClipBox writes through to transparent.
    $a configure -clipbox {160 115 210 155}
    $a clearClipBox white,00
    # Back to the whole target, with an outline of the cleared box.
    $a configure -clipbox [list 0 0 [$a width] [$a height]] -linecolor black -linewidth 1 \
        -fillcolor white,00
    $a rectangle 160.5 115.5 209.5 154.5
}

# The same 100 x 100 world (a square with a disc and a diagonal) mapped by
# viewport into three screen rectangles: aspect kept and centred, kept and
# at the start, and stretched. Each mapping starts from the identity,
# because viewport composes with the transformation in force.
proc viewports {a} {
    foreach {x1 y1 x2 y2 option} [list \
            10 10 110 80 $Agg::XMidYMid \
            130 10 230 80 $Agg::XMinYMin \
            10 95 230 170 $Agg::Anisotropic] {
        $a resetTransformations
        $a configure -linecolor #555555 -linewidth 1 -fillcolor white,00
        $a rectangle $x1 $y1 $x2 $y2
        $a viewport 0 0 100 100 $x1 $y1 $x2 $y2 $option
        $a configure -fillcolor #F79646 -linecolor #1F3B5C -linewidth 3
        $a rectangle 0 0 100 100
        $a configure -fillcolor #4BACC6
        $a ellipse 50 50 30 30
        $a line 0 0 100 100
    }
    $a resetTransformations
}

lappend scenes clipBoxes white viewports white
