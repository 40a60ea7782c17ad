# Video objects and the working movie: one clip edit in a 500-clip document, opening such a
# document, the synchronisation tick, and DV export of a two-layer cross-fade against the
# ffmpeg command line blending and encoding the same two sources in the same run.
strovane_add_bench(VideoObjectsBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoObjectsBench.cpp
          ${PROJECT_SOURCE_DIR}/tests/VostVideo/VostVideoTestSupport.cpp
          ${PROJECT_SOURCE_DIR}/tests/Platform/Movie/MovieTestSupport.cpp
  LIBS Vost QUEX PlatformMovie)
target_include_directories(VideoObjectsBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
