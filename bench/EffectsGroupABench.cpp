// Speed of AutoPan, BandPass, BandReject, Bass Maximizer, Chorus, Compressor, Dispersion
// and Doppler: one second of stereo at 48 kHz per iteration, in 512-frame blocks, with the
// effect's first factory preset. Counters: "ns_per_frame", "realtime_x" (seconds of audio
// per second of one core) and "ratio_vs_<peer>" (our time / the peer's on the same input
// and the same block size; below 1 is faster). A peer that cannot be loaded is an error.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Source/QUEX/VQUEXPlugin.h"
#include "bench/EffectBenchSupport.h"

#if STROVANE_HAVE_LADSPA
#include "bench/LadspaPeer.h"
#endif
#if STROVANE_HAVE_LIBSOX
#include <sox.h>
#endif

namespace {

constexpr float kRate = 48000.0f;
constexpr int kFrames = 48000;
constexpr int kBlock = 512;
constexpr int kPeerRuns = 5;

// One second of a tone over noise, interleaved stereo.
const std::vector<float>& Input() {
  static const std::vector<float> x =
      effect_bench::ToneOverNoise(kFrames, kRate, 220.0, 0.7f, 0.1f, 7);
  return x;
}

std::unique_ptr<VQUEXPlugin> MakeEffect(const char* name) {
  const VQUEXPluginClass* pluginClass = effect_bench::FindEffectClass(name);
  return pluginClass ? effect_bench::MakeEffect(*pluginClass, kRate, kBlock, 0) : nullptr;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A peer processes the whole second once per call and returns false when it cannot run.
using PeerRun = bool (*)(const char* spec);

#if STROVANE_HAVE_LADSPA
// One LADSPA plug-in instance with every control at a given value or its default.
class LadspaInstance {
 public:
  LadspaInstance(const LADSPA_Descriptor* d, const std::vector<std::pair<int, float>>& controls)
      : fDescriptor(d), fControls(d->PortCount, 0.0f) {
    fHandle = d->instantiate(d, static_cast<unsigned long>(kRate));
    for (unsigned long p = 0; p < d->PortCount; ++p) {
      if (LADSPA_IS_PORT_CONTROL(d->PortDescriptors[p])) {
        fControls[p] = Default(d->PortRangeHints[p]);
        d->connect_port(fHandle, p, &fControls[p]);
      }
    }
    for (auto [port, value] : controls) {
      fControls[port] = value;
    }
    if (d->activate) {
      d->activate(fHandle);
    }
  }
  ~LadspaInstance() {
    if (fDescriptor->deactivate) {
      fDescriptor->deactivate(fHandle);
    }
    fDescriptor->cleanup(fHandle);
  }

  // Audio ports in their order, inputs and outputs alike.
  void ConnectAudio(const std::vector<float*>& buffers) {
    size_t next = 0;
    for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
      if (LADSPA_IS_PORT_AUDIO(fDescriptor->PortDescriptors[p])) {
        fDescriptor->connect_port(fHandle, p, buffers[next++]);
      }
    }
  }
  void Run(unsigned long n) { fDescriptor->run(fHandle, n); }

 private:
  static float Default(const LADSPA_PortRangeHint& hint) {
    const int h = hint.HintDescriptor;
    const float lo = hint.LowerBound, hi = hint.UpperBound;
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
      case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
      case LADSPA_HINT_DEFAULT_LOW: return 0.75f * lo + 0.25f * hi;
      case LADSPA_HINT_DEFAULT_MIDDLE: return 0.5f * (lo + hi);
      case LADSPA_HINT_DEFAULT_HIGH: return 0.25f * lo + 0.75f * hi;
      case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
      case LADSPA_HINT_DEFAULT_1: return 1.0f;
      case LADSPA_HINT_DEFAULT_100: return 100.0f;
      case LADSPA_HINT_DEFAULT_440: return 440.0f;
      default: return 0.0f;
    }
  }

  const LADSPA_Descriptor* fDescriptor;
  LADSPA_Handle fHandle;
  std::vector<float> fControls;
};

// The library stays open for the program's life.
const LADSPA_Descriptor* FindLadspa(const std::string& file, const char* label) {
  return LadspaFind("/usr/lib/ladspa/" + file, label).descriptor;
}

// Seconds for one pass over the input: a stereo plug-in once, a mono one once per channel,
// on planar copies of the input.
struct LadspaSpec {
  const char* file;
  const char* label;
  bool stereo;
  std::vector<std::pair<int, float>> controls;
  // A mono plug-in whose first audio port is a control signal gets this one (seconds).
  bool delaySignal = false;
};

