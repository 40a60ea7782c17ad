strovane_add_bench(MIEditCommandsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIEditCommandsBench.cpp LIBS MIModel Vost Effects)
target_include_directories(MIEditCommandsBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
