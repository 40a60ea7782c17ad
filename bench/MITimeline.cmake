strovane_add_bench(MITimelineBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MITimelineBench.cpp LIBS MIWidgets Vost Qt6::Widgets)
