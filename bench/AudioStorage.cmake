# A document of 10,000 audio clips saved and opened again, the waveform overview of a
# warm-cache chunk file beside a plain min/max loop over the same file, and the reference
# counting of random edit-list edits.
strovane_add_bench(AudioStorageBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioStorageBench.cpp LIBS Vost QUEX)
