strovane_add_fuzzer(MovieFileReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieFileReader.cpp LIBS PlatformMovie)
