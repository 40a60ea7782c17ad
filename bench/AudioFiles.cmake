# Internal audio files against plain read/write loops over the same bytes, and reading a
# 16-bit WAVE in place against the sox command line converting it to float (its start-up
# subtracted through a run on a tiny file).
strovane_add_bench(AudioFilesBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioFilesBench.cpp LIBS Vost)
