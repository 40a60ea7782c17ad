# Export to a camera: the pacing of the frames the "DV File" output sends while the fake deck
# records, and the output's work per frame (picture, sound, DV encoding, file sink) unpaced.
strovane_add_bench(CameraExportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CameraExportBench.cpp
  LIBS MIModel PlatformCapture)
