strovane_add_fuzzer(WorkspaceTreeReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkspaceTreeReader.cpp LIBS Vost QUEX)
