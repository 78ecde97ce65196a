# Helpers shared by every module folder.

function(brackwen_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${BRACKWEN_WERROR}>:-Werror>)
  # In a batch the sources are included files, where g++ takes a file-local type held by a
  # class of the source itself for a header's fault.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The .cpp and .h files of <dir> and of its family sub-folders <dir>/<family>.
function(brackwen_glob_sources out_sources out_headers dir)
  set(sources "")
  set(headers "")
  foreach(d ${dir} ${ARGN})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
    file(GLOB h CONFIGURE_DEPENDS ${d}/*.h)
    list(APPEND sources ${s})
    list(APPEND headers ${h})
  endforeach()
  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_headers} ${headers} PARENT_SCOPE)
endfunction()

# brackwen_add_module(<target> [FAMILIES <sub-folders>...] [LINKS <libraries>...]
#                     [EXCLUDE <sources>...])
# One static library per module folder; its sources are the .cpp files of the folder and
# of its family sub-folders (not of tests/), but those of EXCLUDE (relative to the folder:
# they belong to a feature plugin, see brackwen_add_feature_plugin). Headers are included
# from the repository root ("Tarnwick/Core/...", "Tarnwick/Platform/X11/...").
function(brackwen_add_module target)
  cmake_parse_arguments(ARG "" "" "LINKS;FAMILIES;EXCLUDE" ${ARGN})
  set(family_dirs "")
  foreach(f ${ARG_FAMILIES})
    list(APPEND family_dirs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  brackwen_glob_sources(sources headers ${CMAKE_CURRENT_SOURCE_DIR} ${family_dirs})
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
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

# brackwen_add_feature_plugin(<name> ENTRY <symbols>... SOURCES <sources>... USES <modules>...
#                             LINKS <libraries>...)
# A family of code whose libraries (LINKS: FFmpeg, Tesseract, libheif ...) cost the launch
# much, built twice from the same objects:
# - the module brackwen-<name>.so beside the executable brackwen, which opens it when a
#   feature first needs it (FeaturePlugin). It holds only these objects and links only
#   LINKS and Qt; the rest of our code it calls is the executable's own (brackwen exports
#   its symbols), so no singleton of ours is ever doubled.
# - the static library Brackwen<Name> for tests and benchmarks, which link the family
#   into themselves: the entries are then found in the process itself.
# USES: our modules that the sources call (linked by the static library only); LINKS also
# names the shared libraries (Qt, xcb ...) whose headers the sources include.
function(brackwen_add_feature_plugin name)
  cmake_parse_arguments(ARG "" "" "ENTRY;SOURCES;USES;LINKS" ${ARGN})
  string(SUBSTRING ${name} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${name} 1 -1 rest)
  set(objects Brackwen${first}${rest}Objects)
  set(static Brackwen${first}${rest})
  set(module brackwen-${name})
  add_library(${objects} OBJECT ${ARG_SOURCES})
  set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${objects} PRIVATE ${ARG_LINKS})
  brackwen_warnings(${objects})

  add_library(${module} MODULE $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(${module} PRIVATE ${ARG_LINKS})
  set_target_properties(${module} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${BRACKWEN_PLUGIN_OUTPUT_DIRECTORY})
  install(TARGETS ${module} LIBRARY DESTINATION ${BRACKWEN_PLUGIN_INSTALL_DIR})
  # brackwen builds its feature plugins with itself.
  set_property(GLOBAL APPEND PROPERTY BRACKWEN_FEATURE_PLUGINS ${module})

  add_library(${static} STATIC $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(${static} PUBLIC ${ARG_USES} ${ARG_LINKS})
  foreach(entry ${ARG_ENTRY})
    target_link_options(${static} INTERFACE LINKER:--undefined=${entry} LINKER:--export-dynamic-symbol=${entry})
  endforeach()
endfunction()

# brackwen_add_module_tests(<label> <module target> [APP Core|Gui|Widgets | OWN_MAIN]
#                           [FAMILIES <sub-folders>...] [SOURCES <extra sources>...] [LINKS ...])
# Builds the module's tests/ folder (and its family sub-folders) into one GoogleTest executable
# and registers every test with ctest under the module's label. OWN_MAIN: the tests bring
# their own main().
function(brackwen_add_module_tests label module)
  if(NOT BRACKWEN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_MAIN;SERIAL" "APP" "LINKS;SOURCES;FAMILIES" ${ARGN})
  if(NOT ARG_APP)
    set(ARG_APP Core)
  endif()
  set(test_main BrackwenTestMain${ARG_APP})
  if(ARG_OWN_MAIN)
    set(test_main "")
  endif()
  set(family_dirs "")
  foreach(f ${ARG_FAMILIES})
    list(APPEND family_dirs ${CMAKE_CURRENT_SOURCE_DIR}/tests/${f})
  endforeach()
  brackwen_glob_sources(sources headers ${CMAKE_CURRENT_SOURCE_DIR}/tests ${family_dirs})
  if(NOT sources)
    return()
  endif()
  set(exe ${module}Tests)
  add_executable(${exe} ${sources} ${headers} ${ARG_SOURCES})
  target_link_libraries(${exe} PRIVATE ${module} ${test_main} GTest::gtest GTest::gmock ${ARG_LINKS}
                        BrackwenLinkedFeatures)
  brackwen_warnings(${exe})
  # The code under test keeps its optimisation; the tests' own code needs little.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  # SERIAL: the tests place real windows and click them on the shared test display, where
  # windows of tests running beside them would cover them or take their clicks.
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300 RUN_SERIAL ${serial})
endfunction()
