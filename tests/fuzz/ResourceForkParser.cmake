strovane_add_fuzzer(ResourceForkParser SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResourceForkParser.cpp LIBS PlatformFiles)
