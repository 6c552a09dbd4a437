# Installs the build into PREFIX and loads both packages from there.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
file(WRITE ${PREFIX}/check.tcl [=[
set auto_path [linsert $auto_path 0 [file join [lindex $argv 0] lib tcltk]]
puts [list [package require vellum 0.0] [package require photolink 0.0] [Agg::Agg_width [Agg::new_Agg]]]
puts [package require vellumkit 0.0]
]=])
execute_process(COMMAND ${TCLSH} ${PREFIX}/check.tcl ${PREFIX} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc OR NOT out STREQUAL "0.0 0.0 0\n0.0\n")
  message(FATAL_ERROR "package require from the install tree gave: ${out}")
endif()
