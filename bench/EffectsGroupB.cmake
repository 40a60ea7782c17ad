# Built-in delays, chorus, exciter and spectral comb at 48 kHz stereo in 512-frame blocks,
# each beside the nearest LADSPA plug-in (loaded with dlopen) and/or the sox effect run
# in-process through libsox, on the same input.
find_library(STROVANE_LIBSOX sox)
if(STROVANE_LIBSOX)
  strovane_add_bench(EffectsGroupBBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsGroupBBench.cpp
                     LIBS Effects ${STROVANE_LIBSOX} ${CMAKE_DL_LIBS})
else()
  message(WARNING "libsox not found: EffectsGroupBBench is not built (tools/install-deps.sh)")
endif()
