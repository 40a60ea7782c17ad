strovane_add_bench(MIDocumentBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIDocumentBench.cpp LIBS MIWidgets Vost QUEX)
