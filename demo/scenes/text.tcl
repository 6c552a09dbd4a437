# Text scenes of the gallery: faces, sizes, weights and slants; outline text
# turned, transformed, stroked and translucent; alignment about an anchor;
# and the labels of a chart's axes. The buffer's y axis points down, so each
# scene sets -textflip before choosing a font.

# Several faces by the names Tk users give them, raster glyphs.
proc textFaces {a} {
    $a configure -textflip 1 -fillcolor #1F3B5C
    set y 22
    foreach {face size bold italic} {
        "DejaVu Sans" 16 0 0
        "DejaVu Sans" 16 1 0
        "DejaVu Serif" 16 0 1
        "DejaVu Serif" 16 1 1
        "Helvetica" 13 0 0
        "Times New Roman" 13 0 0
        "Courier" 13 0 0
        "monospace" 11 1 0
    } {
        $a font $face $size $bold $italic
        set style [expr {$bold ? ($italic ? " bold italic" : " bold") : ($italic ? " italic" : "")}]
        $a text 8 $y "$face$style"
        incr y [expr {$size + 4}]
    }
    $a configure -fillcolor #C0504D
    $a font "DejaVu Sans" 10
    $a text 8 [expr {$y - 2}] "Gr\u00FC\u00DFe, caf\u00E9, 10 \u20AC \u2014 \u00DF"
}

# Outline glyphs: scaled and rotated by the transformation, turned by the
# font's angle, filled with a gradient, stroked, and translucent.
proc textOutlines {a} {
    $a configure -textflip 1 -linewidth 0
    $a fillLinearGradient 10 0 230 0 #4F81BD #C0504D
    $a font "DejaVu Serif" 34 1 0 $Agg::VectorFontCache
    $a text 10 44 "Outline"
    $a configure -fillcolor #F2C314 -linecolor #1F3B5C -linewidth 1.2
    $a font "DejaVu Sans" 22 1 0 $Agg::VectorFontCache -20
    $a text 16 100 "turned 20\u00B0"
    $a configure -fillcolor #6A8F2A -linewidth 0 -masteralpha 0.7
    $a translate 120 146
    $a rotate 8
    $a scale 1.6 0.8
    $a font "DejaVu Sans" 20 0 1 $Agg::VectorFontCache
    $a text -60 0 "transformed"
    $a resetTransformations
    $a configure -masteralpha 1 -fillcolor #404040
    $a font "DejaVu Sans" 9
    $a text 8 174 "raster text beside it, never scaled"
}

# Each horizontal and vertical alignment about its anchor (the red cross).
proc textAlignment {a} {
    $a configure -textflip 1 -linewidth 1 -linecolor #C0504D
    $a font "DejaVu Sans" 13
    foreach {ax x} {0 40 2 120 1 200} {
        foreach {ay y} {0 40 2 95 1 150} {
            $a line [expr {$x - 5}] $y [expr {$x + 5}] $y
            $a line $x [expr {$y - 5}] $x [expr {$y + 5}]
            $a configure -textalignx $ax -textaligny $ay -fillcolor #1F3B5C
            $a text $x $y "H$ax$ay"
        }
    }
    $a configure -textalignx 0 -textaligny 0 -fillcolor #808080
    $a font "DejaVu Sans" 9
    $a text 6 174 "x: left centre right   y: base centre top"
}

# A chart's axes: tick labels right-aligned and centred on their ticks, a
# turned axis title in outline glyphs, and a curve.
proc textAxis {a} {
    $a configure -textflip 1 -linewidth 1 -linecolor #404040
    $a line 40 150 230 150
    $a line 40 150 40 10
    $a font "DejaVu Sans" 9
    $a configure -fillcolor #404040 -textalignx $Agg::AlignRight -textaligny $Agg::AlignCenter
    for {set i 0} {$i <= 5} {incr i} {
        set y [expr {150 - $i * 26}]
        $a line 36 $y 40 $y
        $a text 33 $y [format %.1f [expr {$i * 0.2}]]
    }
    $a configure -textalignx $Agg::AlignCenter -textaligny $Agg::AlignTop
    for {set i 0} {$i <= 6} {incr i} {
        set x [expr {40 + $i * 30}]
        $a line $x 150 $x 154
        $a text $x 157 [expr {$i * 10}]
    }
    $a configure -textalignx $Agg::AlignCenter -textaligny $Agg::AlignBottom -fillcolor #1F3B5C -linewidth 0
    $a font "DejaVu Sans" 11 1 0 $Agg::VectorFontCache -90
    $a text 14 80 "amplitude"
    $a configure -linewidth 2 -linecolor #4F81BD
    set pts {}
    for {set x 0} {$x <= 180} {incr x 5} {
        lappend pts [expr {40 + $x}] [expr {150 - 130 * (0.5 + 0.45 * sin($x / 25.0)) }]
    }
    $a polyline $pts
}

lappend scenes textFaces white textOutlines white textAlignment white textAxis white
