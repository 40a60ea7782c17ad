strovane_add_bench(MIPalettesBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIPalettesBench.cpp LIBS MIWidgets Vost QUEX Qt6::Widgets)
