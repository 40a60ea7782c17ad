strovane_add_fuzzer(SoundFileReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundFileReader.cpp LIBS Vost)
