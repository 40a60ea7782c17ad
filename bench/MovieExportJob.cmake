# The export menu actions' work: a ten-track document rendered and written to a sound file,
# a document's movie export (DV pictures and the mixed sound in a movie file) beside FFmpeg's
# own decoder, encoder and muxer on the same picture and sound in the same process, and a
# selection's movie export beside the whole of a document holding the same clip alone.
strovane_add_bench(MovieExportJobBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieExportJobBench.cpp
  LIBS MIWidgets Vost PlatformMovie)
target_include_directories(MovieExportJobBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
