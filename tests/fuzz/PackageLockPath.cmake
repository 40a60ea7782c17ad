strovane_add_fuzzer(PackageLockPath SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageLockPath.cpp LIBS MIModel)
