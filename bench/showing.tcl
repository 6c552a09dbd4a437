# Showing a 1920 x 1080 drawing: through a Tk photo (demultiplied copy and
# Tk_Pixmap2Photo) against the image type of vellumkit (converted straight
# onto the window), each as a ratio to drawing the scene itself.
#
#   wish bench/showing.tcl [BUILD_DIR]     (needs a display)
set build [expr {$argc ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
set auto_path [linsert $auto_path 0 $build]
package require Tk
package require vellum
package require photolink
package require vellumkit

set W 1920
set H 1080
set stride [expr {$W * 4}]

proc scene {a} {
    global W H
    $a clear white
    for {set i 0} {$i < 200} {incr i} {
        $a configure -fillcolor [format #%02x%02x%02x,c0 [expr {$i % 256}] 80 [expr {255 - $i % 256}]]
        $a ellipse [expr {($i * 97) % $W}] [expr {($i * 53) % $H}] 60 40
    }
}

proc ms {script} {
    uplevel #0 $script
    expr {[lindex [uplevel #0 [list time $script 5]] 0] / 1000.0}
}

# Through a photo.
set buf [lumo::malloc_buffer [expr {$H * $stride}]]
set copy [lumo::malloc_buffer [expr {$H * $stride}]]
Agg::Agg a
a attach $buf $W $H $stride
Agg::Pixmap src $buf $W $H $stride
Agg::Pixmap dst $copy $W $H $stride
set photo [image create photo -width $W -height $H]
label .p -image $photo -borderwidth 0
pack .p
update
set draw [ms {scene a}]
set viaPhoto [ms {dst copy src; dst demultiply; lumo::Tk_Pixmap2Photo $copy $W $H $stride 0 0 $W $H $photo; update idletasks}]
destroy .p

# Through the image type.
image create vellum kit -width $W -height $H
set k [kit agg]
label .k -image kit -borderwidth 0
pack .k
update
scene $k
update
set viaKit [ms {kit changed; update idletasks}]

puts [format "drawing the scene          %8.2f ms" $draw]
puts [format "showing it through a photo %8.2f ms  (%.2f x the drawing)" $viaPhoto [expr {$viaPhoto / $draw}]]
puts [format "showing it as a vellum image %6.2f ms  (%.2f x the drawing)" $viaKit [expr {$viaKit / $draw}]]
exit
