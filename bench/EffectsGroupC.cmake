# The modulation and two-pole filter effects at 48 kHz stereo, each beside its nearest peers
# on the same input in the same program: sox's effects through libsox, and LADSPA
# plug-ins (swh-plugins, tap-plugins, caps, ladspa-sdk) loaded with dlopen.
find_library(SOX_LIBRARY sox REQUIRED)
find_path(LADSPA_INCLUDE_DIR ladspa.h REQUIRED)
strovane_add_bench(EffectsGroupCBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsGroupCBench.cpp
  LIBS Effects ${SOX_LIBRARY} ${CMAKE_DL_LIBS})
target_include_directories(EffectsGroupCBench PRIVATE ${LADSPA_INCLUDE_DIR})
