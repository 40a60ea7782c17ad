strovane_add_bench(MIMixerCommandsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIMixerCommandsBench.cpp LIBS MIModel Vost Effects)
target_include_directories(MIMixerCommandsBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
