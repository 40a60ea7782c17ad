strovane_add_fuzzer(RTFReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/RTFReader.cpp LIBS Vost)
