# Loads both packages for the demos from the build named by VELLUM_BUILD, or
# else from the checkout's build/. The build's package index is read
# directly: an earlier `package require` (of Tk, say) may already have
# registered an installed copy, which would otherwise win.
if {[info exists env(VELLUM_BUILD)]} {
    set dir [file normalize $env(VELLUM_BUILD)]
} else {
    set dir [file join [file dirname [file dirname [file normalize [info script]]]] build]
}
set auto_path [linsert $auto_path 0 $dir]
source [file join $dir pkgIndex.tcl]
unset dir
package require vellum
package require photolink
