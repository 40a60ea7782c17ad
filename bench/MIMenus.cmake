# The menus: one validation pass over every item of the application's menus, and the same
# decisions over a selection in the model; the importable file lists built at start-up;
# stacking a thousand selected objects.
strovane_add_bench(MIMenusBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIMenusBench.cpp LIBS MIWidgets Vost QUEX Qt6::Widgets)
