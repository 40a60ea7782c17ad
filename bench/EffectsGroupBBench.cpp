// Speed of built-in effects at 48 kHz stereo, processed in 512-frame blocks as an audio
// processor runs them. Counters: "ns_per_frame" (per stereo frame), "realtime_x" (seconds
// of audio one core processes per second) and, per peer run on the same input in the same
// program, "<peer>_ns_per_frame" and "ratio_vs_<peer>" (ours / peer; below 1 is faster).
// Peers: LADSPA plug-ins (swh-plugins, tap-plugins) through their C interface, and sox
// effects through libsox. A missing peer is reported as an error.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fftw3.h>
#include <sox.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Effects/DoubleChorus.h"
#include "Effects/DubDelay.h"
#include "Effects/Dummy.h"
#include "Effects/Echo.h"
#include "Effects/EchoTranz.h"
#include "Effects/Exciter.h"
#include "Effects/Morvel.h"
#include "bench/BenchPeers.h"
#include "bench/EffectBenchSupport.h"
#include "bench/LadspaPeer.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr long kBlock = 512;
constexpr long kFrames = 65536;
constexpr int kPeerRuns = 4;

// A tone with a noise floor, interleaved stereo.
const std::vector<float>& Input() {
  static const std::vector<float> x =
      effect_bench::ToneOverNoise(kFrames, kRate, 440.0, 0.8f, 0.05f, 1);
  return x;
}

std::vector<float> Channel(int c) { return effect_bench::ChannelOf(Input(), c); }

template <typename F>
double NanosecondsPerFrame(F&& pass, int runs) {
  pass();
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < runs; ++r) {
    pass();
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / (runs * double(kFrames));
}

// Runs the effect over the input per benchmark iteration and sets our counters; adjust
// changes settings after the preset.
template <typename Adjust = void (*)(VQUEXPlugin&)>
double RunOurs(benchmark::State& state, const VQUEXPluginClass& pluginClass, long preset,
               Adjust adjust = [](VQUEXPlugin&) {}) {
  auto plugin = effect_bench::MakeEffect(pluginClass, kRate, kBlock, preset);
  adjust(*plugin);
  return bench_peers::TimeStereoBlocks(state, Input(), kBlock, kRate,
                                       [&](const float* in, float* out, long n) {
                                         plugin->fInBufferPtr[0] = const_cast<float*>(in);
                                         plugin->fOutBufferPtr[0] = out;
                                         plugin->ProcessFramesOverwrite(n);
                                       });
}

struct Control {
  const char* name;
  float value;
};

