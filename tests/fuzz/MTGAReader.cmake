strovane_add_fuzzer(MTGAReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/MTGAReader.cpp LIBS Vost)
