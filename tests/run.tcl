# Runs one tcltest file against a build directory:
#   tclsh run.tcl FILE.test BUILD_DIR
# The file finds the libraries through auto_path; Tk is loaded when a
# display is there, and tests that need it carry the constraint "tk".
lassign $argv file build
set argv {}
set argc 0
package require tcltest 2.5
set ::auto_path [linsert $::auto_path 0 $build]
set ::env(VELLUM_BUILD) $build
if {[info exists ::env(DISPLAY)] && ![catch {package require Tk}]} {
    wm withdraw .
    tcltest::testConstraint tk 1
} else {
    tcltest::testConstraint tk 0
}
tcltest::configure -singleproc 1 -verbose {body error}
set code [catch {uplevel #0 [list source $file]} msg]
if {$code == 1} {
    puts "Test file error: $msg\n$::errorInfo"
    exit 1
}
set failed $tcltest::numTests(Failed)
tcltest::cleanupTests
exit [expr {$failed > 0}]
