# Settings given to every target once all folders have declared theirs, so that targets made
# with plain add_library/add_executable get them too:
#  - precompiled headers: the standard library, GoogleTest, Qt, FFmpeg, the archive and the
#    document model, each for the targets that link the library the header belongs to;
#  - in the fuzzing tree, the fuzzer's coverage counters on every library.
include_guard(GLOBAL)

# Every target declared in DIR and the folders below it.
function(strovane_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    strovane_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets TARGET links, directly or through the libraries it links.
function(strovane_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    # Names of targets imported in other folders (GTest::gtest) count without their links.
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l AND NOT l MATCHES "^\\$<|^-" AND NOT l IN_LIST seen)
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

set(STROVANE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <sstream> <string> <thread> <unordered_map> <utility> <vector>)
set(STROVANE_PCH_QT_WIDGETS
  <QApplication> <QLabel> <QObject> <QPainter> <QPointer> <QPushButton> <QString> <QTimer>
  <QVBoxLayout> <QWidget>)

function(strovane_precompile target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  # One file gains nothing from a header compiled for it alone.
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  strovane_link_closure(${target} closure)
  set(headers ${STROVANE_PCH_STD})
  if(GTest::gtest IN_LIST closure)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(Qt6::Widgets IN_LIST closure)
    list(APPEND headers ${STROVANE_PCH_QT_WIDGETS})
  endif()
  if(Qt6::Test IN_LIST closure)
    list(APPEND headers <QTest>)
  endif()
  if(PlatformFFmpeg IN_LIST closure AND NOT Vost IN_LIST closure AND NOT target STREQUAL "Vost")
    # The platform's movie and capture layers, which call FFmpeg themselves.
    list(APPEND headers ${PROJECT_SOURCE_DIR}/cmake/pch/FFmpeg.h)
  endif()
  # GCC loses a `#pragma once` header kept in a precompiled header when a source includes it
  # by another spelling of its path (ccache rewrites the paths under the checkout), and then
  # reads it twice; clang knows files by identity. The project's own headers are therefore
  # precompiled for clang only.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # A GCC precompiled header is a few hundred megabytes, and these headers are the same for
    # many targets, so targets whose header would be compiled the same way share one, made by
    # a small host target (a real target as the host would hold every sharer's compiles back
    # until it is linked). GCC takes a header compiled with other code-generation flags
    # (-fPIC/-fPIE, -pthread) or other definitions of macros the headers test as invalid:
    # the host has the sharers' kind and links the same outside libraries, which is where
    # those flags and definitions come from. QtTest defines QT_TESTCASE_BUILDDIR as each
    # target's own folder, and its headers test it, so a target linking QtTest keeps its own.
    if(NOT Qt6::Test IN_LIST closure)
      set(flags_from)
      foreach(l IN LISTS closure)
        if(TARGET ${l})
          get_target_property(imported ${l} IMPORTED)
          if(imported)
            list(APPEND flags_from ${l})
          endif()
        endif()
      endforeach()
      list(SORT flags_from)
      string(MD5 key "${type};${headers};${flags_from}")
      string(SUBSTRING ${key} 0 12 key)
      set(host StrovanePCH_${key})
      if(NOT TARGET ${host})
        if(type STREQUAL "EXECUTABLE")
          add_executable(${host} EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/StrovanePCHProgram.cpp)
        else()
          add_library(${host} STATIC EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/StrovanePCHLibrary.cpp)
        endif()
        target_link_libraries(${host} PRIVATE ${flags_from})
        set(host_headers ${headers})
        list(TRANSFORM host_headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
        list(TRANSFORM host_headers APPEND ">")
        target_precompile_headers(${host} PRIVATE ${host_headers})
      endif()
      target_precompile_headers(${target} REUSE_FROM ${host})
      return()
    endif()
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  if(VostArchive IN_LIST closure OR target STREQUAL "VostArchive")
    list(APPEND headers ${PROJECT_SOURCE_DIR}/Source/Vost/Archive/VostArchiveHandler.h)
  endif()
  if(Vost IN_LIST closure)
    list(APPEND headers ${PROJECT_SOURCE_DIR}/Source/Vost/TVostDoc.h)
  endif()
  if(MIModel IN_LIST closure)
    list(APPEND headers ${PROJECT_SOURCE_DIR}/Source/MI/Model/MIObject.h)
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${target} PRIVATE ${headers})
  # ccache keeps objects made with a precompiled header only when the header's time stamp
  # is left out of it (tools/build.sh sets ccache's sloppiness to match).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()

function(strovane_finish_targets)
  strovane_targets_below(${PROJECT_SOURCE_DIR} targets)
  if(STROVANE_PCH)
    # The one source of each shared precompiled header's host (strovane_precompile).
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/StrovanePCHProgram.cpp CONTENT "int main() { return 0; }\n")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/StrovanePCHLibrary.cpp CONTENT "int StrovanePCHLibrary() { return 0; }\n")
    foreach(t IN LISTS targets)
      get_target_property(skip ${t} STROVANE_NO_PCH)
      if(NOT skip)
        strovane_precompile(${t})
      endif()
    endforeach()
  endif()
  if(STROVANE_FUZZ)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
    endforeach()
  endif()
endfunction()
