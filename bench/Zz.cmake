strovane_add_bench(ZzBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZzBench.cpp LIBS Zz)
