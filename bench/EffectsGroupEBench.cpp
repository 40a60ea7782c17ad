// Speed of the built-in effects of the third group: each effect stereo at 48 kHz in blocks
// of 512 frames, as the engine runs it. Counters: "realtime_x", seconds of audio processed
// per second of one core; "ratio_vs_<peer>", our time over the peer's on the same two
// seconds of input in the same run (below 1 is faster). Peers: LADSPA plug-ins through the
// plug-in C interface, sox's reverb through libsox, rubberband in real-time mode.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <rubberband/RubberBandStretcher.h>
#include <sox.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Source/QUEX/VQUEXPlugin.h"
#include "bench/EffectBenchSupport.h"
#include "bench/LadspaPeer.h"

namespace {

// Measures how fast each effect gets through one shared stereo signal and how that compares with
// similar effects from other libraries. Each benchmark wraps its peers as PeerRun closures, so
// they are built and loaded before RunEffect is entered. RunEffect then sets up our effect, runs
// it in the timed loop, and times it again next to each peer with Seconds. Every Run covers the
// whole signal in blocks, and its effect keeps its internal state from one pass to the next. Our
// effects and sox take interleaved samples; the LADSPA and rubberband peers take one buffer per
// channel.
constexpr float kRate = 48000.0f;
constexpr long kBlock = 512;
// 188 * 512 = 96256 frames, or 2.005 s at 48 kHz. The Run loops have no code for a partial last
// block, so this must stay a multiple of kBlock.
constexpr long kFrames = 188 * kBlock;  // about two seconds, in whole blocks

// About two seconds of a tone over noise, interleaved stereo.
const std::vector<float>& Input() {
  // Built on first use and then shared, so every effect and peer is given identical samples.
  static const std::vector<float> x =
      effect_bench::ToneOverNoise(kFrames, kRate, 220.0, 0.7f, 0.1f, 7);
  return x;
}

std::vector<float> Channel(int c) { return effect_bench::ChannelOf(Input(), c); }

// Seconds that run() takes, best of three.
double Seconds(const std::function<void()>& run) {
  // The minimum is kept because interruptions by other work only ever lengthen a pass. The
  // starting 1e30 is just larger than any real time, so the first pass replaces it.
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// ---- our effects

struct OurEffect {
  std::unique_ptr<VQUEXPlugin> plugin;
  std::vector<float> in = Input();
  std::vector<float> out = std::vector<float>(2 * kFrames);

  OurEffect(const VQUEXPluginClass& pluginClass, long preset,
            const std::map<long, float>& overrides) {
    // The preset goes in first and the overrides after it; in the other order the preset could
    // overwrite them.
    plugin = effect_bench::MakeEffect(pluginClass, kRate, kBlock, preset);
    for (const auto& [index, value] : overrides) {
      plugin->SetParamValue(index, value);
    }
  }

  void Run() {
    for (long start = 0; start < kFrames; start += kBlock) {
      // Samples are interleaved, so frame start sits at index 2 * start, and buffer 0 carries both
      // channels.
      plugin->fInBufferPtr[0] = in.data() + 2 * start;
      plugin->fOutBufferPtr[0] = out.data() + 2 * start;
      plugin->ProcessFramesOverwrite(kBlock);
    }
    // Makes the compiler treat the output as used, so that the work being timed cannot be
    // optimised away.
    benchmark::DoNotOptimize(out.data());
  }
};

// ---- peers

// One LADSPA plug-in, as many instances as it takes to process two channels.
class LadspaPlanarPeer {
 public:
  // instances 0: one per channel for a mono plug-in, one for a stereo one.
  LadspaPlanarPeer(const std::string& file, const std::string& label,
                   const std::map<std::string, float>& controls, int instances) {
    // A failed lookup returns early with fHandles empty, which is what Ready() reports. The
    // library handle is stored before the descriptor is checked, so the destructor closes it even
    // when the label is not found.
    const LadspaLookup found = LadspaFind(LadspaPeer::Library(file.c_str()), label.c_str());
    fLibrary = found.library;
    if (!fLibrary) {
      return;
    }
    fDescriptor = found.descriptor;
    if (!fDescriptor) {
      return;
    }
    int audioIns = 0;
    for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
      const auto d = fDescriptor->PortDescriptors[p];
      audioIns += LADSPA_IS_PORT_AUDIO(d) && LADSPA_IS_PORT_INPUT(d);
    }
    if (instances == 0) {
      instances = audioIns >= 2 ? 1 : 2;
    }
    // Sized once, with one slot per port so that the port number is the index. The plug-in
    // instances keep pointers to these elements, so the vector must not be resized after the ports
    // are connected.
    fControls.assign(fDescriptor->PortCount, 0.0f);
    for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
      fControls[p] = Default(p);
      for (const auto& [name, value] : controls) {
        // A control applies to every port whose name contains the given text, case included. If
        // several match one port, the last in the map's sorted order wins.
        if (std::string(fDescriptor->PortNames[p]).find(name) != std::string::npos) {
          fControls[p] = value;
        }
      }
    }
    for (int c = 0; c < 2; ++c) {
      fIn[c] = Channel(c);
    }
    for (auto& o : fOut) {
      o.assign(kFrames, 0.0f);
    }
    for (int k = 0; k < instances; ++k) {
      LADSPA_Handle h = fDescriptor->instantiate(fDescriptor, static_cast<unsigned long>(kRate));
      int in = 0, out = 0;
      for (unsigned long p = 0; p < fDescriptor->PortCount; ++p) {
        const auto d = fDescriptor->PortDescriptors[p];
        if (LADSPA_IS_PORT_CONTROL(d)) {
          // Control ports are connected once, here, and all instances share the same values. Audio
          // ports are only recorded, because Run has to move them with each block.
          fDescriptor->connect_port(h, p, &fControls[p]);
        } else if (LADSPA_IS_PORT_INPUT(d)) {
          // A single instance numbers its inputs 0, 1 as left and right. With one instance per
          // channel, instance k reads channel k.
          fInPort.push_back({h, p, instances == 1 ? in++ : k});
        } else {
          // Each instance gets two of the four output buffers: instance 0 writes to 0 and 1,
          // instance 1 to 2 and 3. The limit of 3 makes further outputs share the last buffer.
          fOutPort.push_back({h, p, std::min(3, 2 * k + out++)});
        }
      }
      if (fDescriptor->activate) {
        fDescriptor->activate(h);
      }
      fHandles.push_back(h);
    }
  }