// A LADSPA plug-in processing the stereo input: one instance with two audio inputs, or two
// mono instances (one per channel) for equal work.
class LadspaPlanarPeer {
 public:
  LadspaPlanarPeer(const char* file, const char* label, std::vector<Control> controls) {
    const std::string path = LadspaPeer::Library(file);
    const LadspaLookup found = LadspaFind(path, label);
    fLibrary = found.library;
    if (fLibrary == nullptr) {
      fError = "LADSPA plug-in missing: " + path;
      return;
    }
    fDescriptor = found.descriptor;
    if (fDescriptor == nullptr) {
      fError = std::string("LADSPA label missing: ") + label;
      return;
    }
    fControls.resize(fDescriptor->PortCount, 0.0f);
    for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
      fControls[p] = DefaultOf(p);
      for (const Control& c : controls) {
        if (std::string(fDescriptor->PortNames[p]) == c.name) {
          fControls[p] = c.value;
        }
      }
      const LADSPA_PortDescriptor d = fDescriptor->PortDescriptors[p];
      if (LADSPA_IS_PORT_AUDIO(d)) {
        (LADSPA_IS_PORT_INPUT(d) ? fAudioIns : fAudioOuts).push_back(p);
      }
    }
    const int instances = fAudioIns.size() >= 2 ? 1 : 2;
    for (int i = 0; i < instances; ++i) {
      fHandles.push_back(fDescriptor->instantiate(fDescriptor, static_cast<unsigned long>(kRate)));
    }
    fIn[0] = Channel(0);
    fIn[1] = Channel(1);
    fOut[0].resize(kFrames);
    fOut[1].resize(kFrames);
    for (LADSPA_Handle h : fHandles) {
      for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
        if (LADSPA_IS_PORT_CONTROL(fDescriptor->PortDescriptors[p])) {
          fDescriptor->connect_port(h, p, &fControls[p]);
        }
      }
      if (fDescriptor->activate != nullptr) {
        fDescriptor->activate(h);
      }
    }
  }

  ~LadspaPlanarPeer() {
    for (LADSPA_Handle h : fHandles) {
      if (fDescriptor->deactivate != nullptr) {
        fDescriptor->deactivate(h);
      }
      fDescriptor->cleanup(h);
    }
    if (fLibrary != nullptr) {
      dlclose(fLibrary);
    }
  }

  const std::string& Error() const { return fError; }

  void Pass() {
    for (long at = 0; at < kFrames; at += kBlock) {
      const unsigned long n = static_cast<unsigned long>(std::min(kBlock, kFrames - at));
      for (size_t h = 0; h < fHandles.size(); ++h) {
        for (size_t k = 0; k < fAudioIns.size(); ++k) {
          fDescriptor->connect_port(fHandles[h], fAudioIns[k], fIn[(h + k) % 2].data() + at);
        }
        for (size_t k = 0; k < fAudioOuts.size(); ++k) {
          fDescriptor->connect_port(fHandles[h], fAudioOuts[k], fOut[(h + k) % 2].data() + at);
        }
        fDescriptor->run(fHandles[h], n);
      }
    }
    benchmark::DoNotOptimize(fOut[0].data());
  }

 private:
  float DefaultOf(unsigned long p) const {
    const LADSPA_PortRangeHint& r = fDescriptor->PortRangeHints[p];
    const float lo = r.LowerBound, hi = r.UpperBound;
    switch (r.HintDescriptor & LADSPA_HINT_DEFAULT_MASK) {
      case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
      case LADSPA_HINT_DEFAULT_LOW: return 0.75f * lo + 0.25f * hi;
      case LADSPA_HINT_DEFAULT_MIDDLE: return 0.5f * (lo + hi);
      case LADSPA_HINT_DEFAULT_HIGH: return 0.25f * lo + 0.75f * hi;
      case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
      case LADSPA_HINT_DEFAULT_1: return 1.0f;
      case LADSPA_HINT_DEFAULT_100: return 100.0f;
      case LADSPA_HINT_DEFAULT_440: return 440.0f;
      default: return LADSPA_IS_HINT_BOUNDED_BELOW(r.HintDescriptor) ? lo : 0.0f;
    }
  }

  void* fLibrary = nullptr;
  const LADSPA_Descriptor* fDescriptor = nullptr;
  std::string fError;
  std::vector<float> fControls;
  std::vector<unsigned long> fAudioIns, fAudioOuts;
  std::vector<LADSPA_Handle> fHandles;
  std::vector<float> fIn[2], fOut[2];
};

// libsox is initialised once per program.
bool SoxReady() {
  static const bool ready = sox_init() == SOX_SUCCESS;
  return ready;
}

// A sox effect run in-process, one mono instance per channel on 32-bit samples (sox's own
// sample type, converted once beforehand).
class SoxPeer {
 public:
  SoxPeer(const char* name, std::vector<std::string> args) {
    const sox_effect_handler_t* handler = SoxReady() ? sox_find_effect(name) : nullptr;
    if (handler == nullptr) {
      fError = std::string("sox effect missing: ") + name;
      return;
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
      argv.push_back(a.data());
    }
    for (int c = 0; c < 2; ++c) {
      sox_effect_t* e = sox_create_effect(handler);
      e->flows = 1;
      sox_signalinfo_t signal{kRate, 1, 32, 0, nullptr};
      e->in_signal = signal;
      e->out_signal = signal;
      if (sox_effect_options(e, static_cast<int>(argv.size()), argv.data()) != SOX_SUCCESS ||
          e->handler.start(e) != SOX_SUCCESS) {
        fError = std::string("sox effect did not start: ") + name;
      }
      fEffects[c] = e;
      fIn[c].resize(kFrames);
      fOut[c].resize(kFrames);
      const std::vector<float> x = Channel(c);
      for (long i = 0; i < kFrames; ++i) {
        fIn[c][i] = static_cast<sox_sample_t>(std::lrint(x[i] * 2147483647.0));
      }
    }
  }

  // sox_delete_effect stops, kills and frees each flow.
  ~SoxPeer() {
    for (sox_effect_t* e : fEffects) {
      if (e != nullptr) {
        sox_delete_effect(e);
      }
    }
  }

  const std::string& Error() const { return fError; }

  void Pass() {
    for (int c = 0; c < 2; ++c) {
      for (long at = 0; at < kFrames; at += kBlock) {
        size_t isamp = static_cast<size_t>(std::min(kBlock, kFrames - at));
        size_t osamp = isamp;
        fEffects[c]->handler.flow(fEffects[c], fIn[c].data() + at, fOut[c].data() + at, &isamp, &osamp);
      }
    }
    benchmark::DoNotOptimize(fOut[0].data());
  }

