// The audio clip's waveform picture: built for a one-hour stereo clip over a 2,000-pixel
// strip (the whole clip at 79,380 frames a column, and a strip in its middle at 512, the
// finest zoom the overview serves), and a redraw of a 2,000 × 55 body that copies the kept
// picture. Widgets run on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIAudioClipRep.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "tests/support/MIAudioClipSupport.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr long long kHour = 3600LL * kRate;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MIWaveformBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

// A one-hour stereo clip with a varied overview (a slow swell, the channels apart), shown
// in a timeline view.
class HourClip {
public:
  HourClip() : fDoc(kRate), fRootWS("TopLevelContainer", &fDoc) {
    EnsureApplication();
    VostRegisterDocumentModelClasses();
    fRootWS._SetLength(kHour * 2);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(&fRootWS));
    fRoot->setHeight(1000);
    MEAudioClipData* data = mi_test::NewOverviewOnlyClipData(fDoc, kHour, 2, [](long b, long c) {
      const float a = 0.2f + 0.7f * std::fabs(std::sin(static_cast<float>(b) * 0.001f + static_cast<float>(c)));
      return MEAudioClipDataPreviewPoint{a, -a * 0.9f};
    });
    auto* ws = new MEAudioClip(&fDoc, data);
    data->Release(nullptr);
    ws->_SetPos(TVostWSObjPos{&fRootWS, 0, 0, 500});
    fClip = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    fClip->setVerticalPos(500);
    fClip->setHeight(80);
    fRoot->addChild(fClip.get());
    fView = std::make_unique<MITopLevelContainerRep>();
    fView->resize(1200, 700);
    fView->setTopLevelContainer(fRoot.get());
  }

  MIAudioClipRep* rep() const { return dynamic_cast<MIAudioClipRep*>(fView->representationOf(fClip.get())); }

private:
  TVostDoc fDoc;
  TVostTLC fRootWS;
  VostObjCPtr<MIObject> fRoot;
  VostObjCPtr<MIObject> fClip;
  std::unique_ptr<MITopLevelContainerRep> fView;
};

// range(0): frames a column.
void BM_WaveformImageHourStereo(benchmark::State& state) {
  HourClip clip;
  MIAudioClipRep* rep = clip.rep();
  const VostTime F = state.range(0);
  const VostTime from = F * 2000 >= kHour ? 0 : kHour / 2;
  const VostTime to = from + F * 2000 >= kHour ? kHour : from + F * 2000;
  for (auto _ : state) {
    rep->invalidateCachedImage();
    rep->updateCachedImage(from, to, 2000.0, 55.0);
  }
  if (rep->cachedImage().width() < 1999)
    state.SkipWithError("no picture was built");
  state.counters["columns"] = rep->cachedImage().width();
  state.SetItemsProcessed(state.iterations());
}

// The body of the whole clip 2,000 pixels wide redrawn from the kept picture.
void BM_WaveformCachedRedraw(benchmark::State& state) {
  HourClip clip;
  MIAudioClipRep* rep = clip.rep();
  QImage device(2000, 55, QImage::Format_RGB32);
  const MIPixelRect body{0, 0, 2000, 55};
  {
    QPainter painter(&device);
    MITimelinePainter tp(painter, {0, 0}, 55);
    rep->drawBaseBodyRect(tp, body, body);
  }
  const long builds = rep->cachedImageBuilds();
  for (auto _ : state) {
    QPainter painter(&device);
    MITimelinePainter tp(painter, {0, 0}, 55);
    rep->drawBaseBodyRect(tp, body, body);
  }
  if (rep->cachedImageBuilds() != builds)
    state.SkipWithError("the picture was built again instead of copied");
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_WaveformImageHourStereo)->Arg(79380)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveformCachedRedraw)->Unit(benchmark::kMillisecond);
