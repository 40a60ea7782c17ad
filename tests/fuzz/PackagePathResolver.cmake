strovane_add_fuzzer(PackagePathResolver SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackagePathResolver.cpp LIBS VostArchive)
