# Two-layer transitions (a cross-fade and a wipe) at 720×576 and 1920×1080 as a real-time
# factor, beside libavfilter's xfade filter decoding and joining the same two sources in
# the same process.
pkg_check_modules(AVFILTER REQUIRED IMPORTED_TARGET libavfilter)
strovane_add_bench(TransitionsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransitionsBench.cpp
  LIBS PlatformMovie PkgConfig::AVFILTER PkgConfig::FFMPEG)
