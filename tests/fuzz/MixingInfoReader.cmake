strovane_add_fuzzer(MixingInfoReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/MixingInfoReader.cpp LIBS Vost QUEX)
