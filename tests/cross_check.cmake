# Compiles the SIMD kernels' sources for 64-bit Arm (Highway's NEON target
# and its scalar one) with Debian's cross compiler: they must build on a
# processor that is not x86. Only the architecture-neutral headers of
# Highway and AGG are seen, through links in the build tree.
#   cmake -DCXX=... -DSOURCE_DIR=... -DWORK_DIR=... -DSOURCES=a;b -P cross_check.cmake
file(MAKE_DIRECTORY ${WORK_DIR}/include)
file(CREATE_LINK /usr/include/hwy ${WORK_DIR}/include/hwy SYMBOLIC)
file(CREATE_LINK /usr/include/agg2 ${WORK_DIR}/include/agg2 SYMBOLIC)
foreach(source ${SOURCES})
  get_filename_component(name ${source} NAME_WE)
  execute_process(
    COMMAND ${CXX} -std=c++20 -O1 -ffp-contract=off -Wall -Werror=return-type
      -I${SOURCE_DIR} -I${WORK_DIR}/include -I${WORK_DIR}/include/agg2
      "-DHWY_DISABLED_TARGETS=(HWY_SVE|HWY_SVE2|HWY_SVE_256|HWY_SVE2_128)"
      -c ${SOURCE_DIR}/${source} -o ${WORK_DIR}/${name}.o
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${source} does not compile for aarch64")
  endif()
  message(STATUS "${source}: compiled for aarch64")
endforeach()
