strovane_add_bench(MIPeripheryBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIPeripheryBench.cpp LIBS MIWidgets Vost QUEX Qt6::Widgets)
