// Video thumbnails: painting the visible strip of a two-hour clip whose pictures are all
// kept (1920 pixels of it, at a zoom where the whole clip is 168,750 pixels wide); one
// thumbnail decoded and scaled on the thumbnail worker's decoder, from a 720 × 576 Motion
// JPEG movie, at times that jump about the file; and the cache's memory while it is filled
// with far more pictures than it keeps (reported as counters, never asserted).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIThumbnailStrip.h"
#include "Source/MI/Shell/MIMainThreadBridge.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIThumbnailService.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "tests/support/TestFolder.h"

namespace {

constexpr uint32_t kRate = 48000;

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "MIThumbnailsBench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
}

class VideoClipWS : public TVostWSObj {
public:
  VideoClipWS(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return VostWSObjType::kVideoClip; }
};

class NoDecoder : public MIThumbnailDecoder {
public:
  QImage decode(const VostPictureSource&, int, int) override { return {}; }
};

void BM_PaintStripOfTwoHourClip(benchmark::State& state) {
  EnsureApplication();
  VostRegisterDocumentModelClasses();
  TVostDoc doc(kRate);
  TVostTLC tlc("tlc", &doc);
  auto* ws = new VideoClipWS("clip", &doc);
  const VostTime duration = VostTime{kRate} * 7200;
  ws->_SetPos(TVostWSObjPos{&tlc, 0, 0, 0});
  ws->_SetLength(duration);
  auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
  MIMainThreadBridge bridge;
  MIThumbnailService service(bridge, [] { return std::make_unique<NoDecoder>(); });

  const MIPixelRect body{0, 0, static_cast<double>(duration) / 2048.0, 80};
  const MIPixelRect clip{50'000, 0, 1920, 80};
  MIVideoClipRep rep(body, nullptr);
  rep.setRepresentedObject(object.get());
  QImage target(1920, 80, QImage::Format_ARGB32_Premultiplied);
  const auto draw = [&] {
    QPainter painter(&target);
    MITimelinePainter tp(painter, {clip.x, 0}, target.height());
    rep.drawBaseBodyRect(tp, body, clip);
  };
  // Every visible picture kept, as once the strip is complete.
  draw();
  const auto strip = MIThumbnailStripLayout(body, clip);
  QImage picture(kMIThumbnailWidth, kMIThumbnailHeight, QImage::Format_RGBA8888);
  picture.fill(Qt::darkCyan);
  for (int64_t i = strip->first; i <= strip->last; ++i)
    service.insert(rep.thumbnailClientId(), MIThumbnailSlotOf(MIThumbnailClipTime(*strip, body, i, duration),
                                                              rep.videoFrameDuration(), rep.nbThumbnailsInClip()),
                   picture);
  for (auto _ : state)
    draw();
  state.counters["pictures"] = static_cast<double>(strip->last - strip->first + 1);
  state.counters["slots"] = static_cast<double>(rep.nbThumbnailsInClip());
  state.counters["complete"] = rep.hasGeneratedCurrentViewCompletely() ? 1 : 0;
  object.reset();
  delete ws;
}
BENCHMARK(BM_PaintStripOfTwoHourClip)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndScaleOneThumbnail(benchmark::State& state) {
  TestFolder folder("thumbnail-bench");
  const std::string path = folder.Path() + "/pal.mov";
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 250 "
                              "-c:v mjpeg -q:v 3 '" + path + "'";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("no ffmpeg command line");
    return;
  }
  std::unique_ptr<MIThumbnailDecoder> decoder = MIMakeMovieThumbnailDecoder();
  VostPictureSource source;
  source.path = path;
  source.stream = 1;
  source.scale = 25;
  source.width = 720;
  source.height = 576;
  int64_t frame = 0;
  for (auto _ : state) {
    // Far apart, as the pictures of a strip are, backwards now and then.
    frame = (frame + 97) % 250;
    source.value = frame;
    QImage image = decoder->decode(source, kMIThumbnailWidth, kMIThumbnailHeight);
    benchmark::DoNotOptimize(image);
    if (image.isNull())
      state.SkipWithError("no picture");
  }
}
BENCHMARK(BM_DecodeAndScaleOneThumbnail)->Unit(benchmark::kMillisecond);

void BM_CacheMemoryWhileFilling(benchmark::State& state) {
  EnsureApplication();
  MIMainThreadBridge bridge;
  MIThumbnailService service(bridge, [] { return std::make_unique<NoDecoder>(); });
  QImage picture(kMIThumbnailWidth, kMIThumbnailHeight, QImage::Format_RGBA8888);
  picture.fill(Qt::darkCyan);
  size_t peak = 0;
  int64_t slot = 0;
  for (auto _ : state) {
    // A fresh picture each time, as the worker delivers them.
    service.insert(static_cast<uint64_t>(slot % 7) + 1, slot, picture.copy());
    peak = std::max(peak, service.cacheBytes());
    ++slot;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["cap_MiB"] = static_cast<double>(service.cacheCapacity()) / (1 << 20);
  state.counters["kept"] = static_cast<double>(service.cachedImageCount());
  state.counters["inserted"] = static_cast<double>(slot);
}
BENCHMARK(BM_CacheMemoryWhileFilling)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