  ~LadspaPlanarPeer() {
    // Instances are deactivated and cleaned up before dlclose, since the descriptor and the
    // functions it points to live inside the library.
    for (LADSPA_Handle h : fHandles) {
      if (fDescriptor->deactivate) {
        fDescriptor->deactivate(h);
      }
      fDescriptor->cleanup(h);
    }
    if (fLibrary) {
      dlclose(fLibrary);
    }
  }

  bool Ready() const { return !fHandles.empty(); }

  void Run() {
    for (long start = 0; start < kFrames; start += kBlock) {
      for (const auto& port : fInPort) {
        // A LADSPA plug-in reads and writes at the connected address, so the audio ports are
        // reconnected at each block's offset.
        fDescriptor->connect_port(port.handle, port.port, fIn[port.channel].data() + start);
      }
      for (const auto& port : fOutPort) {
        fDescriptor->connect_port(port.handle, port.port, fOut[port.channel].data() + start);
      }
      for (LADSPA_Handle h : fHandles) {
        fDescriptor->run(h, kBlock);
      }
    }
    benchmark::DoNotOptimize(fOut[0].data());
  }

 private:
  struct Port {
    LADSPA_Handle handle;
    unsigned long port;
    int channel;
  };

  // Turns a port's range hint into a starting value for controls the benchmark does not set. Low,
  // middle and high lie a quarter, half and three quarters of the way through the range. On a
  // linear range of 0 to 10, low is 2.5; on a logarithmic range of 20 to 20000, middle is about
  // 632. A port with no default hint gets 0.
  float Default(unsigned long p) const {
    const LADSPA_PortRangeHint& h = fDescriptor->PortRangeHints[p];
    float lo = h.LowerBound, hi = h.UpperBound;
    // Such bounds are fractions of the sample rate: an upper bound of 0.5 becomes 24000.
    if (LADSPA_IS_HINT_SAMPLE_RATE(h.HintDescriptor)) {
      lo *= kRate;
      hi *= kRate;
    }
    // Logarithms need positive bounds, so a range that touches zero falls back to linear
    // interpolation.
    const bool log = LADSPA_IS_HINT_LOGARITHMIC(h.HintDescriptor) && lo > 0 && hi > 0;
    const auto between = [&](float t) {
      return log ? std::exp(std::log(lo) * (1 - t) + std::log(hi) * t) : lo * (1 - t) + hi * t;
    };
    switch (h.HintDescriptor & LADSPA_HINT_DEFAULT_MASK) {
      case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
      case LADSPA_HINT_DEFAULT_LOW: return between(0.25f);
      case LADSPA_HINT_DEFAULT_MIDDLE: return between(0.5f);
      case LADSPA_HINT_DEFAULT_HIGH: return between(0.75f);
      case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
      case LADSPA_HINT_DEFAULT_1: return 1.0f;
      case LADSPA_HINT_DEFAULT_100: return 100.0f;
      case LADSPA_HINT_DEFAULT_440: return 440.0f;
      default: return 0.0f;
    }
  }

