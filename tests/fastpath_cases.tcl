# Drawings that exercise every fast path of the engine, each reduced to a
# digest of its target's bytes. fastpaths.test draws them with objects of
# the fast pipeline and with objects of the reference pipeline (AGG's own
# blenders and renderers), chosen with vellumkit::configure -pipeline, and
# compares the digests.
#
#   fastcases::run ?GROUP ...?   -> a dict: case name -> digest
#   fastcases::pipeline          the pipeline of the objects drawn: fast
#                                (the default) or reference
# Groups: scenes (S1-S5 at 1024x768), demo (the gallery's scenes), modes
# (every blend mode), targets (sizes, strides, clip boxes), gradients
# (transformed, clipped, every profile, degenerate lengths), strokes (caps,
# joins, widths, magnifications), text (text options, paints and blend
# modes), rectilinear (fills along pixel boundaries), notify (scripts that
# change the state in the middle of a drawing), reach (strokes mostly far
# from small targets), chart (the live chart's frame at 1920 x 1080, and
# clears of clip boxes).

namespace eval fastcases {
    variable here [file dirname [file normalize [info script]]]
    # A font file: asked for bold, its upright face is emboldened.
    variable sans [exec fc-match -f %{file} {DejaVu Sans:style=Book}]
    variable pipeline fast
}

# A new object `name` of the caller, on the cases' pipeline.
proc fastcases::object {name} {
    variable pipeline
    uplevel 1 [list Agg::Agg $name]
    vellumkit::configure $name -pipeline $pipeline
}

# A target of w x h pixels with `pad` spare bytes per row, rows top-down
# (dir 1) or bottom-up (dir -1), attached to a new object `a` of the caller.
proc fastcases::target {w h pad dir} {
    set stride [expr {$w * 4 + $pad}]
    set buf [lumo::malloc_buffer [expr {$stride * $h}]]
    object a
    a attach $buf $w $h [expr {$dir * $stride}]
    return [list $buf [expr {$stride * $h}]]
}

proc fastcases::done {target} {
    lassign $target buf size
    set d [vtest::digest $buf 0 $size]
    rename a {}
    lumo::free_buffer $buf
    return $d
}

