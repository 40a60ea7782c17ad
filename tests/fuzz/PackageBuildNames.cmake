strovane_add_fuzzer(PackageBuildNames SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageBuildNames.cpp LIBS MIModel)