 private:
  sox_effect_t* fEffects[2] = {nullptr, nullptr};
  std::string fError;
  std::vector<sox_sample_t> fIn[2], fOut[2];
};

template <class Peer>
bool ComparePeer(benchmark::State& state, double ours, const char* counter, Peer& peer) {
  if (!peer.Error().empty()) {
    state.SkipWithError(peer.Error().c_str());
    return false;
  }
  const double ns = NanosecondsPerFrame([&] { peer.Pass(); }, kPeerRuns);
  state.counters[std::string(counter) + "_ns_per_frame"] = ns;
  state.counters["ratio_vs_" + std::string(counter)] = ours / ns;
  return true;
}

// "120 BPM 2": 375 ms, 50 % feedback, 50 % mix. Peers: the same echo in tap_echo (both
// sides 375 ms, 50 % feedback) and sox's single echo (375 ms, decay 0.5).
void BM_Echo(benchmark::State& state) {
  static const EchoPluginClass pluginClass;
  const double ours = RunOurs(state, pluginClass, 1);
  LadspaPlanarPeer tap("tap_echo.so", "tap_stereo_echo",
                       {{"L Delay [ms]", 375},
                        {"R/Haas Delay [ms]", 375},
                        {"L Feedback [%]", 50},
                        {"R/Haas Feedback [%]", 50},
                        {"L Echo Level [dB]", -6},
                        {"R Echo Level [dB]", -6},
                        {"Dry Level [dB]", -6}});
  SoxPeer sox("echo", {"0.5", "0.5", "375", "0.5"});
  ComparePeer(state, ours, "tap_echo", tap) && ComparePeer(state, ours, "sox_echo", sox);
}
BENCHMARK(BM_Echo)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// "Subtle Detune": 1000 ms, 50 % feedback, gliding. Peer: swh's fractionally addressed
// delay line (1 s, −6 dB feedback), the nearest gliding fractional delay, one per channel.
void BM_EchoTranz(benchmark::State& state) {
  static const EchoTranzPluginClass pluginClass;
  const double ours = RunOurs(state, pluginClass, 0);
  LadspaPlanarPeer fad("fad_delay_1192.so", "fadDelay",
                       {{"Delay (seconds)", 1.0f}, {"Feedback (dB)", -6.0f}});
  ComparePeer(state, ours, "fad_delay", fad);
}
BENCHMARK(BM_EchoTranz)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// "Air" at each quality level (1: at the rate, 2 and 3: two and four times oversampled).
// Peer: swh's harmonic generator (2nd and 3rd harmonics), one per channel, the nearest
// LADSPA plug-in that adds harmonics; it neither splits nor oversamples.
void BM_Exciter(benchmark::State& state) {
  static const ExciterPluginClass pluginClass;
  const float quality = static_cast<float>(state.range(0));
  const double ours = RunOurs(state, pluginClass, 1, [&](VQUEXPlugin& plugin) {
    plugin.SetParamValue(ExciterPlugin::kQualityLevel, quality);
  });
  LadspaPlanarPeer gen("harmonic_gen_1220.so", "harmonicGen",
                       {{"2nd harmonic magnitude", 0.3f}, {"3rd harmonic magnitude", 0.2f}});
  ComparePeer(state, ours, "harmonic_gen", gen);
}
BENCHMARK(BM_Exciter)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// "Arcade Phaser": 126 notches through 2048-point frames. No LADSPA plug-in carves a
// spectral comb; the nearest is swh's time-domain comb filter, one per channel.
void BM_Inharmoniques(benchmark::State& state) {
  static const MorvelPluginClass pluginClass;
  const double ours = RunOurs(state, pluginClass, 5);
  LadspaPlanarPeer comb("comb_1190.so", "comb",
                        {{"Band separation (Hz)", 172.0f}, {"Feedback", 0.5f}});
  ComparePeer(state, ours, "swh_comb", comb);
}
BENCHMARK(BM_Inharmoniques)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// "Classic": two swept voices per channel. Peers: sox's chorus with two voices, and swh's
// multivoice chorus with two voices, one per channel.
void BM_DoubleChorus(benchmark::State& state) {
  static const DoubleChorusPluginClass pluginClass;
  const double ours = RunOurs(state, pluginClass, 0);
  SoxPeer sox("chorus", {"0.6", "0.9", "25", "0.4", "2", "2", "-t", "30", "0.4", "2.5", "3", "-s"});
  LadspaPlanarPeer swh(
      "multivoice_chorus_1201.so", "multivoiceChorus",
      {{"Number of voices", 2}, {"Delay base (ms)", 10}, {"LFO frequency (Hz)", 2}});
  ComparePeer(state, ours, "sox_chorus", sox) && ComparePeer(state, ours, "swh_multivoice_chorus", swh);
}
BENCHMARK(BM_DoubleChorus)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// "Reso Lowpass Sweep": 250 ms, a resonant low-pass and a high-pass in the feedback loop.
// Peer: tap_echo with the same delay and feedback (no filters in its loop), the nearest
// LADSPA feedback echo.
void BM_MakkaDelay(benchmark::State& state) {
  static const DubDelayPluginClass pluginClass;
  const double ours = RunOurs(state, pluginClass, 1);
  LadspaPlanarPeer tap("tap_echo.so", "tap_stereo_echo",
                       {{"L Delay [ms]", 250},
                        {"R/Haas Delay [ms]", 250},
                        {"L Feedback [%]", 25},
                        {"R/Haas Feedback [%]", 25}});
  ComparePeer(state, ours, "tap_echo", tap);
}
BENCHMARK(BM_MakkaDelay)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// The frame work of a spectral gate done with FFTW: per hop of 512 samples of one channel,
// a windowed 1024-point frame is transformed, its bins scaled and transformed back, and
// overlap-added.
class FftwGatePeer {
 public:
  FftwGatePeer() : fIn(Channel(0)), fOut(kFrames), fFrame(kN), fHistory(kN, 0.0f), fOverlap(kN, 0.0f) {
    fSpectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (kN / 2 + 1)));
    fForward = fftwf_plan_dft_r2c_1d(kN, fFrame.data(), fSpectrum, FFTW_MEASURE);
    fInverse = fftwf_plan_dft_c2r_1d(kN, fSpectrum, fFrame.data(), FFTW_MEASURE);
    for (int i = 0; i < kN; ++i) {
      fWindow[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / kN);
    }
  }
  ~FftwGatePeer() {
    fftwf_destroy_plan(fForward);
    fftwf_destroy_plan(fInverse);
    fftwf_free(fSpectrum);
  }

  const std::string& Error() const { return fError; }

  void Pass() {
    for (long at = 0; at + kHop <= kFrames; at += kHop) {
      std::copy(fHistory.begin() + kHop, fHistory.end(), fHistory.begin());
      std::copy(fIn.begin() + at, fIn.begin() + at + kHop, fHistory.begin() + kHop);
      for (int i = 0; i < kN; ++i) {
        fFrame[i] = fHistory[i] * fWindow[i];
      }
      fftwf_execute(fForward);
      for (int k = 0; k <= kN / 2; ++k) {
        const float p = fSpectrum[k][0] * fSpectrum[k][0] + fSpectrum[k][1] * fSpectrum[k][1];
        const float g = std::clamp(1.3333f * (p - 0.01f) + 1.0f, 0.1f, 1.0f);
        fSpectrum[k][0] *= g;
        fSpectrum[k][1] *= g;
      }
      fftwf_execute(fInverse);
      for (int i = 0; i < kN; ++i) {
        fOverlap[i] += fFrame[i] * (1.0f / kN);
      }
      std::copy(fOverlap.begin(), fOverlap.begin() + kHop, fOut.begin() + at);
      std::copy(fOverlap.begin() + kHop, fOverlap.end(), fOverlap.begin());
      std::fill(fOverlap.begin() + kHop, fOverlap.end(), 0.0f);
    }
    benchmark::DoNotOptimize(fOut.data());
  }

 private:
  static constexpr int kN = 1024;
  static constexpr int kHop = 512;
  std::string fError;
  std::vector<float> fIn, fOut, fFrame, fHistory, fOverlap;
  float fWindow[kN];
  fftwf_complex* fSpectrum;
  fftwf_plan fForward, fInverse;
};

// The gate on the first channel only, as the effect works. Peer: the same frame work
// (window, 1024-point transforms both ways, bin gains, overlap-add) done with FFTW.
void BM_NoiseReductionTest(benchmark::State& state) {
  static const DummyPluginClass pluginClass;
  const double ours = RunOurs(state, pluginClass, 0);
  FftwGatePeer fftw;
  ComparePeer(state, ours, "fftw_gate", fftw);
}
BENCHMARK(BM_NoiseReductionTest)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