  void* fLibrary = nullptr;
  const LADSPA_Descriptor* fDescriptor = nullptr;
  std::vector<LADSPA_Handle> fHandles;
  std::vector<float> fControls;
  std::vector<Port> fInPort, fOutPort;
  std::vector<float> fIn[2];
  std::vector<float> fOut[4];
};

// One of sox's effects run in process on 32-bit samples.
class SoxPeer {
 public:
  SoxPeer(const char* effect, std::vector<std::string> options) {
    // Being static, this initialises libsox once for all SoxPeer objects. If it fails, every one
    // of them stays not ready.
    static const bool initialised = sox_init() == SOX_SUCCESS;
    if (!initialised) {
      return;
    }
    const sox_effect_handler_t* handler = sox_find_effect(effect);
    if (!handler) {
      return;
    }
    fEffect = sox_create_effect(handler);
    std::vector<char*> args;
    for (std::string& option : options) {
      args.push_back(option.data());
    }
    // The argument array ends with a null pointer, as argv does, but the count passed on leaves it
    // out.
    args.push_back(nullptr);
    if (sox_effect_options(fEffect, static_cast<int>(options.size()), args.data()) != SOX_SUCCESS) {
      return;
    }
    const sox_signalinfo_t signal = {kRate, 2, 32, 0, nullptr};
    fEffect->in_signal = signal;
    fEffect->out_signal = signal;
    if (fEffect->handler.start(fEffect) != SOX_SUCCESS) {
      return;
    }
    fIn.resize(2 * kFrames);
    for (size_t i = 0; i < fIn.size(); ++i) {
      // Scales floats to sox's 32-bit range. The float constant rounds to 2147483648, so 0.5
      // becomes 1073741824.
      fIn[i] = static_cast<sox_sample_t>(Input()[i] * 2147483647.0f);
    }
    fOut.resize(2 * kFrames + 4096);
    fReady = true;
  }
  ~SoxPeer() {
    // An effect that was created but rejected its options or failed to start is deleted without
    // being stopped.
    if (fEffect) {
      if (fReady) {
        fEffect->handler.stop(fEffect);
      }
      sox_delete_effect(fEffect);
    }
  }
  bool Ready() const { return fReady; }

