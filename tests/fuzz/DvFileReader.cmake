strovane_add_fuzzer(DvFileReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/DvFileReader.cpp LIBS PlatformCapture)
