# Run with `cmake -D CTEST_FILE=... -P` after gtest_discover_tests has written a suite's CTest
# file. GoogleTest reports a test as skipped when it calls GTEST_SKIP and also when its
# suite's SetUpTestSuite failed; CTest would count such a test as not run and still pass.
# Here a skipped test fails, as does a test whose filter runs nothing, and a disabled test
# runs like any other, so every test listed by the binary has to run and pass.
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
file(WRITE "${CTEST_FILE}" "${script}")
