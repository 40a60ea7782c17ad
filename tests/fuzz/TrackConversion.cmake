strovane_add_fuzzer(TrackConversion SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackConversion.cpp LIBS Vost)
