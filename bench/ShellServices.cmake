# The shell's services: the main-thread bridge's hand-over and drain (against a queued Qt
# call), a report of the progress window, and restoring and saving the preferences through
# their settings file.
strovane_add_bench(ShellServicesBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellServicesBench.cpp
  LIBS MIWidgets Qt6::Widgets)
target_include_directories(ShellServicesBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
