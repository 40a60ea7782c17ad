strovane_add_fuzzer(EffectDescReader SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectDescReader.cpp LIBS Vost)
