strovane_add_bench(DocumentWindowBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentWindowBench.cpp LIBS MIWidgets Vost QUEX Qt6::Widgets)
