// The thumbnail strip of video clips on a real timeline view, with a frame source of the
// test's own: pictures appear one per request, a frame that cannot be made neither spins
// nor holds up the next, low bodies ask for nothing, clips longer than 2^31 frames ask for
// distinct frames, the strip waits while the document plays, and a representation that has
// gone receives nothing. The worker is the service's own thread throughout.
#include <QPainter>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "MITimelineInteractionSupport.h"
#include "Source/MI/Model/MIThumbnailStrip.h"
#include "Source/MI/Shell/MIMainThreadBridge.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIThumbnailService.h"

namespace mi_test {
namespace {

// What the fake decoder was asked, shared with the worker.
struct FakeFrames {
  std::mutex mutex;
  std::vector<int64_t> asked;
  std::set<int64_t> failing;
  std::atomic<int> decodes{0};
  std::atomic<int> offWorker{0};
};

QColor ColourOf(int64_t value) { return QColor::fromHsv(static_cast<int>((value / 1000) % 36) * 10, 255, 220); }

class FakeDecoder : public MIThumbnailDecoder {
public:
  explicit FakeDecoder(FakeFrames* frames) : fFrames(frames) {}
  QImage decode(const VostPictureSource& source, int width, int height) override {
    fFrames->decodes++;
    if (!VostIsPictureWorkerThread())
      fFrames->offWorker++;
    std::lock_guard lock(fFrames->mutex);
    fFrames->asked.push_back(source.value);
    if (fFrames->failing.count(source.value) != 0)
      return {};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ColourOf(source.value));
    return image;
  }
  FakeFrames* fFrames;
};

class PlayingHost : public SelectingHost {
public:
  bool isDocumentPlaying() const override { return fPlaying; }
  bool fPlaying = false;
};

class VideoClipRepTest : public InteractionTest {
protected:
  VideoClipRepTest() {
    MIVideoClipRep::setSourceMapper([this](const MIVideoClipRep&, VostTime t, VostPictureSource& source) {
      if (fUnmappable.count(t) != 0)
        return false;
      source.path = "fake";
      source.stream = 1;
      source.value = t;
      source.scale = 48000;
      return true;
    });
  }
  ~VideoClipRepTest() override {
    fView.reset();
    MIVideoClipRep::setSourceMapper({});
  }

  // A video clip whose body holds `pictures` thumbnails, in a view with the real kinds.
  MIVideoClipRep* MakeClip(int pictures, VostTime length = 0) {
    if (length != 0)
      fRootWS._SetLength(length + 2048 * 1000);
    MakeInteractionView(600, 400, false);
    fView->setHost(&fPlayingHost);
    // Sized once the title height is known: the body holds exactly that many pictures.
    MIObject* clip = fClip != nullptr ? fClip : Add<VideoClipWS>(fRoot.get(), 0, 700, 2048 * 100, 80);
    fView->setTopLevelContainer(fRoot.get());
    auto* rep = dynamic_cast<MIVideoClipRep*>(fView->representationOf(clip));
    EXPECT_NE(rep, nullptr);
    const double h = rep->getBodyRect().height - 3.0;
    const int64_t step = static_cast<int64_t>(h * 1.333 + 2.0);
    clip->WSObject()->_SetLength(length != 0 ? length : (pictures * step + 1) * 2048);
    rep->recreateFrame();
    fClip = clip;
    return rep;
  }

  MIPixelRect Body(const MIVideoClipRep* rep) const { return rep->convertRectToTLCCoords(rep->rectForZone(kMIZoneBody)); }
  // The centre of picture i as a device pixel, and the colour the grab shows there.
  QRgb PictureCentre(const QImage& grab, const MIVideoClipRep* rep, int64_t i) const {
    const MIPixelRect body = Body(rep);
    const auto strip = MIThumbnailStripLayout(body, body);
    const MIPixelRect r = MIThumbnailRect(*strip, body, i);
    return grab.pixel(Pixel(r.x + r.width / 2, r.y + r.height / 2));
  }
  VostTime TimeOf(const MIVideoClipRep* rep, int64_t i) const {
    const MIPixelRect body = Body(rep);
    const auto strip = MIThumbnailStripLayout(body, body);
    const VostTime frame = rep->videoFrameDuration();
    return MIThumbnailSlotOf(MIThumbnailClipTime(*strip, body, i, rep->clipDuration()), frame,
                             MIThumbnailSlotCount(rep->clipDuration(), frame)) * frame;
  }

  void CheckFailingFrame(bool decodeFails, int decodes);

  // One turn of the chain: a drawing, the posted request, the worker's picture back.
  QImage Turn() {
    QImage grab = Grab();
    fBridge.deliverPending();
    EXPECT_TRUE(fService.waitUntilIdle());
    return grab;
  }

