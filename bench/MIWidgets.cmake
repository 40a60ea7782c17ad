strovane_add_bench(MIWidgetsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIWidgetsBench.cpp LIBS MIWidgets Vost QUEX Qt6::Widgets)
