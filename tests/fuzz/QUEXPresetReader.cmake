strovane_add_fuzzer(QUEXPresetReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/QUEXPresetReader.cpp LIBS QUEX)
