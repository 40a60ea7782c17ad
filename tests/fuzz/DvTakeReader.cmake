strovane_add_fuzzer(DvTakeReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/DvTakeReader.cpp LIBS PlatformCapture)
