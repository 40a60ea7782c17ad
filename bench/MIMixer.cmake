strovane_add_bench(MIMixerBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIMixerBench.cpp LIBS MIWidgets Vost QUEX Qt6::Widgets)
