strovane_add_bench(MIOverviewBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIOverviewBench.cpp LIBS MIWidgets Vost Qt6::Widgets)
