strovane_add_fuzzer(AliasRecordParser SOURCES ${CMAKE_CURRENT_LIST_DIR}/AliasRecordParser.cpp LIBS PlatformFiles)
