// Thumbnails of a real movie: a two-second FFmpeg test-source movie imported as a video clip
// of a document with a working movie. The interface thread maps the strip's times through the
// engine; the service's worker decodes them; different slots show different pictures, and
// no picture is ever asked of the working movie off the interface thread.
#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "App/QtWidgetTestSupport.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIThumbnailStrip.h"
#include "Source/MI/Shell/MIMainThreadBridge.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIThumbnailService.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "support/MISilentTimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostChunkList.h"
#include "Source/Vost/VostChunk.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/MIPortFakes.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using vost_video_test::kRate;
using vost_video_test::TestVideoDocument;

// 161 × 121 working pictures keep the test quick.
constexpr int32_t kSmallCodecType = 3;

class MovieThumbnailTest : public QtWidgetTest {
protected:
  static void SetUpTestSuite() {
    QtWidgetTest::SetUpTestSuite();
    sSources = new TestFolder("movie-thumbnails");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=2:size=160x120:rate=25 -c:v mjpeg '" +
                                Movie() + "' </dev/null >/dev/null 2>&1";
    sMade = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete sSources;
    sSources = nullptr;
    QtWidgetTest::TearDownTestSuite();
  }
  static std::string Movie() { return sSources->Path() + "/testsrc.mov"; }

  MovieThumbnailTest() {
    VostRegisterDocumentModelClasses();
    fs::create_directory(fProject);
    fMovie = std::make_unique<TVostMasterMovie>(&fDocument, kSmallCodecType);
    fRoot = VostObjCPtr<MIObject>::Adopt(new MIObject(&fTLC));
    fPort.fVostDoc = &fDoc;
    fPort.fTLC = fRoot.get();
    fRoot->setDivirizDoc(&fPort);
    fRoot->setHeight(1000);
  }
  ~MovieThumbnailTest() override {
    fView.reset();
    fClip.reset();
    fRoot.reset();
    fMovie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  MIVideoClipRep* ShowClip(const std::string& path);
  void FillStrip(MIVideoClipRep* rep, int turns);

  static TestFolder* sSources;
  static bool sMade;
  TestFolder fFolder{"movie-thumbnails-project"};
  std::string fProject = fFolder.Path() + "/project";
  TVostDoc fDoc{kRate};
  TVostTLC fTLC{"tlc", &fDoc};
  TestVideoDocument fDocument{&fDoc, &fTLC, fProject};
  std::unique_ptr<TVostMasterMovie> fMovie;
  mi_test::FakeDocument fPort;
  VostObjCPtr<MIObject> fRoot;
  VostObjCPtr<MIObject> fClip;
  mi_test::SilentTimelineHost fHost;
  std::unique_ptr<MITopLevelContainerRep> fView;
  MIMainThreadBridge fBridge;
  MIThumbnailService fService{fBridge};
};

TestFolder* MovieThumbnailTest::sSources = nullptr;
bool MovieThumbnailTest::sMade = false;

// The movie at `path` as a clip at the start of the timeline, shown at a zoom where its two
// seconds fill most of the view; null when it cannot be imported.
MIVideoClipRep* MovieThumbnailTest::ShowClip(const std::string& path) {
  VostErr err;
  TVostWSObjPos pos{&fTLC, 0, 0, 700};
  auto* clip = new TVideoClip("testsrc.mov", path, &fDocument, nullptr, &err, pos);
  if (!err.IsOK() || clip->GetDuration() <= kRate)
    return nullptr;
  fClip = VostObjCPtr<MIObject>::Adopt(new MIObject(clip));
  fClip->setDivirizDoc(&fPort);
  fClip->setVerticalPos(700);
  fClip->setHeight(80);
  fRoot->addChild(fClip.get());

  fView = std::make_unique<MITopLevelContainerRep>();
  fView->setHost(&fHost);
  fView->resize(700, 400);
  fView->show();
  if (!QTest::qWaitForWindowExposed(fView.get()))
    return nullptr;
  fView->setTopLevelContainer(fRoot.get());
  // A zoom at which the two seconds fill most of the view.
  uint32_t index = 0;
  while (index < 82 && MIFramesPerPixel(index) * 600 > static_cast<double>(clip->GetDuration()))
    ++index;
  fView->setHZoom(index);
  auto* rep = dynamic_cast<MIVideoClipRep*>(fView->representationOf(fClip.get()));
  if (rep != nullptr)
    fView->scrollPoint({rep->getTLCFrame().x, fView->visiblePixelRect().y});
  return rep;
}

// Turns of the request chain until the visible strip is complete (at most `turns`).
void MovieThumbnailTest::FillStrip(MIVideoClipRep* rep, int turns) {
  for (int turn = 0; turn < turns && !rep->hasGeneratedCurrentViewCompletely(); ++turn) {
    fView->viewport()->repaint();
    fBridge.deliverPending();
    ASSERT_TRUE(fService.waitUntilIdle());
  }
}

TEST_F(MovieThumbnailTest, DifferentSlotsOfARealMovieShowDifferentPictures) {
  ASSERT_TRUE(sMade);
  MIVideoClipRep* rep = ShowClip(Movie());
  ASSERT_NE(rep, nullptr);
  const long getPictsOffThread = VostPictureWorkerGetPictCalls();
  FillStrip(rep, 40);
  ASSERT_TRUE(rep->hasGeneratedCurrentViewCompletely());
  EXPECT_EQ(VostPictureWorkerGetPictCalls(), getPictsOffThread);

  // Every picture of the strip was made, each from a slot of its own, and no two are alike.
  const MIPixelRect body = rep->convertRectToTLCCoords(rep->rectForZone(kMIZoneBody));
  const auto strip = MIThumbnailStripLayout(body, body);
  ASSERT_TRUE(strip);
  ASSERT_GE(strip->count, 3);
  std::vector<QImage> pictures;
  for (int64_t i = 0; i < strip->count; ++i) {
    const VostTime t = MIThumbnailClipTime(*strip, body, i, rep->clipDuration());
    const int64_t slot = MIThumbnailSlotOf(t, rep->videoFrameDuration(), rep->nbThumbnailsInClip());
    EXPECT_FALSE(rep->slotFailed(slot)) << i;
    const QImage* picture = fService.find(rep->thumbnailClientId(), slot);
    ASSERT_NE(picture, nullptr) << i;
    EXPECT_EQ(picture->size(), QSize(kMIThumbnailWidth, kMIThumbnailHeight));
    pictures.push_back(*picture);
  }
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j)
      EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
  EXPECT_EQ(fService.decodesStarted(), strip->count);
}

