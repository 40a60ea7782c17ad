# Import: a sound file used in place (link, table entry and overview) and a movie's sound
# track converted into an internal file, each beside the FFmpeg libraries doing the same
# decoding work in this process.
strovane_add_bench(ImportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportBench.cpp LIBS Vost PkgConfig::SNDFILE)
