# The movie layer: random access and two-layer composing on DV 720×576, and DV export
# against the ffmpeg command line doing the same encode in the same run.
strovane_add_bench(MovieBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieBench.cpp LIBS PlatformMovie)