# Solid and gradient paint, translucent and opaque, thin and wide, partly
# outside small targets: every span kind the blenders see; over a white
# ground unless `opaque` is 0.
proc fastcases::mix {a {opaque 1}} {
    if {$opaque} { $a clear #FFFFFF,FF }
    $a clear #336699,80
    $a configure -linewidth 1.5 -linecolor #C81E0A,C8 -fillcolor #1E5AC8,A0
    $a ellipse 12 9 14 10
    $a configure -fillcolor #20A040 -linecolor #000000
    $a rectangle 2 3 30 12
    $a roundedRect -4 6 19.5 40 5
    $a line -3 -2 60 33
    $a configure -linecolor #000000,00
    $a fillLinearGradient 0 0 40 25 #F79646,F0 #4BACC6,40
    $a rectangle 5.5 1.25 38 22.75
    $a fillRadialGradient 20 14 18 #FFFFFF #8064A2,60
    $a ellipse 20 14 18 12
    $a configure -fillevenodd 1 -fillcolor #FF00FF,90
    $a polygon {-5 20 40 -3 33 30 0 5 25 28}
    $a configure -fillevenodd 0 -fillcolor #FFCC00 -linecolor #102030,E0 -linewidth 3
    $a triangle 3 3 35 8 10 25
}

proc fastcases::scenes {} {
    variable here
    source [file join $here .. bench scenes.tcl]
    set out {}
    foreach name {S1 S2 S3 S4 S5} {
        proc run_$name {a} [scene::body $name]
        set t [target 1024 768 0 1]
        if {[catch {run_$name a} msg]} {
            # Scenes whose commands this build lacks are left out.
            rename a {}
            lumo::free_buffer [lindex $t 0]
            continue
        }
        dict set out scene-$name [done $t]
    }
    return $out
}

proc fastcases::demo {} {
    variable here
    # The gallery's scene procs and their list, without the gallery itself.
    set f [open [file join $here .. demo demo.tcl]]
    set text [read $f]
    close $f
    set text [string range $text 0 [string first "\nset png \"\"" $text]]
    # Its files are found beside it, not beside this one.
    set demoDir [file normalize [file join $here .. demo]]
    set text [string map [list {[file dirname [file normalize [info script]]]} [list $demoDir]] $text]
    uplevel #0 [list namespace eval ::fastcases::gallery $text]
    set out {}
    foreach {scene background} $::fastcases::gallery::scenes {
        set t [target 240 180 0 1]
        a clear $background
        ::fastcases::gallery::$scene a
        dict set out demo-$scene [done $t]
    }
    return $out
}

# A ground of many alphas: transparent, then translucent gradients and an
# opaque bar, blended plainly.
proc fastcases::ground {a} {
    $a clearClipBox #000000,00
    $a configure -blendmode 24 -linecolor #000000,00
    $a fillLinearGradient 0 0 37 0 #FF8000,00 #0040FF,FF
    $a rectangle 0 0 37 15
    $a fillLinearGradient 0 0 0 23 #20C020,30 #C02020,C0
    $a rectangle 3 10 34 23
    $a configure -fillcolor #808080
    $a rectangle 15 0 19 23
}

# A 9 x 7 image of translucent colours (premultiplied bytes from a drawing).
proc fastcases::image {} {
    set buf [lumo::malloc_buffer [expr {9 * 7 * 4}]]
    object i
    i attach $buf 9 7 36
    i clearClipBox #000000,00
    i configure -linecolor #000000,00
    i fillRadialGradient 4 3 5 #FFEE00,F0 #3050A0,50
    i ellipse 4 3 4.5 3.5
    rename i {}
    list [Agg::new_Pixmap $buf 9 7 36] $buf
}

# Every blend mode over an opaque target and over one of many alphas: the
# mix, an image painted through a transformation and one blended as it is.
proc fastcases::modes {} {
    set out {}
    lassign [image] pix buf
    for {set m 0} {$m <= 24} {incr m} {
        foreach g {opaque alphas} {
            set t [target 37 23 0 1]
            if {$g eq "alphas"} { ground a }
            a configure -blendmode $m
            mix a [expr {$g eq "opaque"}]
            a paintImage $pix 2.5 1.5 30 20.25
            a blendImage $pix 25 13 200
            a blendImage $pix -3 -2 255
            dict set out mode-$m-$g [done $t]
        }
    }
    Agg::delete_Pixmap $pix
    lumo::free_buffer $buf
    return $out
}

proc fastcases::targets {} {
    set out {}
    foreach {w h} {1 1 1 9 9 1 37 23 64 40} {
        foreach {pad dir} {0 1 12 1 0 -1 12 -1} {
            foreach clip {{} {3 2 20 15} {-5 -5 200 200} {10 10 10 10} {5.5 4.3 30.7 18.2} {0 0 1 1}} {
                set t [target $w $h $pad $dir]
                if {$clip ne ""} { a configure -clipbox $clip }
                mix a
                dict set out "target-${w}x$h-pad$pad-dir$dir-clip[join $clip ,]" [done $t]
            }
        }
    }
    return $out
}

# Text under every text option, with the paints and blend modes glyph
# coverage meets: glyphs that overlap (kerned pairs, slant, stacked marks of
# no advance), synthetic bold, a glyph too large for a bitmap over one
# that has one (the hook of a j under an underscore), glyphs cut by clip boxes and the target's edges, bottom-up rows.
proc fastcases::text {} {
    set out {}
    set marks "e\u0301\u0301\u0301o\u0308\u0308 \u00e9V"
    foreach {name setup font str} [list \
        plain     {}                                      {{DejaVu Sans} 14}       {AVAWAY LTLT f/j Tofu!} \
        unhinted  {a configure -texthints 0}              {{DejaVu Sans} 13.5}     {AVAWAY LTLT f/j Tofu!} \
        unflipped {a configure -textflip 0}               {{DejaVu Sans} 14}       {Hug Ty jq} \
        rightMid  {a configure -textalignx 1 -textaligny 2} {{DejaVu Sans} 12}     {Wolf, VAT} \
        midTop    {a configure -textalignx 2 -textaligny 1} {{DejaVu Sans} 12}     {Wolf, VAT} \
        bold      {}                                      [list $::fastcases::sans 16 1] {Wolf AV} \
        italic    {}                                      {{DejaVu Sans} 15 0 1}   {fffjjj//} \
        large     {a translate -270 -120}                 {{DejaVu Sans} 600}      {_j} \
        marks     {}                                      {{DejaVu Sans} 18}       $marks \
        opaque    {a configure -fillcolor #1E5AC8}        {{DejaVu Sans} 14}       {Mmm Wow q} \
        invisible {a configure -fillcolor #FF0000,00}     {{DejaVu Sans} 14}       {Mmm Wow q} \
        linear    {a fillLinearGradient 0 0 60 40 #F79646,F0 #4BACC6,40} {{DejaVu Sans} 14} {Mmm Wow q} \
        radial    {a fillRadialGradient 30 20 25 #FFFFFF #8064A2,60} {{DejaVu Sans} 14} {Mmm Wow q} \
        clipped   {a configure -clipbox {9.5 7.25 41 30}} {{DejaVu Sans} 14}       {Mmm Wow q AVA} \
        corner    {a configure -clipbox {0 4 6 8}}        {{DejaVu Sans} 14}       {jgpq} \
        srcOver   {a configure -blendmode 3}              {{DejaVu Sans} 14}       {Mmm Wow q AVA} \
        plus      {a clear #336699,80; a configure -blendmode 12} {{DejaVu Sans} 14} {Mmm Wow q AVA} \
        vector    {a configure -linewidth 0.7 -linecolor #000000,80} {{DejaVu Sans} 14 0 0 1 15} {AVAWAY f/j} \
    ] {
        foreach dir {1 -1} {
            set t [target 64 40 4 $dir]
            a clear #FFFFFF,FF
            a configure -textflip 1 -fillcolor #C81E0A,B0
            eval $setup
            a font {*}$font
            a text 2.6 14.4 $str
            a text -5 30 $str 1 0.5 0.25
            a text 40 42 $str
            dict set out text-$name-dir$dir [done $t]
        }
    }
    return $out
}

# Gradient paint under transformations and clip boxes, with both profiles
# and none, lengths and radii from none to far beyond the target, on
# rectangles, circles and wide strokes; spans long and short.
proc fastcases::gradients {} {
    set out {}
    foreach {tn transform} {
        identity {}
        turned {a rotate 27}
        skewed {a skew 0.35 -0.2}
        scaled {a scale 2.5 0.75}
        moved {a translate -40.25 13.5}
        mirrored {a scale -1 1; a translate -150 0}
    } {
        foreach {cn clip} {none {} inside {12 7.5 130.25 88} empty {40 40 40 40}} {
            foreach {ln len} {zero 0 tiny 0.01 short 9 mid 70 long 400 huge 1e6} {
                set t [target 151 97 0 1]
                if {$clip ne ""} { a configure -clipbox $clip }
                eval $transform
                a clear #FFFFFF,FF
                a configure -linecolor #000000,00
                a fillLinearGradient 10 12 [expr {10 + $len}] [expr {12 + $len / 2.0}] #F79646,FF #4BACC6,60
                a rectangle 3.5 2 140 60.5
                a fillLinearGradient 140 90 [expr {140 - $len}] 90 #102030,C0 #FFEE00,20 0.3
                a rectangle 8 50 120 96
                a fillRadialGradient 75.5 48 $len #FFFFFF #8064A2,40
                a ellipse 75.5 48 60 40
                a fillRadialGradient 30 30 $len #C0504D,FF #9BBB59,80 0
                a ellipse 30 30 25 25
                a fillRadialGradient 120 70 $len #000000 #FF0000,80 #0000FF,FF
                a rectangle 95 45 150 96
                a configure -linewidth 9
                a lineLinearGradient 0 0 $len $len #00FF00 #FF00FF,50
                a lineRadialGradient 70 50 $len #FFFF00,FF #00FFFF,30 2
                a line 5 90 145 5
                dict set out "gradient-$tn-clip$cn-$ln" [done $t]
            }
        }
    }
    return $out
}

# Strokes of every cap and join (the unknown join 7 too), widths thin, wide,
# zero and negative, at several magnifications (approximation scales), over
# open and closed figures with sharp, near-straight and doubled corners,
# partly outside the target.
proc fastcases::strokes {} {
    set out {}
    foreach cap {0 1 2} {
        foreach join {0 1 2 3 4 7} {
            foreach width {0.4 1 3.5 0 -2} {
                foreach scale {0.3 1 4} {
                    set t [target 48 40 0 1]
                    a clear #FFFFFF,FF
                    a scale $scale $scale
                    a configure -linecap $cap -linejoin $join -linewidth $width \
                        -linecolor #1E3C8C,C0 -fillcolor #E0A020,60
                    set k [expr {1.0 / $scale}]
                    a polyline [lmap v {-3 5 20 6 21 30 21 30 40 6 41 6.001 60 4} {expr {$v * $k}}]
                    a star [expr {24 * $k}] [expr {22 * $k}] [expr {6 * $k}] [expr {15 * $k}] 10 5
                    a ellipse [expr {10 * $k}] [expr {33 * $k}] [expr {9 * $k}] [expr {5 * $k}]
                    a roundedRect [expr {30 * $k}] [expr {26 * $k}] [expr {52 * $k}] [expr {44 * $k}] [expr {4 * $k}]
                    dict set out "stroke-cap$cap-join$join-width$width-scale$scale" [done $t]
                }
            }
        }
    }
    return $out
}

# Fills whose edges all run along pixel boundaries: L, U and frame shapes in
# both orientations, overlapping contours, zero-area spikes, edges on and
# beyond the target and the clip box, as polygons and as paths; then a
# diagonal edge and a half pixel, which go to the rasterizer.
proc fastcases::rectilinear {} {
    set shapes {
        {polygon {2 2 12 2 12 6 6 6 6 16 2 16}}
        {polygon {2 2 2 16 6 16 6 6 12 6 12 2}}
        {polygon {2 2 6 2 6 12 14 12 14 2 18 2 18 18 2 18}}
        {path {{3 3 30 3 30 25 3 25} {8 7 20 7 20 15 8 15}}}
        {path {{3 3 30 3 30 25 3 25} {8 7 8 15 20 15 20 7}}}
        {path {{2 2 20 2 20 12 2 12} {10 6 30 6 30 20 10 20} {14 -4 16 -4 16 40 14 40}}}
        {polygon {2 2 10 2 10 6 25 6 10 6 10 12 2 12}}
        {polygon {2 8 6 8 6 1 6 8 12 8 12 14 2 14}}
        {polygon {-50 -40 90 -40 90 70 -50 70}}
        {polygon {-8 -6 3 -6 3 -1 -3 -1 -3 4 -8 4}}
        {polygon {0 0 37 0 37 23 0 23}}
        {polygon {36 22 37 22 37 23 36 23}}
        {polygon {5 5 30 5 30 18 4 18}}
        {polygon {5 5 30.5 5 30.5 18 5 18}}
    }
    set out {}
    foreach {w h} {37 23 1 1} {
        foreach {pad dir} {0 1 12 -1} {
            foreach clip {{} {5 4 22 19} {-5 -5 200 200} {5.5 4 22 19}} {
                foreach mode {24 3 13 7} {
                    foreach evenOdd {0 1} {
                        set t [target $w $h $pad $dir]
                        a clear #336699,80
                        if {$clip ne ""} { a configure -clipbox $clip }
                        a configure -blendmode $mode -fillevenodd $evenOdd -linecolor #000000,00
                        foreach paint {solid translucent linear} {
                            switch $paint {
                                solid { a configure -fillcolor #20A040 }
                                translucent { a configure -fillcolor #C81E0A,90 }
                                linear { a fillLinearGradient 0 0 30 20 #F79646,F0 #4BACC6,40 }
                            }
                            foreach shape $shapes {
                                lassign $shape kind points
                                if {$kind eq "polygon"} {
                                    a polygon $points
                                    continue
                                }
                                a resetPath
                                foreach contour $points {
                                    a moveTo {*}[lrange $contour 0 1]
                                    foreach {x y} [lrange $contour 2 end] { a lineTo $x $y }
                                    a closePolygon
                                }
                                a drawPath 0
                            }
                        }
                        dict set out "rect-${w}x$h-dir$dir-clip[join $clip ,]-mode$mode-eo$evenOdd" [done $t]
                    }
                }
            }
        }
    }
    return $out
}

# Change-notification scripts that change the state between the fill and
# the stroke of a figure, or between the glyphs of outline text: the part
# after the script is drawn from the state the script left.
proc fastcases::notify {} {
    set out {}
    set scripts {
        path    {a resetPath; a moveTo 2 20; a lineTo 34 2; a cubicCurveTo 40 30 10 30 6 12}
        visible {a configure -linecolor #102030,E0}
        hidden  {a configure -linecolor #000000,00 -blendmode 0}
        width   {a configure -linewidth 0}
        clip    {a configure -clipbox {10.5 3.25 30 20}}
        fill    {a configure -fillcolor #20A040,C0 -linecolor #F0A000}
    }
    foreach {shape coords} {
        rectangle   {4 4 30 20}
        ellipse     {18 12 12 8}
        roundedRect {3 3 33 21 5}
        triangle    {3 3 33 8 10 21}
        polygon     {{3 3 33 5 20 22 6 18}}
        drawPath    {}
    } {
        foreach {sn script} $scripts {
            set t [target 37 23 0 1]
            a clear #FFFFFF,FF
            set line [expr {$sn eq "visible" ? "#000000,00" : "#C81E0A,C8"}]
            a configure -fillcolor #1E5AC8,A0 -linecolor $line -linewidth 3
            a setUpdateScript $script
            if {$shape eq "drawPath"} {
                a moveTo 5 5; a quadricCurveTo 30 2 32 18; a lineTo 8 20
                a drawPath
            } else {
                a $shape {*}$coords
            }
            dict set out notify-$shape-$sn [done $t]
        }
    }
    # Outline text whose first glyphs lie outside the target or the clip
    # box: the script runs after the first, and every later glyph takes the
    # new paint.
    foreach {sn clip} {inside {0 0 64 40} outside {20 0 64 40}} {
        foreach {kn script} $scripts {
            set t [target 64 40 0 1]
            a clear #FFFFFF,FF
            a configure -textflip 1 -fillcolor #C81E0A,B0 -linecolor #000000,80 -linewidth 0.7 -clipbox $clip
            a font {DejaVu Sans} 14 0 0 1
            a setUpdateScript $script
            a text -30.4 24.4 "Mmm Wow"
            dict set out notify-text-$sn-$kn [done $t]
        }
    }
    return $out
}

# Strokes hundreds to thousands of pixels wide on small targets and clip
# boxes, dashed and solid, under plain and turning matrices: spikes whose
# tip (a join) or end (a cap) lies half the width from the middle of the
# box, so that its arc passes through the box while most of its points, and
# most dashes, lie far from it. The fast paths leave those out.
proc fastcases::reach {} {
    package require vellumkit
    set out {}
    foreach {mname turn} {plain 0 turned 0.7} {
        foreach {sname style} {
            round {-linecap round -linejoin round}
            square {-linecap square -linejoin miter}
            bevel {-linecap butt -linejoin bevel}
            dashed {-linecap round -linejoin round -dash {0.7 0.5}}
            dashedSquare {-linecap square -linejoin miter -dash {0.05 1.3} -dashoffset 0.2}
            gamma0 {-linecap round -linejoin round -dash {0.7 0.5}}
        } {
            foreach {tname w h clip} {
                16x64 16 64 {}
                40x40clip 40 40 {12 9 20 33}
            } {
                foreach r {150 400 2000} {
                    set t [target $w $h 0 1]
                    a clear #FFFFFF,FF
                    # Screen = s * R(turn) * world + (5, -3).
                    set s 20.0
                    set c [expr {cos($turn)}]
                    set n [expr {sin($turn)}]
                    a configure -transformations [list [expr {$s * $c}] [expr {$s * $n}] [expr {-$s * $n}] \
                        [expr {$s * $c}] 5 -3] -linewidth [expr {2.0 * $r / $s}] \
                        -linecolor #1E3C8C,C0 -fillcolor #E0A020,60
                    if {$clip ne ""} { a configure -clipbox $clip }
                    if {$sname eq "gamma0"} { a configure -antialiasgamma 0 -masteralpha 0.6 }
                    vellumkit::configure a {*}$style
                    set cx [expr {$clip eq "" ? $w / 2.0 : 16}]
                    set cy [expr {$clip eq "" ? $h / 2.0 : 21}]
                    # World coordinates of a screen point.
                    set world {{x y} {
                        upvar s s c c n n
                        set x [expr {($x - 5) / $s}]
                        set y [expr {($y + 3) / $s}]
                        list [expr {$c * $x + $n * $y}] [expr {-$n * $x + $c * $y}]
                    }}
                    foreach {alpha beta} {0.3 0.5 2.0 1.2 3.6 0.2 5.0 0.9} {
                        set vx [expr {$cx + $r * cos($alpha)}]
                        set vy [expr {$cy + $r * sin($alpha)}]
                        set tip [apply $world $vx $vy]
                        set arm1 [apply $world [expr {$vx + 3 * $r * cos($alpha + $beta)}] \
                                      [expr {$vy + 3 * $r * sin($alpha + $beta)}]]
                        set arm2 [apply $world [expr {$vx + 3 * $r * cos($alpha - $beta)}] \
                                      [expr {$vy + 3 * $r * sin($alpha - $beta)}]]
                        a polyline [concat $arm1 $tip $arm2]
                        a polyline [concat $arm2 $tip]
                    }
                    dict set out "reach-$mname-$sname-$tname-r$r" [done $t]
                }
            }
        }
    }
    # Random polygons under a huge scale: fill and stroke both reach far
    # beyond the target, around it any number of times.
    foreach {tn n sx sy} {1 5000 25538.5 11878 2 3000 900 700 3 400 40 30} {
        set t [target 16 150 0 1]
        a clear #FFFFFF,FF
        a configure -transformations [list $sx 0 0 $sy 0 0] -linecolor #1E3C8C,C0 -fillcolor #E0A020,60
        expr {srand($tn)}
        set xy {}
        for {set i 0} {$i < $n} {incr i} { lappend xy [expr {rand()}] [expr {rand()}] }
        a polygon $xy
        dict set out reach-polygon-$tn [done $t]
    }
    # A dashed line 10^3 long under a scaling matrix, with a pen 205 wide.
    set t [target 16 64 0 1]
    vellumkit::configure a -dash {1 1}
    a configure -transformations {89.1913 58.2872 98 51.1416 78.3658 190.783} -linewidth 205.11
    a line 146.988 195.53 138.078 1e3
    dict set out reach-dashed-line [done $t]
    return $out
}

# The live chart's frame at 1920 x 1080 (bench/live.tcl): the clip box
# cleared, a grid of thin lines and polylines of 2000 points across the
# whole width, thin and wide (bands shared among threads, gathered from
# every line or from lists), under several styles; and clears of clip
# boxes on padded and bottom-up rows.
proc fastcases::chart {} {
    set out {}
    set W 1920
    set H 1080
    foreach {name width style color clip} {
        thin 2 {} #1F77B4 {}
        hairline 1 {-linejoin round} #FF7F0E,C0 {}
        wide 3.5 {-linejoin bevel -linecap square} #2CA02C,90 {}
        clipped 2 {-linejoin round -linecap round} #D62728 {100.5 40.25 1700.75 1000}
    } {
        foreach {pad dir} {0 1 12 -1} {
            set t [target $W $H $pad $dir]
            a clear #808080,FF
            if {$clip ne ""} { a configure -clipbox $clip }
            a clearClipBox #FFFFFF,FF
            a configure -linewidth 1 -linecolor #DDDDDD
            for {set x 0} {$x < $W} {incr x 96} { a line $x 0 $x $H }
            for {set y 0} {$y < $H} {incr y 54} { a line 0 $y $W $y }
            a configure -linewidth $width -linecolor $color
            if {$style ne ""} { vellumkit::configure a {*}$style }
            for {set s 0} {$s < 5} {incr s} {
                set pts {}
                set base [expr {($s + 0.5) * $H / 5.0}]
                for {set i 0} {$i < 2000} {incr i} {
                    lappend pts [expr {$i * ($W - 1) / 1999.0}] \
                        [expr {$base + 80.0 * sin(($i + 21) * 0.031 * ($s + 1)) + 20.0 * sin($i * 0.37 + $s)}]
                }
                a polyline $pts
            }
            dict set out chart-$name-pad$pad-dir$dir [done $t]
        }
    }
    # Clears of the clip box alone: opaque, translucent (copied as it is)
    # and transparent, inside, fractional and beyond the target.
    foreach {cn clip} {inside {10 20 1500 900} fractional {0.5 3.75 1919.5 1079.25} beyond {-40 -40 5000 5000}} {
        foreach color {#3366CC,FF #3366CC,80 #3366CC,00} {
            set t [target $W $H 12 -1]
            a clear #808080,FF
            a configure -clipbox $clip
            a clearClipBox $color
            dict set out chart-clear-$cn-$color [done $t]
        }
    }
    return $out
}

proc fastcases::run {args} {
    if {![llength $args]} { set args {scenes demo modes targets gradients strokes text rectilinear notify reach chart} }
    set out {}
    foreach group $args { set out [dict merge $out [$group]] }
    return $out
}
