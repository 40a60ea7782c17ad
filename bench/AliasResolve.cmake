strovane_add_bench(AliasResolveBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/AliasResolveBench.cpp LIBS PlatformUtilities)