  void Run() {
    for (long start = 0; start < kFrames; start += kBlock) {
      size_t done = 0;
      while (done < 2 * static_cast<size_t>(kBlock)) {
        // Counts are in samples over both channels, 1024 per block. flow replaces them with what
        // it consumed and produced: if it takes 600, the next call offers the remaining 424.
        // Output of each call lands at the start of the block's area, over that of the call
        // before.
        size_t inCount = 2 * kBlock - done, outCount = 2 * kBlock;
        fEffect->handler.flow(fEffect, fIn.data() + 2 * start + done, fOut.data() + 2 * start,
                              &inCount, &outCount);
        done += inCount;
        // An effect that takes no input would keep this loop running forever, so the block ends
        // here.
        if (inCount == 0) {
          break;
        }
      }
    }
    benchmark::DoNotOptimize(fOut.data());
  }

 private:
  sox_effect_t* fEffect = nullptr;
  std::vector<sox_sample_t> fIn, fOut;
  bool fReady = false;
};

// rubberband's real-time pitch shifter with formant preservation.
class RubberbandPeer {
 public:
  explicit RubberbandPeer(double semitones) {
    using RB = RubberBand::RubberBandStretcher;
    // The time ratio of 1.0 keeps the duration, and the pitch scale is 2^(semitones / 12), so 12
    // semitones give 2.0.
    fStretcher = std::make_unique<RB>(static_cast<size_t>(kRate), 2,
                                      RB::OptionProcessRealTime | RB::OptionFormantPreserved,
                                      1.0, std::pow(2.0, semitones / 12.0));
    fStretcher->setMaxProcessSize(kBlock);
    for (int c = 0; c < 2; ++c) {
      fIn[c] = Channel(c);
      fOut[c].assign(4 * kBlock, 0.0f);
    }
  }
  void Run() {
    for (long start = 0; start < kFrames; start += kBlock) {
      const float* in[2] = {fIn[0].data() + start, fIn[1].data() + start};
      // Passing false says more input will follow, which lets Run be called repeatedly on one
      // stream.
      fStretcher->process(in, kBlock, false);
      float* out[2] = {fOut[0].data(), fOut[1].data()};
      // Drains whatever is ready, which may be nothing or more than one block, so output does not
      // pile up inside the stretcher. Each retrieval is capped at the buffers' 2048 frames and
      // overwrites the last.
      while (fStretcher->available() > 0) {
        fStretcher->retrieve(out, std::min<size_t>(fStretcher->available(), 4 * kBlock));
      }
    }
    benchmark::DoNotOptimize(fOut[0].data());
  }

 private:
  std::unique_ptr<RubberBand::RubberBandStretcher> fStretcher;
  std::vector<float> fIn[2], fOut[2];
};

// ---- the benchmarks

struct PeerRun {
  std::string name;
  std::function<bool()> ready;
  std::function<void()> run;
};

void RunEffect(benchmark::State& state, const char* effect, long preset,
               const std::map<long, float>& overrides, std::vector<PeerRun> peers) {
  const VQUEXPluginClass* pluginClass = effect_bench::FindEffectClass(effect);
  if (!pluginClass) {
    state.SkipWithError("effect not registered");
    return;
  }
  OurEffect ours(*pluginClass, preset, overrides);
  for (auto _ : state) {
    ours.Run();
  }
  // The rate flag multiplies the seconds of audio in one iteration by the iteration count and
  // divides by the measured time. At 10 ms per pass, 2.005 s of audio gives about 200.
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
  // Ours is timed again with the same best-of-three method the peers get, so both sides of the
  // ratio are comparable. For example, 10 ms against a peer's 20 ms gives 0.5.
  const double ourSeconds = Seconds([&] { ours.Run(); });
  for (PeerRun& peer : peers) {
    if (!peer.ready()) {
      state.SkipWithError(("peer missing: " + peer.name).c_str());
      return;
    }
    state.counters["ratio_vs_" + peer.name] = ourSeconds / Seconds(peer.run);
  }
}

