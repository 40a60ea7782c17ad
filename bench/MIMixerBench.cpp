// The mixer's meter clock and the generic effect editor on the offscreen platform: one
// pass over 384 meters that all changed, and one where none did (which paints nothing);
// building a 32-row editor; and how many audio blocks pass between a slider move and
// the running effect seeing its value.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Source/MI/Palettes/MIContinuousSliderValues.h"
#include "Source/MI/Palettes/MIMixerView.h"
#include "Source/MI/Palettes/MIRuroVudoriEditor.h"
#include "Source/QUEX/QUEXHostServices.h"
#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/QUEX/VQUEXPluginClass.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MECoreAudioPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

namespace {

constexpr uint32_t kRate = 48000;


// A document on a 128-channel device with every virtual output in use: 64 real, 64 stereo
// and 64 mono strips, 384 meters, all in view.
class FullMixer {
 public:
  FullMixer() : fPlayer(kRate, 512 * 8, 8) {
    VostRegisterDocumentModelClasses();
    TVostMediaEngine::SetOutputDeviceInfo({kRate, 128, 512, "Bench"});
    TVostMediaEngine::SetCoreAudioPlayer(&fPlayer);
    fDoc = std::make_unique<TVostDoc>(kRate);
    fDoc->GetBroadcaster()->Notify(kVostNotifyStereoVAORoutingChanged, reinterpret_cast<void*>(intptr_t(63)));
    fDoc->GetBroadcaster()->Notify(kVostNotifyMonoVAORoutingChanged, reinterpret_cast<void*>(intptr_t(63)));
    fMixer = std::make_unique<MIMixerView>();
    fMixer->updateContentForVostDoc(fDoc.get());
    fMixer->setMaximumWidth(QWIDGETSIZE_MAX);
    fMixer->resize(192 * 99 + 20, fMixer->height());
    fMixer->show();
    fMixer->resizeSubviewsOfSplitView();
    QApplication::processEvents();
    fMixer->terminateDrawingThread();  // the benchmark drives the passes itself
  }
  ~FullMixer() {
    fMixer.reset();
    fDoc.reset();
    TVostMediaEngine::SetCoreAudioPlayer(nullptr);
  }

  long meters() const {
    return 2 * long(fMixer->realParts().size() + fMixer->virtualParts().size() + fMixer->virtualMonoParts().size());
  }

  // One device buffer with every output at the peak.
  void Feed(float peak) {
    MEMixingInfo& m = *fDoc->GetMixingInfo();
    const long frames = m.GetMirrorFrames();
    std::vector<float> stereo(size_t(2 * frames), peak), mono(size_t(frames), peak), rao(size_t(128 * frames), peak);
    m.ResetVAOMirrorBuffers(frames);
    for (long v = 0; v < 64; ++v) {
      m.AddBufferToVAOMirrorBuffer(true, v, stereo.data(), 0, frames);
      m.AddBufferToVAOMirrorBuffer(false, v, mono.data(), 0, frames);
    }
    m.AnalyzeVAOMirrorBuffers(frames);
    m.AnalyzeRAOBuffer(rao.data(), frames);
  }

  MECoreAudioPlayer fPlayer;
  std::unique_ptr<TVostDoc> fDoc;
  std::unique_ptr<MIMixerView> fMixer;
};

void BM_MeterPassAllChanged(benchmark::State& state) {
  FullMixer mixer;
  float peak = 0.9f;
  long repainted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    peak = peak > 0.5f ? 0.25f : 0.9f;  // every meter moves, up or down, each pass
    mixer.Feed(peak);
    state.ResumeTiming();
    repainted = mixer.fMixer->meterPass();
    // The window's one repaint of the changed meters.
    QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QApplication::processEvents();
  }
  state.counters["meters"] = double(mixer.meters());
  state.counters["repainted"] = double(repainted);
}
BENCHMARK(BM_MeterPassAllChanged)->Unit(benchmark::kMillisecond);

void BM_MeterPassUnchanged(benchmark::State& state) {
  FullMixer mixer;
  mixer.Feed(0.5f);
  mixer.fMixer->meterPass();
  long repainted = 0;
  for (auto _ : state) {
    repainted += mixer.fMixer->meterPass();
    QApplication::processEvents();
  }
  state.counters["meters"] = double(mixer.meters());
  state.counters["repainted"] = double(repainted);
}
BENCHMARK(BM_MeterPassUnchanged)->Unit(benchmark::kMicrosecond);

// ---- the generic editor ----

class BenchEffect : public VQUEXPlugin {
 public:
  explicit BenchEffect(const VQUEXPluginClass* c) : VQUEXPlugin(c) {}
  bool SetParamValue(long i, float v) override {
    // The audio block running when the value lands.
    if (fBlock != nullptr) fWrittenIn.store(fBlock->load(std::memory_order_relaxed), std::memory_order_relaxed);
    fValues[size_t(i)].store(v, std::memory_order_release);
    return true;
  }
  const std::atomic<long>* fBlock = nullptr;
  std::atomic<long> fWrittenIn{0};
  float GetParamValue(long i) const override { return fValues[size_t(i)].load(std::memory_order_acquire); }
  void ProcessFramesAdd(long) override {}
  std::array<std::atomic<float>, 32> fValues{};
};

