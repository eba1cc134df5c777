# One CTest test per GoogleTest suite of a test binary: `<binary>:<Suite>` runs
# `<binary> --gtest_filter=<Suite>.*`, so a suite's tests share one process (each test process
# of the sanitizer build spends a good part of a second starting and leak-checking at exit).
#
# dashcam_gtest_suites(<target> ENVIRONMENT <entries...> [WORKING_DIRECTORY <dir>]
# [COST_PER_TEST <n>]) in a CMakeLists.txt registers the binary (its tests run in <dir>, the
# current binary folder by default); its suites are listed when CTest runs (the build never runs
# the test binaries), by this same file included from CTest with dashcam_gtest_suites_list().
# A suite's COST, by which CTest starts the longest first while it has no times of its own (a
# fresh build folder), is its number of tests times COST_PER_TEST (1 by default).

set(DASHCAM_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(dashcam_gtest_suites target)
  cmake_parse_arguments(S "" "WORKING_DIRECTORY;COST_PER_TEST" "ENVIRONMENT" ${ARGN})
  if(NOT S_WORKING_DIRECTORY)
    set(S_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT S_COST_PER_TEST)
    set(S_COST_PER_TEST 1)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(tests_file "${base}_tests.cmake")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${DASHCAM_GTEST_SUITES_SCRIPT}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${DASHCAM_GTEST_SUITES_SCRIPT}\")\n"
    "    dashcam_gtest_suites_list(\n"
    "      NAME [==[${target}]==]\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "      WORKING_DIR [==[${S_WORKING_DIRECTORY}]==]\n"
    "      CTEST_FILE [==[${tests_file}]==]\n"
    "      COST_PER_TEST ${S_COST_PER_TEST}\n"
    "      ENVIRONMENT [==[${S_ENVIRONMENT}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# A quoted argument for the generated CTest file.
function(_dashcam_gtest_quote out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

# Runs `<EXECUTABLE> --gtest_list_tests` and writes CTEST_FILE with one test per suite.
function(dashcam_gtest_suites_list)
  cmake_parse_arguments(S "" "NAME;EXECUTABLE;WORKING_DIR;CTEST_FILE;COST_PER_TEST" "ENVIRONMENT" ${ARGN})
  execute_process(
    COMMAND "${S_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${S_WORKING_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${S_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()

  # Keep the names only: drop the "# GetParam() = ..." and "# TypeParam = ..." notes, and
  # whatever would break a CMake list.
  string(REGEX REPLACE "  #[^\n]*" "" output "${output}")
  string(REGEX REPLACE "[][;\\\\]" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")

  # Suite lines end in '.'; its tests follow, indented.
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()

  # A suite whose tests were all skipped (GTEST_SKIP) and which printed nothing after its
  # summary counts as skipped; any failure, crash or leak report after it does not match.
  set(all_skipped [==[\[  PASSED  \] 0 tests\.
\[  SKIPPED \] [0-9]+ tests?, listed below:
(\[  SKIPPED \] [^
]*
)*$]==])
  string(JOIN ";" environment ${S_ENVIRONMENT})

  _dashcam_gtest_quote(exe "${S_EXECUTABLE}")
  _dashcam_gtest_quote(dir "${S_WORKING_DIR}")
  _dashcam_gtest_quote(env "${environment}")
  _dashcam_gtest_quote(skip "${all_skipped}")
  set(script "")
  foreach(suite IN LISTS suites)
    set(count ${count_${suite}})
    # A guard against a hung test, not a budget: each test may take up to two minutes (an
    # end-to-end test walking many screens took well over one with two tests a core running),
    # and no suite gets less than four.
    math(EXPR timeout "120 * ${count}")
    if(timeout LESS 240)
      set(timeout 240)
    endif()
    math(EXPR cost "${S_COST_PER_TEST} * ${count}")
    _dashcam_gtest_quote(name "${S_NAME}:${suite}")
    string(APPEND script
      "add_test(${name} ${exe} --gtest_filter=${suite}.*)\n"
      "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir} ENVIRONMENT ${env}\n"
      "  TIMEOUT ${timeout} COST ${cost} SKIP_REGULAR_EXPRESSION ${skip})\n")
    if(suite MATCHES "^DISABLED_" OR count EQUAL 0)
      string(APPEND script "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  file(WRITE "${S_CTEST_FILE}" "${script}")
endfunction()
