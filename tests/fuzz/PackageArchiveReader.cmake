strovane_add_fuzzer(PackageArchiveReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageArchiveReader.cpp LIBS MIModel)
