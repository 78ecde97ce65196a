# Helpers shared by every module folder.

function(brackwen_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${BRACKWEN_WERROR}>:-Werror>)
endfunction()

# brackwen_add_module(<target> [LINKS <libraries>...])
# One static library per module folder; its sources are the .cpp files of the folder
# (not of tests/). Headers are included from the repository root ("Tarnwick/Core/...").
function(brackwen_add_module target)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A module folder whose first sources have not been written yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  brackwen_warnings(${target})
endfunction()

# brackwen_add_module_tests(<label> <module target> [APP Core|Gui|Widgets | OWN_MAIN]
#                           [SOURCES <extra sources>...] [LINKS ...])
# Builds the module's tests/ folder into one GoogleTest executable and registers every
# test with ctest under the module's label. OWN_MAIN: the tests bring their own main().
function(brackwen_add_module_tests label module)
  if(NOT BRACKWEN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_MAIN" "APP" "LINKS;SOURCES" ${ARGN})
  if(NOT ARG_APP)
    set(ARG_APP Core)
  endif()
  set(test_main BrackwenTestMain${ARG_APP})
  if(ARG_OWN_MAIN)
    set(test_main "")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT sources)
    return()
  endif()
  set(exe ${module}Tests)
  add_executable(${exe} ${sources} ${headers} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${module} ${test_main} GTest::gtest GTest::gmock ${ARG_LINKS})
  brackwen_warnings(${exe})
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
