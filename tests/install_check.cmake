# Installs the build into PREFIX (a fresh directory) and loads both packages
# from there: the libraries `info loaded` reports must be the copies under
# PREFIX, whatever else the machine has installed.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
foreach(lib libVellum.so libPhotolink.so libVellumkit.so pkgIndex.tcl)
  if(NOT EXISTS ${PREFIX}/lib/tcltk/vellum0.0/${lib})
    message(FATAL_ERROR "${lib} is not under ${PREFIX}/lib/tcltk/vellum0.0")
  endif()
endforeach()
# Installed stripped: no debugging information in the installed copies.
foreach(lib libVellum.so libPhotolink.so libVellumkit.so)
  execute_process(COMMAND readelf -S ${PREFIX}/lib/tcltk/vellum0.0/${lib} OUTPUT_VARIABLE sections)
  string(FIND "${sections}" ".debug_info" debug)
  if(NOT debug EQUAL -1)
    message(FATAL_ERROR "${lib} was installed with its debugging information")
  endif()
endforeach()
file(WRITE ${PREFIX}/check.tcl [=[
set prefix [file normalize [lindex $argv 0]]
set auto_path [linsert $auto_path 0 [file join $prefix lib tcltk]]
set result [list [package require vellum 0.0] [package require photolink 0.0] [Agg::Agg_width [Agg::new_Agg]] \
    [package require vellumkit 0.0]]
foreach pkg {vellum photolink vellumkit} {
    if {[string first $prefix/ [package ifneeded $pkg 0.0]] < 0} {
        lappend result "$pkg from elsewhere: [package ifneeded $pkg 0.0]"
    }
}
foreach entry [info loaded] {
    lassign $entry file name
    if {$name in {Vellum Photolink Vellumkit} && [string first $prefix/ [file normalize $file]] != 0} {
        lappend result "$name loaded from $file"
    }
}
puts $result
]=])
execute_process(COMMAND ${TCLSH} ${PREFIX}/check.tcl ${PREFIX} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc OR NOT out STREQUAL "0.0 0.0 0 0.0\n")
  message(FATAL_ERROR "package require from the install tree gave: ${out}")
endif()
