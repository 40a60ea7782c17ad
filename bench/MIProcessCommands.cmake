strovane_add_bench(MIProcessCommandsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIProcessCommandsBench.cpp LIBS MIModel Vost Effects OfflineProcessing)
target_include_directories(MIProcessCommandsBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
