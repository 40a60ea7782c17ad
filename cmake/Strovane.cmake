# Build options and the small helpers every folder uses.
include_guard(GLOBAL)

option(STROVANE_TESTS "Build the GoogleTest suites" ON)
option(STROVANE_BENCH "Build the benchmarks" ON)
option(STROVANE_FUZZ "Also build the libFuzzer targets on the libraries of this tree (clang)" OFF)
option(STROVANE_PCH "Precompile the headers most files include" ON)
# Each target compiles its sources sixteen to a translation unit: the precompiled header is
# loaded, and the inline code of Qt, gtest and the standard library optimised, once per
# sixteen files rather than once per file. Sixteen took 14% less processor time than eight
# over the model and effects suites; larger batches saved little more and lengthen the
# rebuild after an edit. File-local names must differ among all the files of a target, so
# that every batching builds (a whole target as one unit, batch size 0, too).
option(STROVANE_UNITY "Compile each target's sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${STROVANE_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Source files per unity translation unit (0: the whole target)")
set(STROVANE_SANITIZE "" CACHE STRING "Comma-separated sanitizers, e.g. address,undefined or thread")

# Exact float behaviour: later DSP depends on it, so no contraction and never fast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(STROVANE_SANITIZE)
  add_compile_options(-fsanitize=${STROVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${STROVANE_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND STROVANE_SANITIZE MATCHES "undefined")
    # Clang's undefined-behaviour set adds a check of calls through a function pointer of
    # another type, which gcc's set does not have; the project keeps the same checks under
    # either compiler.
    add_compile_options(-fno-sanitize=function)
  endif()
  if(STROVANE_SANITIZE MATCHES "address")
    # The instrumented globals (and the fuzzer's coverage tables) hold half a million
    # pointers per executable, which a position-independent executable relocates at every
    # start: thousands of pages written before main, in each of the thousands of test
    # processes. Linked at a fixed address, the linker has done it once.
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
  endif()
endif()
if(STROVANE_FUZZ)
  # The fuzzers link the libraries of the sanitizer tree they are built in, so that the
  # engine is compiled once for the tests and the fuzzers: clang, AddressSanitizer and
  # UndefinedBehaviorSanitizer (the first undefined behaviour stops a fuzzer, like the first
  # memory error). The libraries carry the fuzzer's coverage counters (see
  # strovane_add_library); the test executables run without libFuzzer.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "STROVANE_FUZZ needs clang (CXX=clang++)")
  endif()
  if(NOT STROVANE_SANITIZE MATCHES "address")
    message(FATAL_ERROR "STROVANE_FUZZ needs STROVANE_SANITIZE=address,undefined")
  endif()
endif()

# The faster linker, where the system has it.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld STROVANE_HAVE_LLD)
if(STROVANE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# A program needs only the shared libraries it calls: each one more is loaded and relocated at
# every start, and scanned by the leak checker at every exit, in each of the thousands of
# test processes.
add_link_options(-Wl,--as-needed)

# The release tree's full debug information stays beside each object (split DWARF), so that
# the ninety executables linking the same libraries do not each carry a copy: they link
# faster and the tree takes half the disk. gdb reads it from the objects; lld gives each
# executable an index of the names in place of the compiler's, which was most of its size.
#
# gcc's tracking of where each variable lives at each instruction, assignment by assignment,
# took a seventh of the release tree's compile time. Without it gdb still knows every type,
# function, line and variable, and finds a variable's value less often in optimised code.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-gsplit-dwarf)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-var-tracking-assignments)
  endif()
  if(STROVANE_HAVE_LLD)
    add_link_options(-Wl,--gdb-index)
  endif()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(AVC1394 REQUIRED IMPORTED_TARGET libavc1394 libraw1394)
pkg_check_modules(IEC61883 REQUIRED IMPORTED_TARGET libiec61883)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)

# strovane_add_library(NAME [DIRS dir...] [LIBS lib...] [QT])
# One library target from every .cpp of the calling folder (and of the extra DIRS).
# Includes are rooted at the project's top folder: #include "Zz/ZzArray.h".
function(strovane_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB more CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads ${ARG_LIBS})
endfunction()

# strovane_add_test_suite(NAME LIBS lib...)
# One GoogleTest executable from every .cpp of the calling folder, registered with CTest.
# A test GoogleTest skips, or that does not run at all, fails (cmake/StrovaneStrictTests.cmake).
# Each test is labelled with its suite, and with the labels of strovane_test_labels().
# The ThreadSanitizer tree builds a suite only for its tests labelled `threads`.
function(strovane_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(STROVANE_SANITIZE MATCHES "thread")
    add_executable(${name} EXCLUDE_FROM_ALL ${sources})
  else()
    add_executable(${name} ${sources})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} QtThreadsEnd
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    STROVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    STROVANE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${name})
  # Runs after discovery (POST_BUILD steps keep their order): a skipped test fails CTest.
  get_property(counter TARGET ${name} PROPERTY CTEST_DISCOVERED_TEST_COUNTER)
  set(labels "$<TARGET_PROPERTY:${name},STROVANE_TEST_LABELS>")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "CTEST_FILE=${CMAKE_CURRENT_BINARY_DIR}/${name}[${counter}]_tests.cmake"
            -D "SUITE=${name}" -D "LABELS=$<JOIN:${labels},|>"
            -P ${PROJECT_SOURCE_DIR}/cmake/StrovaneStrictTests.cmake
    VERBATIM)
endfunction()

# strovane_test_labels(SUITE LABEL PATTERN...)
# Gives LABEL to the tests of SUITE whose names match one of the GoogleTest patterns
# (`*` any text, `?` one character; "FooTest.*" is every test of FooTest, "*" the suite).
# The labels the build knows:
#   threads  the test starts a thread, or meets one a library starts (JACK, Qt's pools):
#            it runs under ThreadSanitizer too. A test that starts a thread without it
#            fails the release run (tools/check-thread-labels.sh).
#   waits    the test spends its time waiting (a JACK server, a child process, a timer):
#            it runs beside the busy tests rather than taking one of their cores.
function(strovane_test_labels suite label)
  if(NOT TARGET ${suite})
    return()
  endif()
  if(NOT label MATCHES "^(threads|waits)$")
    message(FATAL_ERROR "strovane_test_labels: unknown label ${label}")
  endif()
  foreach(pattern IN LISTS ARGN)
    set_property(TARGET ${suite} APPEND PROPERTY STROVANE_TEST_LABELS "${label}=${pattern}")
  endforeach()
  if(label STREQUAL "threads" AND STROVANE_SANITIZE MATCHES "thread")
    add_dependencies(threaded-tests ${suite})
  endif()
endfunction()

# strovane_add_bench(NAME SOURCES src... LIBS lib...)
function(strovane_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_dependencies(benchmarks ${name})
endfunction()

# strovane_add_fuzzer(NAME SOURCES src... LIBS lib...)
# The seed corpus lives in tests/fuzz/corpus/NAME/.
function(strovane_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()