double LadspaSeconds(const LadspaSpec& peer) {
  const LADSPA_Descriptor* d = FindLadspa(peer.file, peer.label);
  if (!d) {
    return -1.0;
  }
  const std::vector<float>& x = Input();
  std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames), delay(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    inL[i] = x[2 * i];
    inR[i] = x[2 * i + 1];
    // A source passing by: the delay sweeps from 50 ms down to 10 ms and back.
    delay[i] = static_cast<float>(0.03 + 0.02 * std::cos(2.0 * std::numbers::pi * i / kFrames));
  }
  std::vector<std::unique_ptr<LadspaInstance>> instances;
  instances.push_back(std::make_unique<LadspaInstance>(d, peer.controls));
  if (!peer.stereo) {
    instances.push_back(std::make_unique<LadspaInstance>(d, peer.controls));
  }
  double best = 1e9;
  for (int run = 0; run < kPeerRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int at = 0; at < kFrames; at += kBlock) {
      const int n = std::min(kBlock, kFrames - at);
      if (peer.stereo) {
        instances[0]->ConnectAudio({&inL[at], &inR[at], &outL[at], &outR[at]});
        instances[0]->Run(n);
      } else if (peer.delaySignal) {
        instances[0]->ConnectAudio({&delay[at], &inL[at], &outL[at]});
        instances[0]->Run(n);
        instances[1]->ConnectAudio({&delay[at], &inR[at], &outR[at]});
        instances[1]->Run(n);
      } else {
        instances[0]->ConnectAudio({&inL[at], &outL[at]});
        instances[0]->Run(n);
        instances[1]->ConnectAudio({&inR[at], &outR[at]});
        instances[1]->Run(n);
      }
    }
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    best = std::min(best, SecondsSince(start));
  }
  return best;
}
#endif

#if STROVANE_HAVE_LIBSOX
// The input, as sox samples, fed to a chain by a source effect and swallowed by a sink.
struct SoxFeed {
  const std::vector<sox_sample_t>* samples;
  size_t at;
};

int SoxSourceDrain(sox_effect_t* effect, sox_sample_t* out, size_t* count) {
  SoxFeed& feed = **static_cast<SoxFeed**>(effect->priv);
  size_t n = std::min(*count, feed.samples->size() - feed.at);
  n -= n % 2;
  std::copy_n(feed.samples->data() + feed.at, n, out);
  feed.at += n;
  *count = n;
  return n ? SOX_SUCCESS : SOX_EOF;
}

int SoxSinkFlow(sox_effect_t*, const sox_sample_t* in, sox_sample_t*, size_t* inCount,
                size_t* outCount) {
  benchmark::DoNotOptimize(in[*inCount ? *inCount - 1 : 0]);
  *outCount = 0;
  return SOX_SUCCESS;
}

const sox_effect_handler_t* SoxSource() {
  static const sox_effect_handler_t handler = {
      "strovane_source", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, nullptr,
      SoxSourceDrain,    nullptr, nullptr,       sizeof(SoxFeed*)};
  return &handler;
}

const sox_effect_handler_t* SoxSink() {
  static const sox_effect_handler_t handler = {
      "strovane_sink", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, SoxSinkFlow, nullptr,
      nullptr,         nullptr, 0};
  return &handler;
}

// Seconds for one pass of the sox effect described by `spec` (name then arguments,
// separated by spaces) over the input, in chains moving 512 frames at a time.
double SoxSeconds(const std::string& spec) {
  static const bool ready = sox_init() == SOX_SUCCESS;
  if (!ready) {
    return -1.0;
  }
  sox_get_globals()->bufsiz = 2 * kBlock;
  sox_get_globals()->verbosity = 0;
  const std::vector<float>& x = Input();
  std::vector<sox_sample_t> samples(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    samples[i] = static_cast<sox_sample_t>(std::lround(x[i] * 2147483647.0));
  }
  std::vector<std::string> words;
  for (size_t from = 0; from < spec.size();) {
    const size_t to = std::min(spec.find(' ', from), spec.size());
    words.push_back(spec.substr(from, to - from));
    from = to + 1;
  }
  double best = 1e9;
  for (int run = 0; run < kPeerRuns; ++run) {
    sox_signalinfo_t signal = {kRate, 2, 32, 0, nullptr};
    sox_encodinginfo_t encoding = {SOX_ENCODING_SIGN2, 32, 0, sox_option_default,
                                   sox_option_default, sox_option_default, sox_false};
    sox_effects_chain_t* chain = sox_create_effects_chain(&encoding, &encoding);
    SoxFeed feed{&samples, 0};
    sox_signalinfo_t outSignal = signal;
    sox_effect_t* source = sox_create_effect(SoxSource());
    *static_cast<SoxFeed**>(source->priv) = &feed;
    bool ok = sox_add_effect(chain, source, &signal, &outSignal) == SOX_SUCCESS;
    free(source);
    sox_effect_t* effect = sox_create_effect(sox_find_effect(words[0].c_str()));
    // Effects may cut their arguments up in place, so each chain gets fresh copies.
    std::vector<std::string> copies(words.begin() + 1, words.end());
    std::vector<char*> args;
    for (std::string& word : copies) {
      args.push_back(word.data());
    }
    ok = ok && sox_effect_options(effect, static_cast<int>(args.size()), args.data()) == SOX_SUCCESS;
    ok = ok && sox_add_effect(chain, effect, &signal, &outSignal) == SOX_SUCCESS;
    free(effect);
    sox_effect_t* sink = sox_create_effect(SoxSink());
    ok = ok && sox_add_effect(chain, sink, &signal, &outSignal) == SOX_SUCCESS;
    free(sink);
    const auto start = std::chrono::steady_clock::now();
    ok = ok && sox_flow_effects(chain, nullptr, nullptr) == SOX_SUCCESS;
    const double seconds = SecondsSince(start);
    sox_delete_effects_chain(chain);
    if (!ok) {
      return -1.0;
    }
    best = std::min(best, seconds);
  }
  return best;
}
#endif

