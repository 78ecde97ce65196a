# Run by ctest (see GTestSuites.cmake): writes and includes the tests of one executable, one
# per GoogleTest suite. A suite may run as long as its cases together: 300 s for the first
# case and 60 s for each further one.
if(NOT EXISTS "${brackwen_suites_executable}")
  add_test("${brackwen_suites_label}_NOT_BUILT" "${brackwen_suites_label}_NOT_BUILT")
  return()
endif()

macro(brackwen_suites_add script name filter timeout)
  string(APPEND ${script}
    "add_test([==[${name}]==] [==[${brackwen_suites_executable}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${brackwen_suites_label}]==]"
    " TIMEOUT ${timeout} RUN_SERIAL ${brackwen_suites_serial}"
    " FAIL_REGULAR_EXPRESSION [==[Running 0 tests]==])\n")
endmacro()

if(NOT EXISTS "${brackwen_suites_file}"
   OR "${brackwen_suites_executable}" IS_NEWER_THAN "${brackwen_suites_file}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${brackwen_suites_file}"
   OR "${brackwen_suites_include}" IS_NEWER_THAN "${brackwen_suites_file}")
  execute_process(COMMAND "${brackwen_suites_executable}" --gtest_list_tests
                  TIMEOUT 120 OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    # The failure shows as a failed test, with the executable's own words.
    add_test("${brackwen_suites_label}_LIST_FAILED" "${brackwen_suites_executable}" --gtest_list_tests)
    set_tests_properties("${brackwen_suites_label}_LIST_FAILED" PROPERTIES LABELS "${brackwen_suites_label}")
    return()
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        set(suite "")
      endif()
    elseif(suite AND line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      if(NOT DEFINED cases_${suite})
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
      endif()
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    set(excluded "")
    foreach(case IN LISTS brackwen_suites_alone)
      if(case MATCHES "^${suite}\\.")
        string(APPEND excluded ":${case}")
        math(EXPR cases_${suite} "${cases_${suite}} - 1")
      endif()
    endforeach()
    if(cases_${suite} GREATER 0)
      set(filter "${suite}.*")
      if(excluded)
        string(SUBSTRING "${excluded}" 1 -1 excluded)
        string(APPEND filter ":-${excluded}")
      endif()
      math(EXPR timeout "300 + 60 * (${cases_${suite}} - 1)")
      brackwen_suites_add(script "${suite}" "${filter}" ${timeout})
    endif()
  endforeach()
  # A case named ALONE that is gone would run nothing: the test fails on "Running 0 tests".
  foreach(case IN LISTS brackwen_suites_alone)
    brackwen_suites_add(script "${case}" "${case}" 300)
  endforeach()
  file(WRITE "${brackwen_suites_file}" "${script}")
endif()
include("${brackwen_suites_file}")
