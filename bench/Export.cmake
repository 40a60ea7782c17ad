# Export to sound files: sixteen stereo tracks under four Echo processors written as one
# 24-bit WAVE at another rate, beside the sox command line mixing the same files.
strovane_add_bench(ExportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportBench.cpp LIBS Vost Effects)
target_include_directories(ExportBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