PeerRun Ladspa(const std::string& name, const std::string& file, const std::string& label,
               const std::map<std::string, float>& controls = {}, int instances = 0) {
  // Both closures share ownership, which keeps the peer alive as long as its PeerRun.
  // std::function needs copyable captures, so a unique_ptr would not compile here.
  auto peer = std::make_shared<LadspaPlanarPeer>(file, label, controls, instances);
  return {name, [peer] { return peer->Ready(); }, [peer] { peer->Run(); }};
}

PeerRun Sox(const char* effect, std::vector<std::string> options = {}) {
  auto peer = std::make_shared<SoxPeer>(effect, std::move(options));
  return {std::string("sox_") + effect, [peer] { return peer->Ready(); }, [peer] { peer->Run(); }};
}

PeerRun Rubberband(double semitones) {
  auto peer = std::make_shared<RubberbandPeer>(semitones);
  return {"rubberband", [] { return true; }, [peer] { peer->Run(); }};
}

void BM_MoreStereo(benchmark::State& state) {
  RunEffect(state, "MoreStereo", 0, {},
            {Ladspa("matrix_spatialiser", "matrix_spatialiser_1422.so", "matrixSpatialiser")});
}
void BM_MSMatrix(benchmark::State& state) {
  RunEffect(state, "MSMatrix", 0, {},
            {Ladspa("matrix_ms_st", "matrix_ms_st_1421.so", "matrixMSSt")});
}
void BM_QuasiStereo(benchmark::State& state) {
  // The final 1 forces a single instance; left at 0, a plug-in with one audio input would be run
  // twice. With one input, that instance reads only the left channel.
  RunEffect(state, "QuasiStereo", 0, {}, {Ladspa("caps_wider", "caps.so", "Wider", {}, 1)});
}
void BM_SonicDecimator(benchmark::State& state) {
  RunEffect(state, "Sonic Decimator", 1, {},
            {Ladspa("decimator", "decimator_1202.so", "decimator",
                    {{"Bit depth", 6.0f}, {"Sample rate", 18000.0f}})});
}
void BM_TubeTape(benchmark::State& state) {
  // Parameter 3 is set to 100 when the benchmark argument is 4 and to 0 otherwise, replacing the
  // preset's value.
  RunEffect(state, "Tube/Tape Saturation", 0, {{3, state.range(0) == 4 ? 100.0f : 0.0f}},
            {Ladspa("tap_tubewarmth", "tap_tubewarmth.so", "tap_tubewarmth")});
}
void BM_FrequencyShifter(benchmark::State& state) {
  RunEffect(state, "Frequency Shifter", 4, {},
            {Ladspa("bode_shifter", "bode_shifter_1431.so", "bodeShifter",
                    {{"Frequency shift", 200.0f}})});
}
void BM_HallReverb(benchmark::State& state) {
  RunEffect(state, "Hall Reverb", 0, {},
            {Ladspa("tap_reverb", "tap_reverb.so", "tap_reverb"), Sox("reverb")});
}
void BM_ZarpVerb(benchmark::State& state) {
  RunEffect(state, "ZarpVerb", 7, {},
            {Ladspa("gverb", "gverb_1216.so", "gverb", {}, 1), Sox("reverb")});
}
void BM_FormantPitchShifter(benchmark::State& state) {
  // Both peers shift up by one octave: 12 semitones for rubberband, 1200 cents for sox.
  RunEffect(state, "Formant Pitch Shifter", 4, {}, {Rubberband(12.0), Sox("pitch", {"1200"})});
}
void BM_SpectralDistortion(benchmark::State& state) {
  // No peer: none of the packaged plug-in sets distorts bin by bin in the frequency domain.
  RunEffect(state, "Spectral Distortion", 0, {}, {});
  state.SetLabel("no peer");
}

}  // namespace

BENCHMARK(BM_MoreStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MSMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuasiStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SonicDecimator)->Unit(benchmark::kMillisecond);
// Registers two runs of the same function, one for each value that it reads through
// state.range(0).
BENCHMARK(BM_TubeTape)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyShifter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HallReverb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZarpVerb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormantPitchShifter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralDistortion)->Unit(benchmark::kMillisecond);
