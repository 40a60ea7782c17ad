# Export of a selection through an export layout (a visibility predicate over the tree)
# beside the export of the whole document over the same span, in the same run.
strovane_add_bench(SelectionExportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SelectionExportBench.cpp
  LIBS Vost QUEX PlatformMovie)
target_include_directories(SelectionExportBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
