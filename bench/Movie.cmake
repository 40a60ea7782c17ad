# The movie layer: random access, two-layer cross-fades at 720×576 (DV) and 1920×1080, and
# DV export of one source and of a cross-fade beside libavcodec doing the same work in the
# same process.
strovane_add_bench(MovieBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieBench.cpp LIBS PlatformMovie)
