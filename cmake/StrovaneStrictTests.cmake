# Run with `cmake -D CTEST_FILE=... -P` after gtest_discover_tests has written a suite's CTest
# file. GoogleTest reports a test as skipped when it calls GTEST_SKIP and also when its
# suite's SetUpTestSuite failed; CTest would count such a test as not run and still pass.
# Here a skipped test fails, as does a test whose filter runs nothing, and a disabled test
# runs like any other, so every test listed by the binary has to run and pass.
# With -D SUITE=name -D LABELS="label=pattern|...", the tests whose names match a pattern
# (GoogleTest's `*` and `?`) get that label beside their suite's (strovane_test_labels).
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${CTEST_FILE}")
  message(FATAL_ERROR "no CTest file at ${CTEST_FILE}")
endif()
file(READ "${CTEST_FILE}" script)

string(FIND "${script}" "add_test(" first_test)
if(first_test EQUAL -1)
  message(FATAL_ERROR "${CTEST_FILE}: the test binary lists no tests")
endif()

set(skip_property [=[SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==]]=])
set(fail_property [=[FAIL_REGULAR_EXPRESSION [=====[\[  SKIPPED \];\[==========\] 0 tests from]=====]]=])
string(FIND "${script}" "${skip_property}" first_skip)
if(first_skip EQUAL -1)
  message(FATAL_ERROR "${CTEST_FILE}: no skip pattern where one was expected; "
                      "the layout written by gtest_discover_tests has changed")
endif()
string(REPLACE "${skip_property}" "${fail_property}" script "${script}")
string(REPLACE "PROPERTIES DISABLED TRUE" "PROPERTIES DISABLED FALSE" script "${script}")
if(script MATCHES "SKIP_REGULAR_EXPRESSION")
  message(FATAL_ERROR "${CTEST_FILE}: a skip pattern is left after rewriting")
endif()

# Labels: a pattern that names no test is a mistake (a renamed test), never passed over.
string(REGEX MATCHALL "add_test\\( *\\[=*\\[[^]]+\\]=*\\]" added "${script}")
set(names)
foreach(entry IN LISTS added)
  string(REGEX REPLACE "^add_test\\( *\\[=*\\[([^]]+)\\]=*\\]$" "\\1" name "${entry}")
  list(APPEND names "${name}")
endforeach()
string(REPLACE "|" ";" label_entries "${LABELS}")
set(labelled)
foreach(entry IN LISTS label_entries)
  if(NOT entry MATCHES "^([a-z]+)=(.+)$")
    message(FATAL_ERROR "${CTEST_FILE}: bad label entry '${entry}'")
  endif()
  set(label ${CMAKE_MATCH_1})
  set(pattern ${CMAKE_MATCH_2})
  string(REGEX REPLACE "([][.+^$()\\{}|])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  set(matched FALSE)
  foreach(name IN LISTS names)
    # A parameterised test's name ends with its parameter: "Case.Test/0  # GetParam() = 3".
    string(REGEX REPLACE "  # .*$" "" bare "${name}")
    if(bare MATCHES "^${regex}$")
      set(matched TRUE)
      string(MAKE_C_IDENTIFIER "${name}" key)
      if(NOT DEFINED labels_${key})
        list(APPEND labelled "${name}")
        set(labels_${key} "${SUITE}")
      endif()
      if(NOT ";${labels_${key}};" MATCHES ";${label};")
        string(APPEND labels_${key} ";${label}")
      endif()
    endif()
  endforeach()
  if(NOT matched)
    message(FATAL_ERROR "${SUITE}: no test matches the ${label} pattern '${pattern}'")
  endif()
endforeach()
foreach(name IN LISTS labelled)
  string(MAKE_C_IDENTIFIER "${name}" key)
  string(APPEND script "set_tests_properties([==========[${name}]==========] PROPERTIES LABELS \"${labels_${key}}\")\n")
endforeach()

file(WRITE "${CTEST_FILE}" "${script}")
