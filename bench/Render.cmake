strovane_add_bench(RenderBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderBench.cpp LIBS Vost Effects)
target_include_directories(RenderBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
