# The first eight built-in effects at 48 kHz stereo in 512-frame blocks, each beside its
# nearest peer on the same input in the same process: sox effects through libsox, and
# LADSPA plug-ins loaded with dlopen.
find_library(STROVANE_SOX_LIBRARY sox)
find_path(STROVANE_SOX_INCLUDE sox.h)
find_path(STROVANE_LADSPA_INCLUDE ladspa.h)
strovane_add_bench(EffectsGroupABench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsGroupABench.cpp
  LIBS Effects QUEX ${CMAKE_DL_LIBS})
if(STROVANE_SOX_LIBRARY AND STROVANE_SOX_INCLUDE)
  target_link_libraries(EffectsGroupABench PRIVATE ${STROVANE_SOX_LIBRARY})
  target_compile_definitions(EffectsGroupABench PRIVATE STROVANE_HAVE_LIBSOX=1)
endif()
if(STROVANE_LADSPA_INCLUDE)
  target_compile_definitions(EffectsGroupABench PRIVATE STROVANE_HAVE_LADSPA=1)
endif()
