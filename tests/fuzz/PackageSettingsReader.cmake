strovane_add_fuzzer(PackageSettingsReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageSettingsReader.cpp LIBS MIModel)
