# brackwen_add_gtest_suites(<target> LABEL <label> [SERIAL] [ALONE <Suite.Case>...])
# Registers one ctest test per GoogleTest suite of <target>, found when ctest starts (the
# executable lists its tests; the list is kept until the executable changes). A test per
# suite rather than per case: each process start loads some two hundred shared libraries,
# which cost more than most cases, and every case still gets fresh HOME and XDG folders
# from the test main. ALONE names the cases that need a process of their own (state kept
# process-wide, such as the sound server's connection).
function(brackwen_add_gtest_suites target)
  cmake_parse_arguments(ARG "SERIAL" "LABEL" "ALONE" ${ARGN})
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  file(GENERATE OUTPUT "${base}_suites_include.cmake" CONTENT
"set(brackwen_suites_executable [==[$<TARGET_FILE:${target}>]==])
set(brackwen_suites_file [==[${base}_suites.cmake]==])
set(brackwen_suites_label [==[${ARG_LABEL}]==])
set(brackwen_suites_serial ${serial})
set(brackwen_suites_alone [==[${ARG_ALONE}]==])
set(brackwen_suites_include [==[${base}_suites_include.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuitesDiscover.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_suites_include.cmake")
endfunction()
