strovane_add_fuzzer(DocumentReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentReader.cpp LIBS Vost QUEX)