// The movie's file goes after the import: every picture fails once, leaves its slot grey,
// and the strip still ends, each slot asked for once.
TEST_F(MovieThumbnailTest, AMovieThatCannotBeDecodedLeavesGreySlotsAndTheStripEnds) {
  ASSERT_TRUE(sMade);
  const std::string copy = fFolder.Path() + "/gone.mov";
  fs::copy_file(Movie(), copy);
  MIVideoClipRep* rep = ShowClip(copy);
  ASSERT_NE(rep, nullptr);
  // The file the clip reads (the project may keep a copy of its own).
  const auto* clip = static_cast<const TVideoClip*>(fClip->WSObject());
  fs::remove(clip->GetTrimmedChunkList()->GetChunk(0).GetFile()->GetFilePath());
  fs::remove(copy);
  FillStrip(rep, 40);
  ASSERT_TRUE(rep->hasGeneratedCurrentViewCompletely());
  const MIPixelRect body = rep->convertRectToTLCCoords(rep->rectForZone(kMIZoneBody));
  const auto strip = MIThumbnailStripLayout(body, body);
  ASSERT_TRUE(strip);
  for (int64_t i = 0; i < strip->count; ++i)
    EXPECT_TRUE(rep->slotFailed(MIThumbnailSlotOf(MIThumbnailClipTime(*strip, body, i, rep->clipDuration()),
                                                  rep->videoFrameDuration(), rep->nbThumbnailsInClip())));
  EXPECT_LE(fService.decodesStarted(), strip->count);
  EXPECT_EQ(fService.cachedImageCount(), 0u);
  const long decodes = fService.decodesStarted();
  FillStrip(rep, 5);
  fView->viewport()->repaint();
  fBridge.deliverPending();
  ASSERT_TRUE(fService.waitUntilIdle());
  EXPECT_EQ(fService.decodesStarted(), decodes);
}

}  // namespace