struct Peer {
  std::string name;    // the counter's suffix
  double seconds;      // one pass over the input, or negative when missing
};

// Runs the effect over the input once per iteration and sets the counters.
void RunEffect(benchmark::State& state, const char* effectName, const Peer& peer) {
  std::unique_ptr<VQUEXPlugin> plugin = MakeEffect(effectName);
  if (!plugin) {
    state.SkipWithError("effect not registered");
    return;
  }
  const std::vector<float>& x = Input();
  std::vector<float> in(x), out(x.size());
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int at = 0; at < kFrames; at += kBlock) {
      plugin->fInBufferPtr[0] = in.data() + 2 * at;
      plugin->fOutBufferPtr[0] = out.data() + 2 * at;
      plugin->ProcessFramesAdd(std::min(kBlock, kFrames - at));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    best = std::min(best, SecondsSince(start));
  }
  state.counters["ns_per_frame"] = best * 1e9 / kFrames;
  state.counters["realtime_x"] = 1.0 / best;
  if (!(peer.seconds > 0.0)) {
    state.SkipWithError(("peer " + peer.name + " missing").c_str());
    return;
  }
  state.counters["ratio_vs_" + peer.name] = best / peer.seconds;
}

Peer SoxPeer(const char* name, const std::string& spec) {
#if STROVANE_HAVE_LIBSOX
  return Peer{name, SoxSeconds(spec)};
#else
  (void)spec;
  return Peer{name, -1.0};
#endif
}

#if STROVANE_HAVE_LADSPA
Peer Ladspa(const char* name, const LadspaSpec& peer) { return Peer{name, LadspaSeconds(peer)}; }
#else
struct LadspaSpec {
  const char* file;
  const char* label;
  bool stereo;
  std::vector<std::pair<int, float>> controls;
  // A mono plug-in whose first audio port is a control signal gets this one (seconds).
  bool delaySignal = false;
};
Peer Ladspa(const char* name, const LadspaSpec&) { return Peer{name, -1.0}; }
#endif

void BM_AutoPan(benchmark::State& state) {
  static const Peer peer = Ladspa("tap_autopan", {"tap_autopan.so", "tap_autopan", true,
                                                  {{0, 2.0f}, {1, 50.0f}}});
  RunEffect(state, "AutoPan", peer);
}

void BM_BandPass(benchmark::State& state) {
  static const Peer peer = SoxPeer("sox_bandpass", "bandpass 300 0.1q");
  RunEffect(state, "BandPass", peer);
}

void BM_BandReject(benchmark::State& state) {
  static const Peer peer = SoxPeer("sox_bandreject", "bandreject 60 1.41q");
  RunEffect(state, "BandReject", peer);
}

void BM_BassMaximizer(benchmark::State& state) {
  static const Peer peer = Ladspa("swh_harmonicGen", {"harmonic_gen_1220.so", "harmonicGen", false,
                                                      {{1, 0.5f}, {2, 0.3f}}});
  RunEffect(state, "Bass Maximizer", peer);
}

void BM_Chorus(benchmark::State& state) {
  static const Peer peer = SoxPeer("sox_chorus", "chorus 0.7 0.9 50 0.4 1 2 -s");
  RunEffect(state, "Chorus", peer);
}

void BM_Compressor(benchmark::State& state) {
  static const Peer peer =
      SoxPeer("sox_compand", "compand 0.03,0.05 6:-70,-70,-3,-3,0,-2.99 3 0 0.0013334");
  RunEffect(state, "Compressor", peer);
}

void BM_Dispersion(benchmark::State& state) {
  static const Peer peer = Ladspa("swh_mbeq", {"mbeq_1197.so", "mbeq", false, {{3, 6.0f}}});
  RunEffect(state, "Dispersion", peer);
}

void BM_Doppler(benchmark::State& state) {
  static const Peer peer =
      Ladspa("swh_modDelay", {"mod_delay_1419.so", "modDelay", false, {{0, 0.0f}}, true});
  RunEffect(state, "Doppler", peer);
}

BENCHMARK(BM_AutoPan)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_BandPass)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_BandReject)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_BassMaximizer)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_Chorus)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_Compressor)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_Dispersion)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_Doppler)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
