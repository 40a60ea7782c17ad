strovane_add_bench(ArchiveBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveBench.cpp LIBS VostArchive)
