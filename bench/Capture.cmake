# Output to an external device: rendering a movie's pictures and sound into DV frames for the
# sink, beside the ffmpeg command line encoding the same pictures and silence to DV.
strovane_add_bench(CaptureBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CaptureBench.cpp LIBS PlatformCapture)
