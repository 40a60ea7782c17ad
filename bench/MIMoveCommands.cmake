# The edit commands of the interface model: moves in a flat document of ten thousand
# objects, the transition pass with nothing and with a hundred transitions to mirror, and
# the interface's share of an import beside the engine's import of the same file.
strovane_add_bench(MIMoveCommandsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MIMoveCommandsBench.cpp LIBS MIModel Vost QUEX)
