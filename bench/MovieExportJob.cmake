# The export menu actions' work: a ten-track document rendered and written to a sound file,
# and a document's movie export (DV pictures and the mixed sound in a movie file) beside the
# ffmpeg command line encoding the same picture and sound.
strovane_add_bench(MovieExportJobBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieExportJobBench.cpp
  LIBS MIWidgets Vost PlatformMovie)
target_include_directories(MovieExportJobBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
