strovane_add_bench(PlaybackBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaybackBench.cpp LIBS Vost Effects)
target_include_directories(PlaybackBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
