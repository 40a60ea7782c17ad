# The offline processors against their peers, run in-process on the same frames: SoX's
# library (gain, reverse, gain -n, tempo), libsamplerate and libsoxr for resampling, and
# librubberband for time stretching. The peers are linked here only.
pkg_check_modules(SOX REQUIRED IMPORTED_TARGET sox)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
strovane_add_bench(OfflineProcessingBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OfflineProcessingBench.cpp
  LIBS OfflineProcessing PkgConfig::SOX PkgConfig::RUBBERBAND PkgConfig::SAMPLERATE PkgConfig::SOXR)
