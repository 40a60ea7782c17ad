strovane_add_fuzzer(AppleDoubleParser SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppleDoubleParser.cpp LIBS PlatformFiles)
