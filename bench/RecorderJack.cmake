# Not a Google Benchmark: a program that records 16 inputs of a private JACK server through
# the recorder (--seconds 600 for the ten-minute run) and prints xruns, ring fill and the
# recorder's share of a core.
add_executable(RecorderJackRun ${CMAKE_CURRENT_LIST_DIR}/RecorderJackRun.cpp
               ${PROJECT_SOURCE_DIR}/tests/Platform/Audio/JackTestServer.cpp)
target_include_directories(RecorderJackRun PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(RecorderJackRun PRIVATE MIModel PlatformAudio PkgConfig::JACK)
add_dependencies(benchmarks RecorderJackRun)
