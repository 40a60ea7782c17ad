# The DSP building blocks against their peers: FFTW for the real FFT, libsamplerate and
# libsoxr for resampling. The peers are linked here only, never into the product.
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
strovane_add_bench(DSPBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DSPBench.cpp
  LIBS DSP PkgConfig::FFTW3F PkgConfig::SAMPLERATE PkgConfig::SOXR)
