strovane_add_bench(ShellStartupBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellStartupBench.cpp LIBS AppShell)
