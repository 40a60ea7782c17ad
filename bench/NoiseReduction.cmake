# The noise-reduction plug-in at 48 kHz stereo beside sox's noise reducer, driven in-process
# through libsox on the same input (benchmark-only peer).
pkg_check_modules(SOX REQUIRED IMPORTED_TARGET sox)
strovane_add_bench(NoiseReductionBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoiseReductionBench.cpp
  LIBS Effects PkgConfig::SOX)
