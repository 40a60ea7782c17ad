# The delay and dynamics effects at 48 kHz stereo in 512-frame blocks, beside their nearest
# peers in the same program: libsox effects driven in-process and LADSPA plug-ins from
# swh-plugins, tap-plugins and caps loaded through dlopen. The peers are benchmark-only.
pkg_check_modules(SOX REQUIRED IMPORTED_TARGET sox)
find_path(LADSPA_INCLUDE_DIR ladspa.h REQUIRED)
strovane_add_bench(EffectsGroupDBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsGroupDBench.cpp
  LIBS Effects PkgConfig::SOX ${CMAKE_DL_LIBS})
target_include_directories(EffectsGroupDBench PRIVATE ${LADSPA_INCLUDE_DIR})
