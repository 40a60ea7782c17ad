# The rebuild of a killed take and the look at a movie file's atoms that every open makes.
strovane_add_bench(DvTakeRebuildBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DvTakeRebuildBench.cpp
                   ${PROJECT_SOURCE_DIR}/tests/Platform/Capture/DvFixture.cpp LIBS PlatformCapture)
