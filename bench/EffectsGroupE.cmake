# Built-in effects III at 48 kHz stereo, beside their nearest peers in the same program:
# LADSPA plug-ins (swh, tap, caps) loaded with dlopen, sox's reverb through libsox and
# rubberband's formant-preserving pitch shift. The peers are linked here only.
pkg_check_modules(SOX REQUIRED IMPORTED_TARGET sox)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
strovane_add_bench(EffectsGroupEBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsGroupEBench.cpp
  LIBS Effects QUEX PkgConfig::SOX PkgConfig::RUBBERBAND ${CMAKE_DL_LIBS})
