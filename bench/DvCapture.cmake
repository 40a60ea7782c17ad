# DV capture from the replay source: every frame muxed into a take and decoded for the preview.
strovane_add_bench(DvCaptureBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DvCaptureBench.cpp
                   ${PROJECT_SOURCE_DIR}/tests/Platform/Capture/DvFixture.cpp LIBS PlatformCapture)
