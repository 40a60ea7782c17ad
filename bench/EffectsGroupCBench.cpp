// Speed of the modulation and two-pole filter effects: stereo, 48 kHz, 512-frame blocks,
// one second of audio per iteration. Counters: "realtime_x" (seconds of audio one core
// processes per second) and, for each peer run on the same input in the same program,
// "ratio_vs_<peer>" = our time / the peer's time (below 1 is faster). Peers are sox's
// effects through libsox (samples converted to and from its 32-bit integers, as sox itself
// does) and LADSPA plug-ins; a mono peer runs one instance per channel. A missing peer is
// an error, never a silently absent counter.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sox.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Effects/BuiltinEffectsSet.h"
#include "Effects/Flanger.h"
#include "Effects/MultiPhaser.h"
#include "Effects/ParamEQNoiseEQ.h"
#include "Effects/Phasers.h"
#include "Effects/TremoloVibratoRingMod.h"
#include "Effects/TwoPoleFilterEffects.h"
#include "bench/EffectBenchSupport.h"
#include "bench/LadspaPeer.h"

namespace {

// One pass over the input counts as one second of audio only because kFrames equals kRate, so
// changing one means changing the other. 48000 frames make 93 full blocks of 512 and a last one of
// 384. kBlock also sizes the peers' fixed buffers, so no block handed to them may be longer.
constexpr float kRate = 48000.0f;
constexpr long kFrames = 48000;
constexpr long kBlock = 512;

// One second of a tone over noise, interleaved stereo.
const std::vector<float>& Input() {
  // Built once, on the first call, and then shared by our effect and the peers, so a processor
  // must not write to it.
  static const std::vector<float> x =
      effect_bench::ToneOverNoise(kFrames, kRate, 440.0, 0.8f, 0.05f, 1);
  return x;
}

// A processor of interleaved stereo blocks.
using Process = std::function<void(const float* in, float* out, long n)>;

// Nanoseconds per second of audio, averaged over `seconds` runs of the input.
double TimeSeconds(const Process& process, long seconds) {
  // Fetching the input and allocating the output come before the clock starts, which keeps the
  // one-time generation of the signal out of the measurement.
  const std::vector<float>& x = Input();
  std::vector<float> y(x.size());
  const auto start = std::chrono::steady_clock::now();
  for (long s = 0; s < seconds; ++s) {
    for (long at = 0; at < kFrames; at += kBlock) {
      // Offsets count frames while the buffers are interleaved, hence the factor 2: block 1 starts
      // at frame 512, which is float 1024. The processor keeps its state from one block and one
      // second to the next, as nothing is reset here.
      process(x.data() + 2 * at, y.data() + 2 * at, std::min(kBlock, kFrames - at));
    }
    // Nobody reads y, so these two barriers stop the compiler from treating the processing as dead
    // work.
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / seconds;
}

// --- sox effects, in process --------------------------------------------------------------

class SoxPeer {
 public:
  // Null when libsox lacks the effect or refuses the options.
  static std::unique_ptr<SoxPeer> Make(const char* name, std::vector<std::string> args) {
    static const bool initialised = sox_init() == SOX_SUCCESS;
    const sox_effect_handler_t* handler = initialised ? sox_find_effect(name) : nullptr;
    if (!handler) {
      return nullptr;
    }
    auto peer = std::unique_ptr<SoxPeer>(new SoxPeer);
    // An effect flagged SOX_EFF_MCHAN takes both channels interleaved in one instance. Otherwise
    // two mono instances are made, the flow index being the channel.
    const bool multichannel = handler->flags & SOX_EFF_MCHAN;
    const unsigned channels = multichannel ? 2 : 1;
    for (unsigned flow = 0; flow < (multichannel ? 1u : 2u); ++flow) {
      sox_effect_t* effect = sox_create_effect(handler);
      const sox_signalinfo_t signal{kRate, channels, 32, 0, nullptr};
      effect->in_signal = effect->out_signal = signal;
      // The pointers refer to the strings in args, which outlive the loop, and the array is
      // rebuilt for each flow so that both instances get the same options.
      std::vector<char*> argv;
      for (std::string& a : args) {
        argv.push_back(a.data());
      }
      // Options are parsed before start, and the signal formats are already set above because
      // effects derive their coefficients and buffer lengths from the rate when starting.
      if (sox_effect_options(effect, static_cast<int>(argv.size()), argv.data()) != SOX_SUCCESS ||
          effect->handler.start(effect) != SOX_SUCCESS) {
        return nullptr;
      }
      peer->fEffects.push_back(effect);
    }
    peer->fMultichannel = multichannel;
    return peer;
  }

  ~SoxPeer() {
    for (sox_effect_t* e : fEffects) {
      e->handler.stop(e);
      sox_delete_effect(e);
    }
  }

  // Converts each block to sox samples, runs the effect and converts back, all within the time
  // charged to the peer. n may be at most kBlock, since fIn and fOut hold 2 * kBlock samples, just
  // enough for a full stereo block.
  void Run(const float* in, float* out, long n) {
    const long width = fMultichannel ? 2 : 1;
    for (size_t flow = 0; flow < fEffects.size(); ++flow) {
      for (long i = 0; i < n * width; ++i) {
        const float s = fMultichannel ? in[i] : in[2 * i + static_cast<long>(flow)];
        // Scaling by 2^31 maps -1.0 to the lowest 32-bit integer, but +1.0 would land one past the
        // highest. The upper limit is the largest float below 1, which gives 2147483520 and still
        // fits; 0.5 gives 1073741824.
        fIn[i] = static_cast<sox_sample_t>(std::clamp(s, -1.0f, 0.99999994f) * 2147483648.0f);
      }
      // Both counts are in samples, not frames: a stereo block of 512 frames passes 1024. The flow
      // call overwrites them with what it consumed and produced, hence the loop below runs to
      // osamp.
      size_t isamp = static_cast<size_t>(n * width), osamp = isamp;
      fEffects[flow]->handler.flow(fEffects[flow], fIn, fOut, &isamp, &osamp);
      for (long i = 0; i < static_cast<long>(osamp); ++i) {
        const float s = static_cast<float>(fOut[i]) * (1.0f / 2147483648.0f);
        (fMultichannel ? out[i] : out[2 * i + static_cast<long>(flow)]) = s;
      }
    }
  }

 private:
  SoxPeer() = default;
  std::vector<sox_effect_t*> fEffects;
  bool fMultichannel = false;
  sox_sample_t fIn[2 * kBlock];
  sox_sample_t fOut[2 * kBlock];
};

// --- LADSPA plug-ins ----------------------------------------------------------------------

class LadspaBlockPeer {
 public:
  // `controls` go to the input control ports in port order (missing ones: the port's lower
  // bound). A plug-in with one audio input and output runs once per channel; one with no
  // audio input (a generator) runs once per channel into the output.
  static std::unique_ptr<LadspaBlockPeer> Make(const char* file, const char* label,
                                               std::vector<float> controls) {
    // The library stays open for the program's life.
    const LADSPA_Descriptor* descriptor = LadspaFind(LadspaPeer::Library(file), label).descriptor;
    if (!descriptor) {
      return nullptr;
    }
    // Ports are connected to addresses inside this object, so it lives on the heap and must stay
    // at one address while its handles exist.
    auto peer = std::unique_ptr<LadspaBlockPeer>(new LadspaBlockPeer);
    peer->fDescriptor = descriptor;
    peer->fControls = std::move(controls);
    // Resizing to the port count gives enough slots for any mix of ports, filled with 0.0f past
    // the given values. It must come before connect_port, as a later reallocation would leave the
    // plug-in with dangling pointers.
    peer->fControls.resize(descriptor->PortCount, 0.0f);
    for (int ch = 0; ch < 2; ++ch) {
      LADSPA_Handle handle = descriptor->instantiate(descriptor, static_cast<unsigned long>(kRate));
      if (!handle) {
        return nullptr;
      }
      peer->fHandles[ch] = handle;
      // Restarts for each channel, so both instances read the same control values. Only input
      // control ports advance it: with {6, 4}, the first such port reads 6 and the second 4,
      // whatever audio ports lie between them.
      unsigned long control = 0;
      for (unsigned long port = 0; port < descriptor->PortCount; ++port) {
        const LADSPA_PortDescriptor kind = descriptor->PortDescriptors[port];
        if (LADSPA_IS_PORT_AUDIO(kind)) {
          const bool input = LADSPA_IS_PORT_INPUT(kind);
          peer->fHasInput |= input;
          // Audio ports of the same direction share one buffer per channel, which suits plug-ins
          // with at most one audio input and one audio output.
          descriptor->connect_port(handle, port, input ? peer->fIn[ch] : peer->fOut[ch]);
        } else if (LADSPA_IS_PORT_INPUT(kind)) {
          descriptor->connect_port(handle, port, &peer->fControls[control++]);
        } else {
          // LADSPA wants every port connected before run, so control outputs get a common dummy
          // target whose value is not used.
          descriptor->connect_port(handle, port, &peer->fControlOut);
        }
      }
      // LADSPA lets activate and deactivate be null, so both are tested before the call.
      if (descriptor->activate) {
        descriptor->activate(handle);
      }
    }
    return peer;
  }

  ~LadspaBlockPeer() {
    for (LADSPA_Handle h : fHandles) {
      if (fDescriptor->deactivate) {
        fDescriptor->deactivate(h);
      }
      fDescriptor->cleanup(h);
    }
  }

  // Splits the interleaved block into the connected buffers, runs one instance per channel and
  // interleaves the result. n may be at most kBlock. A channel is read completely before its own
  // output is written, and the other channel's samples are not touched, so in and out may be the
  // same buffer.
  void Run(const float* in, float* out, long n) {
    for (int ch = 0; ch < 2; ++ch) {
      for (long i = 0; i < n; ++i) {
        fIn[ch][i] = in[2 * i + ch];
      }
      fDescriptor->run(fHandles[ch], static_cast<unsigned long>(n));
      for (long i = 0; i < n; ++i) {
        out[2 * i + ch] = fOut[ch][i];
      }
    }
  }

  // Adds this generator's output, through `filter`, to the input: the noise generator's
  // equal work.
  void RunInto(LadspaBlockPeer& filter, const float* in, float* out, long n) {
    // A generator has no audio input, but Run still copies from its source, so it is given zeros.
    const std::vector<float> silence(2 * kBlock, 0.0f);
    Run(silence.data(), out, n);
    // Filters in place, which Run allows. The input is added only afterwards, so it reaches the
    // output unfiltered.
    filter.Run(out, out, n);
    for (long i = 0; i < 2 * n; ++i) {
      out[i] += in[i];
    }
  }

 private:
  LadspaBlockPeer() = default;
  const LADSPA_Descriptor* fDescriptor = nullptr;
  LADSPA_Handle fHandles[2] = {};
  std::vector<float> fControls;
  float fControlOut = 0.0f;
  bool fHasInput = false;
  float fIn[2][kBlock] = {};
  float fOut[2][kBlock] = {};
};

// --- the benchmark ------------------------------------------------------------------------

struct Peer {
  std::string name;
  Process process;  // empty when the peer is missing
};

Peer Sox(const char* effect, std::vector<std::string> args) {
  // Held by a shared_ptr because std::function needs a copyable callable. The peer lives until the
  // last copy of the Process is gone.
  std::shared_ptr<SoxPeer> peer = SoxPeer::Make(effect, std::move(args));
  if (!peer) {
    return {std::string("sox_") + effect, {}};
  }
  return {std::string("sox_") + effect,
          [peer](const float* in, float* out, long n) { peer->Run(in, out, n); }};
}

Peer Ladspa(const char* name, const char* file, const char* label, std::vector<float> controls) {
  std::shared_ptr<LadspaBlockPeer> peer = LadspaBlockPeer::Make(file, label, std::move(controls));
  if (!peer) {
    return {name, {}};
  }
  return {name, [peer](const float* in, float* out, long n) { peer->Run(in, out, n); }};
}

// White noise from ladspa-sdk, shaped by the swh single-band parametric and added to the
// input.
Peer LadspaNoiseThroughEq() {
  std::shared_ptr<LadspaBlockPeer> noise =
      LadspaBlockPeer::Make("noise.so", "noise_white", {0.01f});
  std::shared_ptr<LadspaBlockPeer> eq =
      LadspaBlockPeer::Make("single_para_1203.so", "singlePara", {0.0f, 1000.0f, 1.0f});
  // Both plug-ins are needed: either one missing yields an empty process, which BenchEffect
  // reports as an error.
  if (!noise || !eq) {
    return {"ladspa_noise_white_swh_singlePara", {}};
  }
  return {"ladspa_noise_white_swh_singlePara",
          [noise, eq](const float* in, float* out, long n) { noise->RunInto(*eq, in, out, n); }};
}

// Times our effect for as many seconds of audio as the library asks for, then each peer for the
// same number, and derives the counters from the averages. The library may call this several times
// while it settles the iteration count, so plug-in and peers are built anew on each call.
template <class PluginClass>
void BenchEffect(benchmark::State& state, std::vector<Peer> (*peers)()) {
  // Declared before the plug-in so that it is destroyed after it.
  const PluginClass pluginClass;
  std::unique_ptr<VQUEXPlugin> plugin = effect_bench::MakeEffect(pluginClass, kRate, kBlock, 0);
  const Process ours = [&](const float* in, float* out, long n) {
    plugin->fInBufferPtr[0] = const_cast<float*>(in);
    plugin->fOutBufferPtr[0] = out;
    // The output is cleared before each adding call, and the clearing counts towards our time. 2 *
    // n covers both channels.
    std::fill(out, out + 2 * n, 0.0f);
    plugin->ProcessFramesAdd(n);
  };
  std::vector<Peer> others = peers();
  // Checked before the timing loop, so a missing peer ends the benchmark with an error and no
  // counters.
  for (const Peer& p : others) {
    if (!p.process) {
      state.SkipWithError(("peer " + p.name + " is missing").c_str());
      return;
    }
  }
  long seconds = 0;
  double ns = 0.0;
  for (auto _ : state) {
    ns += TimeSeconds(ours, 1);
    ++seconds;
  }
  ns /= static_cast<double>(seconds);
  // ns is now the average cost of one second of audio, that is of 1e9 ns. At 2,000,000 ns our
  // effect runs at 500 times real time, and against a peer needing 4,000,000 ns the ratio is 0.5.
  state.counters["realtime_x"] = 1e9 / ns;
  for (const Peer& p : others) {
    const double peerNs = TimeSeconds(p.process, std::max(1L, seconds));
    state.counters["ratio_vs_" + p.name] = ns / peerNs;
    state.counters[p.name + "_realtime_x"] = 1e9 / peerNs;
  }
}

// In these lists sox takes its options as command-line words, while the LADSPA values are matched
// by position alone, so their order must follow the plug-in's input control ports.
std::vector<Peer> FlangerPeers() {
  return {Sox("flanger", {"0", "4", "50", "50", "0.1"}),
          Ladspa("swh_flanger", "flanger_1191.so", "flanger", {6.0f, 4.0f, 0.075f, 0.5f})};
}
std::vector<Peer> PhaserPeers() {
  return {Sox("phaser", {"0.8", "0.74", "3", "0.4", "0.13", "-s"}),
          Ladspa("swh_lfoPhaser", "phasers_1217.so", "lfoPhaser", {0.13f, 1.0f, -0.38f, 1.0f})};
}
std::vector<Peer> ZarpPhaserPeers() {
  return {Ladspa("caps_PhaserII", "caps.so", "PhaserII", {0.1f, 0.0f, 0.75f, 0.75f, 0.5f}),
          Sox("phaser", {"0.8", "0.74", "3", "0.4", "0.5", "-s"})};
}
std::vector<Peer> MultiPhaserPeers() {
  return {Ladspa("caps_PhaserII", "caps.so", "PhaserII", {0.1f, 0.0f, 0.75f, 0.75f, 0.25f}),
          Ladspa("swh_fourByFourPole", "phasers_1217.so", "fourByFourPole",
                 {500.0f, 0.3f, 1500.0f, 0.3f, 4000.0f, 0.3f, 9000.0f, 0.3f})};
}
std::vector<Peer> TremoloPeers() {
  return {Sox("tremolo", {"4", "50"}),
          Ladspa("tap_tremolo", "tap_tremolo.so", "tap_tremolo", {4.0f, 50.0f, 0.0f})};
}
std::vector<Peer> VibratoPeers() {
  return {Ladspa("tap_vibrato", "tap_vibrato.so", "tap_vibrato", {1.0f, 20.0f, -90.0f, 0.0f})};
}
std::vector<Peer> RingModPeers() {
  return {Ladspa("swh_ringmod", "ringmod_1188.so", "ringmod_1i1o1l",
                 {1.0f, 1000.0f, 1.0f, 0.0f, 0.0f, 0.0f})};
}
// Both peers cut at 20 Hz, and "-2" asks sox for its two-pole form. The low-pass list follows the
// same pattern at 2000 Hz.
std::vector<Peer> HighPassPeers() {
  return {Sox("highpass", {"-2", "20"}),
          Ladspa("swh_highpass_iir", "highpass_iir_1890.so", "highpass_iir", {20.0f, 1.0f})};
}
std::vector<Peer> LowPassPeers() {
  return {Sox("lowpass", {"-2", "2000"}),
          Ladspa("swh_lowpass_iir", "lowpass_iir_1891.so", "lowpass_iir", {2000.0f, 1.0f})};
}
std::vector<Peer> HighShelfPeers() { return {Sox("treble", {"-36", "5000"})}; }
std::vector<Peer> LowShelfPeers() { return {Sox("bass", {"-36", "100"})}; }
// Both cut 6 dB at 500 Hz. sox takes the width as Q and swh in octaves: one octave corresponds to
// Q = sqrt(2) / (2 - 1), about 1.4.
std::vector<Peer> ParamEQPeers() {
  return {Sox("equalizer", {"500", "1.4q", "-6"}),
          Ladspa("swh_singlePara", "single_para_1203.so", "singlePara", {-6.0f, 500.0f, 1.0f})};
}
std::vector<Peer> NoiseEQPeers() { return {LadspaNoiseThroughEq()}; }


template <class PluginClass>
void Register(const char* name, std::vector<Peer> (*peers)()) {
  // The lambda runs long after this function returns, so it captures the function pointer by
  // value. The peers are created when the benchmark runs, not at registration.
  benchmark::RegisterBenchmark(name, [peers](benchmark::State& state) {
    BenchEffect<PluginClass>(state, peers);
  })->MinTime(0.3);
}

// Initialising this constant registers the benchmarks before main starts, so they are already
// known when the library looks for benchmarks to run. A new effect needs a peer list above and a
// line here.
const bool kRegistered = [] {
  Register<FlangerPluginClass>("Flanger", FlangerPeers);
  Register<PhaserPluginClass>("Phaser", PhaserPeers);
  Register<ZarpPhaserPluginClass>("ZarpPhaser", ZarpPhaserPeers);
  Register<MultiPhaserPluginClass>("MultiPhaser", MultiPhaserPeers);
  Register<TremoloPluginClass>("Tremolo", TremoloPeers);
  Register<VibratoPluginClass>("Vibrato", VibratoPeers);
  Register<RingModPluginClass>("RingMod", RingModPeers);
  Register<HighPassPluginClass>("HighPass", HighPassPeers);
  Register<LowPassPluginClass>("LowPass", LowPassPeers);
  Register<HighShelfPluginClass>("HighShelf", HighShelfPeers);
  Register<LowShelfPluginClass>("LowShelf", LowShelfPeers);
  Register<ParamEQPluginClass>("ParamEQ", ParamEQPeers);
  Register<NoiseEQPluginClass>("NoiseEQ", NoiseEQPeers);
  return true;
}();

}  // namespace
