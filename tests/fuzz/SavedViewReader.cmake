strovane_add_fuzzer(SavedViewReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/SavedViewReader.cpp LIBS MIModel)