  MIMainThreadBridge fBridge;
  FakeFrames fFrames;
  MIThumbnailService fService{fBridge, [this] { return std::make_unique<FakeDecoder>(&fFrames); }};
  std::set<VostTime> fUnmappable;
  PlayingHost fPlayingHost;
  MIObject* fClip = nullptr;
};

TEST_F(VideoClipRepTest, ThreeMissingThumbnailsAppearOnePerRequest) {
  MIVideoClipRep* rep = MakeClip(3);
  const QColor background = rep->backgroundColor();
  // The first drawing asks for the first picture only and makes nothing by itself.
  QImage grab = Grab();
  EXPECT_EQ(fFrames.decodes, 0);
  EXPECT_TRUE(rep->thumbnailInProgress());
  EXPECT_TRUE(SameColour(PictureCentre(grab, rep, 0), Qt::black));
  EXPECT_TRUE(SameColour(PictureCentre(grab, rep, 1), background));
  EXPECT_TRUE(SameColour(PictureCentre(grab, rep, 2), background));
  EXPECT_EQ(fService.incompleteClients(&fPort), std::vector<uint64_t>{rep->thumbnailClientId()});
  for (int made = 1; made <= 3; ++made) {
    fBridge.deliverPending();
    ASSERT_TRUE(fService.waitUntilIdle());
    EXPECT_EQ(fFrames.decodes, made);
    grab = Grab();
    for (int i = 0; i < 3; ++i) {
      const QColor expected = i < made ? ColourOf(TimeOf(rep, i)) : i == made ? QColor(Qt::black) : background;
      EXPECT_TRUE(SameColour(PictureCentre(grab, rep, i), expected)) << made << " " << i;
    }
  }
  // Complete: nothing more is asked, the strip leaves the document's list and is kept.
  Turn();
  Turn();
  EXPECT_EQ(fFrames.decodes, 3);
  EXPECT_TRUE(rep->hasGeneratedCurrentViewCompletely());
  EXPECT_TRUE(fService.incompleteClients(&fPort).empty());
  EXPECT_FALSE(rep->cachedBodyImage().isNull());
  EXPECT_EQ(rep->startTimeOfCurrentView(), rep->endTimeOfCurrentView() - 2 * rep->thumbDurationOfCurrentView());
  EXPECT_EQ(rep->endTimeOfCurrentView(), TimeOf(rep, 2));
  std::set<int64_t> asked(fFrames.asked.begin(), fFrames.asked.end());
  EXPECT_EQ(asked, (std::set<int64_t>{TimeOf(rep, 0), TimeOf(rep, 1), TimeOf(rep, 2)}));
  EXPECT_EQ(fFrames.offWorker, 0);
}

// The second picture cannot be made: `decodeFails` has the worker's decoder give nothing,
// otherwise there is nothing to map it to. Either way it is asked for once at most.
void VideoClipRepTest::CheckFailingFrame(bool decodeFails, int decodes) {
  MIVideoClipRep* rep = MakeClip(3);
  const VostTime bad = TimeOf(rep, 1);
  (decodeFails ? fFrames.failing : fUnmappable) = {bad};
  QImage grab;
  for (int turn = 0; turn < 12; ++turn)
    grab = Turn();
  EXPECT_EQ(fFrames.decodes, decodes);
  EXPECT_TRUE(rep->slotFailed(MIThumbnailSlotOf(bad, rep->videoFrameDuration(), rep->nbThumbnailsInClip())));
  EXPECT_TRUE(SameColour(PictureCentre(grab, rep, 0), ColourOf(TimeOf(rep, 0))));
  EXPECT_TRUE(SameColour(PictureCentre(grab, rep, 1), QColor(128, 128, 128)));
  EXPECT_TRUE(SameColour(PictureCentre(grab, rep, 2), ColourOf(TimeOf(rep, 2))));
  EXPECT_TRUE(rep->hasGeneratedCurrentViewCompletely());
  EXPECT_FALSE(rep->thumbnailInProgress());
  // Invalidating the clip drops the pictures and the failure marks: all are asked again.
  rep->invalidate();
  EXPECT_FALSE(rep->hasThumbnailsArray());
  EXPECT_EQ(fService.cachedImageCount(), 0u);
  fFrames.failing.clear();
  fUnmappable.clear();
  for (int turn = 0; turn < 6; ++turn)
    Turn();
  EXPECT_EQ(fFrames.decodes, decodes + 3);
}

TEST_F(VideoClipRepTest, AFrameTheDecoderCannotMakeNeitherSpinsNorHoldsUpTheNext) { CheckFailingFrame(true, 3); }

TEST_F(VideoClipRepTest, AFrameWithNothingToMapNeitherSpinsNorHoldsUpTheNext) { CheckFailingFrame(false, 2); }

TEST_F(VideoClipRepTest, BodiesUpToThreePixelsHighAskForNothing) {
  MIVideoClipRep* rep = MakeClip(3);
  QImage image(400, 20, QImage::Format_ARGB32_Premultiplied);
  for (const double height : {0.0, 0.5, 1.0, 1.5, 2.0, 2.25, 3.0, 3.9}) {
    QPainter painter(&image);
    MITimelinePainter tp(painter, {0.0, 0.0}, image.height());
    rep->drawBaseBodyRect(tp, {0, 0, 300, height}, {0, 0, 300, std::max(height, 0.2)});
    EXPECT_FALSE(rep->thumbnailInProgress()) << height;
  }
  EXPECT_EQ(fBridge.pendingCount(), 0u);
  // Four pixels leave one for a picture.
  QPainter painter(&image);
  MITimelinePainter tp(painter, {0.0, 0.0}, image.height());
  rep->drawBaseBodyRect(tp, {0, 0, 300, 4}, {0, 0, 300, 4});
  EXPECT_TRUE(rep->thumbnailInProgress());
}

TEST_F(VideoClipRepTest, AClipLongerThanTwoToTheThirtyOneFramesAsksForDistinctFramesAtItsEnd) {
  const VostTime length = (VostTime{1} << 33) + 12'345;
  MIVideoClipRep* rep = MakeClip(0, length);
  const MIPixelRect body = Body(rep);
  fView->scrollPoint({body.maxX() - 600.0, fView->visiblePixelRect().y});
  for (int turn = 0; turn < 30 && !rep->hasGeneratedCurrentViewCompletely(); ++turn)
    Turn();
  ASSERT_TRUE(rep->hasGeneratedCurrentViewCompletely());
  ASSERT_GE(fFrames.asked.size(), 3u);
  int64_t previous = 0;
  for (const int64_t value : fFrames.asked) {
    EXPECT_GT(value, int64_t{1} << 31);
    EXPECT_GT(value, previous);  // left to right, no frame twice
    EXPECT_LE(value, length);
    previous = value;
  }
  EXPECT_GT(rep->endTimeOfCurrentView(), int64_t{1} << 32);
}

TEST_F(VideoClipRepTest, WhilePlayingNothingIsAskedUntilPlaybackStopsOrPauses) {
  MIVideoClipRep* rep = MakeClip(3);
  fPlayingHost.fPlaying = true;
  Turn();
  Turn();
  EXPECT_EQ(fFrames.decodes, 0);
  EXPECT_FALSE(rep->thumbnailInProgress());
  EXPECT_EQ(fService.incompleteClients(&fPort).size(), 1u);
  fPlayingHost.fPlaying = false;
  fService.restartGenerationOfThumbnails(&fPort);
  for (int turn = 0; turn < 5; ++turn)
    Turn();
  EXPECT_EQ(fFrames.decodes, 3);
  EXPECT_TRUE(fService.incompleteClients(&fPort).empty());
}

TEST_F(VideoClipRepTest, ARepresentationThatHasGoneReceivesNothing) {
  MIVideoClipRep* rep = MakeClip(3);
  Grab();
  const uint64_t id = rep->thumbnailClientId();
  // The request is due and handed to the worker; then the window's view closes.
  fBridge.deliverPending();
  EXPECT_TRUE(rep->thumbnailInProgress());
  fView.reset();
  EXPECT_FALSE(fService.hasClient(id));
  EXPECT_TRUE(fService.incompleteClients(&fPort).empty());
  ASSERT_TRUE(fService.waitUntilIdle());
  EXPECT_EQ(fService.deliveries(), 0);
  EXPECT_EQ(fService.cachedImageCount(), 0u);
  // A request posted by a drawing and due only after the representation went is dropped.
  rep = MakeClip(3);
  Grab();
  fView.reset();
  fBridge.deliverPending();
  ASSERT_TRUE(fService.waitUntilIdle());
  EXPECT_EQ(fService.deliveries(), 0);
  fService.forgetDocument(&fPort);
}

TEST_F(VideoClipRepTest, TheCacheKeepsTheMostRecentlyUsedPicturesWithinItsCap) {
  const size_t one = size_t{kMIThumbnailWidth} * kMIThumbnailHeight * 4;
  MIThumbnailService small(fBridge, [this] { return std::make_unique<FakeDecoder>(&fFrames); }, 3 * one);
  QImage picture(kMIThumbnailWidth, kMIThumbnailHeight, QImage::Format_RGB32);
  for (int64_t slot = 0; slot < 3; ++slot)
    small.insert(7, slot, picture.copy());
  ASSERT_NE(small.find(7, 0), nullptr);  // slot 0 is now the most recent
  small.insert(7, 3, picture.copy());
  EXPECT_EQ(small.find(7, 1), nullptr);
  EXPECT_NE(small.find(7, 0), nullptr);
  EXPECT_NE(small.find(7, 3), nullptr);
  for (int64_t slot = 10; slot < 100; ++slot)
    small.insert(8, slot, picture.copy());
  EXPECT_LE(small.cacheBytes(), small.cacheCapacity());
  EXPECT_EQ(small.cachedImageCount(), 3u);
  small.dropImagesOf(8);
  EXPECT_EQ(small.cacheBytes(), 0u);
}

}  // namespace
}  // namespace mi_test
