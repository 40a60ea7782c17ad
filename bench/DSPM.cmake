# The DSP modules at 48 kHz stereo; the noise reducer runs beside `sox noisered` on the
# same input (the sox command line is the peer, found at run time).
strovane_add_bench(DSPMBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DSPMBench.cpp LIBS DSPM)
