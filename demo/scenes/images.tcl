# Gallery scenes of images: one picture painted with each of the ten
# filters, and one painted at several zooms, turned, inside a path and
# blended pixel for pixel.

# A w x h source picture drawn by `painter` (a proc taking a drawing object)
# into a fresh buffer: {view buffer}. The view is a Pixmap command.
proc imageSource {w h painter} {
    set stride [expr {4 * $w}]
    set buf [lumo::malloc_buffer [expr {$h * $stride}]]
    Agg::Agg src
    src attach $buf $w $h $stride
    src clear white,00
    $painter src
    rename src {}
    set view [Agg::Pixmap imageSource$buf $buf $w $h $stride]
    list $view $buf
}

# A tiny 6 x 6 motif: four colour blocks and a diagonal, so that every
# filter shows how it blends neighbours when it is enlarged.
proc motif {a} {
    $a configure -linewidth 1.2
    foreach {x y c} {0 0 #D9412B 3 0 #2B7BD9 0 3 #F2C230 3 3 #3DA35D} {
        $a configure -fillcolor $c -linecolor $c,00
        $a rectangle $x $y [expr {$x + 3}] [expr {$y + 3}]
    }
    $a configure -linecolor #FFFFFF
    $a line 0 0 6 6
}

# Rings and spokes: fine detail that shows aliasing when shrunk.
proc target64 {a} {
    $a configure -fillcolor #FFFFFF,00 -linewidth 1.5
    foreach r {30 24 18 12 6} c {#1F3B5C #4F81BD #D9412B #F2C230 #3DA35D} {
        $a configure -linecolor $c
        $a ellipse 32 32 $r $r
    }
    $a configure -linecolor #202020 -linewidth 0.8
    for {set i 0} {$i < 24} {incr i} {
        set t [expr {$i * 3.14159265 / 12}]
        $a line 32 32 [expr {32 + 31 * cos($t)}] [expr {32 + 31 * sin($t)}]
    }
}

# The ten filters, NoFilter to Blackman144, each enlarging the motif 7.5 times.
proc imageFilters {a} {
    lassign [imageSource 6 6 motif] img buf
    for {set f 0} {$f < 10} {incr f} {
        set x [expr {8 + ($f % 5) * 46}]
        set y [expr {12 + ($f / 5) * 86}]
        $a configure -imagefilter $f
        $a paintImage $img $x $y [expr {$x + 45}] [expr {$y + 45}]
        $a configure -linecolor #808080 -linewidth 1
        $a drawPath $Agg::StrokeOnly
        # One bar per filter number under its picture.
        $a configure -fillcolor #404040 -linecolor #404040,00
        for {set k 0} {$k < $f} {incr k} {
            $a rectangle [expr {$x + 1 + $k * 4.5}] [expr {$y + 52}] [expr {$x + 4 + $k * 4.5}] [expr {$y + 58}]
        }
    }
    rename $img {}
    lumo::free_buffer $buf
}

# Zooms of the rings: 0.3, 0.6 and 1 with resampling on zoom-out, 1.6
# turned by 20 degrees, the picture inside a star, and blended at a point.
proc imageZooms {a} {
    lassign [imageSource 64 64 target64] img buf
    $a configure -imagefilter $Agg::Bicubic -imageresample $Agg::ResampleOnZoomOut
    set x 6
    foreach z {0.3 0.6 1.0} {
        $a paintImage $img $x 6 [expr {$x + 64 * $z}] [expr {6 + 64 * $z}]
        set x [expr {$x + 64 * $z + 6}]
    }
    $a translate -51 -51
    $a rotate 20
    $a translate 185 50
    $a paintImage $img 0 0 102 102
    $a resetTransformations
    $a star 60 130 45 20 90 6
    $a paintImageInPath $img 15 85 105 175
    $a blendImage $img 172 114 200
    rename $img {}
    lumo::free_buffer $buf
}

lappend scenes imageFilters white imageZooms #E8E8E8