class BenchEffectClass : public VQUEXPluginClass {
 public:
  explicit BenchEffectClass(long n) : fN(n) {}
  const char* GetManufacturerName() const override { return "Bench"; }
  const char* GetPluginName() const override { return "Bench Effect"; }
  VQUEXPlugin* CreatePlugin() const override { return new BenchEffect(this); }
  void* CreateView(void*) const override { return nullptr; }
  long GetNbParams() const override { return fN; }
  void GetParamInfo(QUEXParamInfo* info, long i) const override {
    *info = QUEXParamInfo{};
    std::snprintf(info->name, sizeof info->name, "Parameter %ld", i + 1);
    info->unit = i % 2 == 0 ? 8 : 0;
    info->absMinVal = 0.0f;
    info->absMaxVal = 20000.0f;
    info->minVal = 20.0f;
    info->maxVal = 20000.0f;
    info->defVal = 1000.0f;
  }

 private:
  long fN;
};

class BenchAccess : public QUEXObjectAccess {
 public:
  explicit BenchAccess(const VQUEXPluginClass& c)
      : fEffect(static_cast<BenchEffect*>(c.CreatePlugin())), fPreset(c.CreatePresetFromFactoryPreset(0)) {}
  TVostWSObj* GetWSObject(void*) const override { return reinterpret_cast<TVostWSObj*>(0x10); }
  VQUEXPlugin* GetPlugin(TVostWSObj*) const override { return fEffect.get(); }
  QUEXRuroVudoriPreset* GetPluginPreset(TVostWSObj*) const override { return fPreset.get(); }
  void SetPluginPreset(TVostWSObj*, QUEXRuroVudoriPreset* p) override { fPreset.reset(p); }
  std::unique_ptr<BenchEffect> fEffect;
  std::unique_ptr<QUEXRuroVudoriPreset> fPreset;
};

void* const kObject = reinterpret_cast<void*>(0x20);

void BM_EditorBuild32Rows(benchmark::State& state) {
  BenchEffectClass effectClass(32);
  BenchAccess access(effectClass);
  for (auto _ : state) {
    std::unique_ptr<QUEXRuroVudori> editor(QUEXRuroVudori::Create(kObject, &access));
    editor->postInit(nullptr);
    benchmark::DoNotOptimize(editor.get());
  }
}
BENCHMARK(BM_EditorBuild32Rows)->Unit(benchmark::kMillisecond);

// An audio thread runs 256-frame blocks back to back and notes the block at which it
// first sees each new value; the interface moves a slider and waits for it.
void BM_SliderMoveToAudioThread(benchmark::State& state) {
  BenchEffectClass effectClass(4);
  BenchAccess access(effectClass);
  std::unique_ptr<QUEXRuroVudori> editor(QUEXRuroVudori::Create(kObject, &access));
  editor->postInit(nullptr);
  BenchEffect& effect = *access.fEffect;
  std::atomic<bool> stop{false};
  std::atomic<long> block{0};
  std::atomic<float> seen{0.0f};
  std::atomic<long> seenAt{0};
  effect.fBlock = &block;
  std::thread audio([&] {
    float last = -1.0f;
    while (!stop.load(std::memory_order_relaxed)) {
      const long b = block.load(std::memory_order_relaxed) + 1;
      const float v = effect.GetParamValue(1);
      if (v != last) {
        last = v;
        seenAt.store(b, std::memory_order_relaxed);
        seen.store(v, std::memory_order_release);
      }
      // Stands for processing one block of 256 frames at 48 kHz (5.3 ms) scaled down.
      for (int i = 0; i < 2000; ++i)
        benchmark::DoNotOptimize(i);
      block.store(b, std::memory_order_relaxed);
    }
  });
  long worst = 0;
  long nextBlock = 0;
  long moves = 0;
  int step = 0;
  for (auto _ : state) {
    const double fraction = (++step % 2 == 0) ? 0.25 : 0.75;
    MISetSliderValue(*editor->fSlider[1], fraction);
    editor->fSliderAction(editor->fSlider[1]);
    const float target = effect.GetParamValue(1);
    while (seen.load(std::memory_order_acquire) != target) {
    }
    // The value landed while block w + 1 ran (w: the last finished block); block w + 2 is
    // the next to start. Above 0: blocks that started after it and still missed it.
    const long late = seenAt.load(std::memory_order_relaxed) - effect.fWrittenIn.load() - 2;
    worst = std::max(worst, late);
    nextBlock += late <= 0 ? 1 : 0;
    ++moves;
  }
  stop.store(true);
  audio.join();
  state.counters["worst_blocks_late"] = double(worst);
  // Moves that the next block saw; the rest waited for an audio thread the system had
  // descheduled (this one is not a real-time thread).
  state.counters["seen_by_next_block_pct"] = moves > 0 ? 100.0 * double(nextBlock) / double(moves) : 0.0;
}
BENCHMARK(BM_SliderMoveToAudioThread)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

}  // namespace

// The application lives in main, so that it goes before the toolkit's own statics.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
