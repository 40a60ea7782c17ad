strovane_add_bench(TreeBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TreeBench.cpp LIBS Vost QUEX)
