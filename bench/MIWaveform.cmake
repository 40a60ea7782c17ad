strovane_add_bench(MIWaveformBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIWaveformBench.cpp LIBS MIWidgets Vost Qt6::Widgets)
