strovane_add_bench(RecordingBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingBench.cpp LIBS Vost)
target_include_directories(RecordingBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
