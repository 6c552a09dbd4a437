# Puts the gallery's pictures into one, four to a row, each named below
# it, drawn with the libraries themselves (no Tk, no display):
#
#   scripts/demo.sh --png out
#   tclsh demo/montage.tcl out doc/gallery.png
#
# The scenes come in the gallery's order (the order demo.tcl printed them
# in is kept in out/order.txt when present, else file-name order).

set here [file dirname [file normalize [info script]]]
if {[info exists env(VELLUM_BUILD)]} {
    set auto_path [linsert $auto_path 0 $env(VELLUM_BUILD)]
} else {
    set auto_path [linsert $auto_path 0 [file join $here .. build]]
}
package require vellum
package require photolink
package require vellumkit
vellumkit::offlineColors 1

lassign $argv dir out
if {$out eq ""} {
    puts stderr "usage: tclsh demo/montage.tcl PNG_DIR OUT.png"
    exit 2
}
set files [lsort [glob -directory $dir *.png]]
set order [file join $dir order.txt]
if {[file exists $order]} {
    set f [open $order]
    set files [lmap line [split [string trim [read $f]] \n] {file join $dir [file tail $line]}]
    close $f
}

set cols 4; set pad 8; set cell 240; set cellH 180; set label 20
set rows [expr {([llength $files] + $cols - 1) / $cols}]
set W [expr {$pad + $cols * ($cell + $pad)}]
set H [expr {$pad + $rows * ($cellH + $label + $pad)}]
set stride [expr {$W * 4}]
set buf [lumo::malloc_buffer [expr {$H * $stride}]]

Agg::Agg sheet
sheet attach $buf $W $H $stride
sheet clear #E8E8E8
sheet configure -textflip 1 -textalignx $Agg::AlignCenter -textaligny $Agg::AlignTop
sheet font "DejaVu Sans" 13

set i 0
foreach file $files {
    set x [expr {$pad + ($i % $cols) * ($cell + $pad)}]
    set y [expr {$pad + ($i / $cols) * ($cellH + $label + $pad)}]
    set picture [vellumkit::png read $file]
    # Scenes with transparent parts show over a grey frame.
    sheet configure -fillcolor #B0B0B0 -linecolor #909090 -linewidth 1
    sheet rectangle [expr {$x - 0.5}] [expr {$y - 0.5}] [expr {$x + $cell + 0.5}] [expr {$y + $cellH + 0.5}]
    sheet blendImage [dict get $picture view] $x $y 255
    sheet configure -fillcolor #202020
    sheet text [expr {$x + $cell / 2.0}] [expr {$y + $cellH + 4}] [file rootname [file tail $file]]
    Agg::delete_Pixmap [dict get $picture view]
    lumo::free_buffer [dict get $picture buffer]
    incr i
}
vellumkit::png write $out sheet -level 9
rename sheet {}
lumo::free_buffer $buf
puts $out
