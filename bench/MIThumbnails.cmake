strovane_add_bench(MIThumbnailsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIThumbnailsBench.cpp LIBS MIWidgets Vost Qt6::Widgets)
