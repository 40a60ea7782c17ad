strovane_add_bench(VideoCommandsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoCommandsBench.cpp LIBS MIWidgets Vost Qt6::Widgets)
target_include_directories(VideoCommandsBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
