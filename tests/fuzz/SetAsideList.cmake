strovane_add_fuzzer(SetAsideList SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetAsideList.cpp LIBS Vost)
