strovane_add_fuzzer(RecordingToWave SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingToWave.cpp LIBS Vost)
