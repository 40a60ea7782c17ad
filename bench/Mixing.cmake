strovane_add_bench(MixingBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MixingBench.cpp LIBS Vost QUEX)
target_include_directories(MixingBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
