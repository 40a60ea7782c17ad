strovane_add_fuzzer(DvTakeRebuild SOURCES ${CMAKE_CURRENT_LIST_DIR}/DvTakeRebuild.cpp LIBS PlatformCapture)
