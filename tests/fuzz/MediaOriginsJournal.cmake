strovane_add_fuzzer(MediaOriginsJournal SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaOriginsJournal.cpp LIBS Vost)
