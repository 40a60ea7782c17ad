strovane_add_fuzzer(MovieFrameDecoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/MovieFrameDecoder.cpp LIBS PlatformMovie)
