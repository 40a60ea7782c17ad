strovane_add_fuzzer(PackageBuildMarker SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageBuildMarker.cpp LIBS MIModel)
