// The synchronisation tick keeps each open document's working movie with its audio; every
// other code changes nothing.
#include "Source/MI/Model/MISyncTickHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMovie.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"
#include "support/MIPortFakes.h"
#include "support/TestFolder.h"

namespace {

// One PAL frame at the default document rate; the test movie has 24 units a frame.
constexpr VostTime kPalFrame = 1764;

// A document, which joins the engine's open documents as it is made, with a 50-frame video
// clip at its start.
class OpenVideoDocument {
public:
  explicit OpenVideoDocument(const std::string& folder) {
    VostRegisterDocumentModelClasses();
    std::filesystem::create_directory(folder + "/project");
    const std::string source = folder + "/colours.mov";
    fMadeMovie = WriteColourMovie(source, 50, 64, 48, 25, 1);
    fDoc = std::make_unique<TVostDoc>(kVostDefaultAudioFrameRate, (folder + "/project").c_str());
    VostErr err;
    TVostWSObjPos pos{fDoc->GetTLC(), 0, 0, 0};
    new TVideoClip("clip", source, fDoc->GetVideoDocument(), nullptr, &err, pos);
    fDoc->GetTLC()->_SetLength(50 * kPalFrame);
  }

  QTTimeValue MovieTime() const { return fDoc->GetMasterMovie()->GetMovie()->GetClock().GetValue(); }
  MEWSObjAudioPlayer& Player() const { return *fDoc->GetDocPlayer()->GetPlayer(0); }

  bool fMadeMovie = false;
  std::unique_ptr<TVostDoc> fDoc;
};

TEST(MISyncTickHandlerTest, OnlyTheTickBringsAFollowingMovieToTheAudio) {
  TestFolder folder("synctick");
  OpenVideoDocument open(folder.Path());
  ASSERT_TRUE(open.fMadeMovie);
  open.Player().Seek(10 * kPalFrame + 880);
  ASSERT_EQ(open.MovieTime(), 0);
  MISyncTickHandler handler;
  for (unsigned long code : {0ul, kVostNotifyModelChanged, kVostNotifyAudioDataChanged, kVostNotifyOutputDeviceChanged,
                             kVostNotifyEndOfDocument, 1977ul}) {
    handler.notificationReceived(code, nullptr);
    EXPECT_EQ(open.MovieTime(), 0) << code;
  }
  EXPECT_EQ(handler.ticksHandled(), 0u);

  handler.notificationReceived(kVostNotifySyncTick, nullptr);
  EXPECT_EQ(handler.documentsWalked(), 1);
  EXPECT_EQ(open.MovieTime(), 240);
  EXPECT_EQ(handler.moviesAdjusted(), 1u);
  // Within a frame of the audio the movie is left alone.
  open.Player().Seek(10 * kPalFrame + 1000);
  handler.notificationReceived(kVostNotifySyncTick, nullptr);
  EXPECT_EQ(open.MovieTime(), 240);
  EXPECT_EQ(handler.moviesAdjusted(), 1u);
  // A document whose movie does not follow the audio is walked past.
  open.fDoc->SetDoesUpdateMovieVostTime(false);
  open.Player().Seek(30 * kPalFrame);
  handler.notificationReceived(kVostNotifySyncTick, nullptr);
  EXPECT_EQ(open.MovieTime(), 240);
  EXPECT_EQ(handler.ticksHandled(), 3u);
}

TEST(MISyncTickHandlerTest, WithNoDocumentTheTickWalksAnEmptyArray) {
  ASSERT_EQ(TVostMediaEngine::GetNbDocs(), 0);
  MISyncTickHandler handler;
  handler.notificationReceived(kVostNotifySyncTick, nullptr);
  EXPECT_EQ(handler.ticksHandled(), 1u);
  EXPECT_EQ(handler.documentsWalked(), 0);
  EXPECT_EQ(handler.moviesAdjusted(), 0u);
}

// The services broadcast the tick on their own thread; the handler hears it through a
// listener, and only once that listener has subscribed.
TEST(MISyncTickHandlerTest, TicksBroadcastBeforeTheListenerSubscribedAreNotDelivered) {
  mi_test::FakeAppServices app;
  MEApplicationServices services;
  MISyncTickHandler handler;
  MIObjCProxyListener listener(&handler);
  services.Notify(kVostNotifySyncTick, nullptr);
  app.RunPosted();
  EXPECT_EQ(handler.ticksHandled(), 0u);
  services.Subscribe(&listener);
  std::thread sync([&] { services.Notify(kVostNotifySyncTick, nullptr); });
  sync.join();
  EXPECT_EQ(handler.ticksHandled(), 0u);
  app.RunPosted();
  EXPECT_EQ(handler.ticksHandled(), 1u);
  services.Unsubscribe(&listener);
}

}  // namespace
