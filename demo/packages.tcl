# Tk and both packages for the demo programs, from the build named by
# VELLUM_BUILD (else ../build). The build's package index is read directly:
# `package require Tk` has already registered any installed copy of the
# packages, which would otherwise win.
package require Tk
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
