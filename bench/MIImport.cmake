# Files dragged over the timeline: the answer to a drag of a tree of 100,000 files none of
# which can be imported (the walk is bounded), and the full expansion the drop makes.
strovane_add_bench(MIImportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIImportBench.cpp LIBS MIModel)
