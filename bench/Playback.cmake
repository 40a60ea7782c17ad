strovane_add_bench(PlaybackBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaybackBench.cpp LIBS Vost Effects)
target_include_directories(PlaybackBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# Not a Google Benchmark: a program that plays the large document on a private JACK server
# for minutes (--seconds for a shorter run) and prints the xruns and the callback's share.
add_executable(PlaybackJackRun ${CMAKE_CURRENT_LIST_DIR}/PlaybackJackRun.cpp
               ${PROJECT_SOURCE_DIR}/tests/Platform/Audio/JackTestServer.cpp)
target_include_directories(PlaybackJackRun PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(PlaybackJackRun PRIVATE Vost Effects PlatformAudio PkgConfig::JACK)
add_dependencies(benchmarks PlaybackJackRun)
