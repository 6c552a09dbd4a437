# Tk and both packages for the demo programs, from the build named by
# VELLUM_BUILD (else ../build), before any installed copy.
package require Tk
if {[info exists env(VELLUM_BUILD)]} {
    set auto_path [linsert $auto_path 0 $env(VELLUM_BUILD)]
} else {
    set auto_path [linsert $auto_path 0 [file join [file dirname [file normalize [info script]]] .. build]]
}
package require vellum
package require photolink
