# Built-in delays, chorus, exciter, spectral comb and the test noise gate at 48 kHz stereo
# in 512-frame blocks, each beside its nearest peer on the same input: LADSPA plug-ins
# (loaded with dlopen), sox effects run in-process through libsox, and FFTW. The peers are
# linked here only, never into the product.
pkg_check_modules(SOX REQUIRED IMPORTED_TARGET sox)
strovane_add_bench(EffectsGroupBBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectsGroupBBench.cpp
                   LIBS Effects PkgConfig::SOX PkgConfig::FFTW3F ${CMAKE_DL_LIBS})
