strovane_add_bench(MIModelBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIModelBench.cpp LIBS MIModel Vost QUEX)
