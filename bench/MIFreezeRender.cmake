strovane_add_bench(MIFreezeRenderBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIFreezeRenderBench.cpp LIBS MIModel Vost Effects OfflineProcessing)
target_include_directories(MIFreezeRenderBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
