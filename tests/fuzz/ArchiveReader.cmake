strovane_add_fuzzer(ArchiveReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveReader.cpp LIBS VostArchive)
