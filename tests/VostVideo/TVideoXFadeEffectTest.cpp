/*
 * Tests the transition a container makes for two overlapping clips: what GetTransitionFor derives
 * from the overlap and what becomes of it later. AddClip puts clips into a track, the track makes
 * the transition or returns the one it has, and Progress reads the from and to values out of its
 * description. AddRef and Release count uses. After the last release the transition leaves the
 * tree, while its description stays with the document under that pair, so a later request can
 * bring it back. Application services are global to the media engine and must be cleared by the
 * test that sets them.
 */
#include "Source/Vost/TVideoXFadeEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostEffectDesc.h"
#include "VostVideo/VostVideoTestSupport.h"
#include "support/TestFolder.h"

using namespace vost_video_test;

namespace {

class TransitionTest : public ::testing::Test {
protected:
  // The start frame counts from the parent, so a clip in a track at frame 10 begins 10 frames
  // later in absolute time.
  TVideoClip* AddClip(TVostWSObj* parent, VostTime startFrame, VostTime frames) {
    TVostWSObjPos pos{parent, 0, startFrame * kFrame, 0};
    auto* clip = new TVideoClip("clip", &fDoc, &fFile, frames * kFrame, pos);
    clip->_SetPos(pos);
    return clip;
  }
  static std::pair<float, float> Progress(const TVideoXFadeEffect& transition) {
    float from = 0.0f;
    float to = 0.0f;
    GetFromAndToParamOfTransition(transition.GetEffectDesc(), from, to);
    return {from, to};
  }

  TVostDoc fDoc{kRate};
  TestChunkFile fFile{&fDoc, 0};
  TVostTLC fTLC{"tlc", &fDoc};
};

// Two clips a and b (start and length in frames) and the transition made for them.
struct KindCase {
  VostTime aStart, aFrames, bStart, bFrames;
  // 0 when a starts and ends first, 1 when b does, 2 when one span holds the other or both are the
  // same.
  int32_t kind;
  VostTime start, frames;
  // Compared exactly, which works because the fractions in these tests, such as 0.25 or 0.375, are
  // sums of powers of two and survive in a float without rounding.
  float from, to;
};

TEST_F(TransitionTest, KindSpanAndProgressFollowHowThePairOverlaps) {
  const KindCase cases[] = {
      {0, 100, 20, 50, 2, 20, 50, 0.5f, 0.5f},   // b inside a
      {0, 100, 80, 50, 0, 80, 20, 0.0f, 1.0f},   // a then b
      {80, 50, 0, 100, 1, 80, 20, 1.0f, 0.0f},   // b then a
      {20, 50, 0, 100, 2, 20, 50, 0.5f, 0.5f},   // a inside b
      {0, 100, 0, 100, 2, 0, 100, 0.5f, 0.5f},   // the same span
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "a " << c.aStart << "+" << c.aFrames << ", b " << c.bStart << "+" << c.bFrames);
    TVostContainer* track = new TVostContainer("track", &fDoc);
    // The track is moved off zero so that a mix-up between times in the track and absolute times
    // would show.
    track->_SetPos({&fTLC, 0, 10 * kFrame, 0});
    TVideoClip* a = AddClip(track, c.aStart, c.aFrames);
    TVideoClip* b = AddClip(track, c.bStart, c.bFrames);
    TVideoXFadeEffect* transition = track->GetTransitionFor(a, b);
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->GetKind(), c.kind);
    EXPECT_EQ(transition->GetParent(), track);
    EXPECT_EQ(track->GetChild(track->GetChildrenCount() - 1), transition);
    // The span is the overlap. For a at 0..100 and b at 80..130 that is 80..100, so 20 frames
    // starting at absolute frame 90.
    EXPECT_EQ(transition->GetAbsoluteStartTime(), (10 + c.start) * kFrame);
    EXPECT_EQ(transition->GetDuration(), c.frames * kFrame);
    EXPECT_EQ(transition->GetFirstObject(), a);
    EXPECT_EQ(transition->GetSecondObject(), b);
    EXPECT_FALSE(transition->GetKeepParameters());
    EXPECT_EQ(Progress(*transition), std::make_pair(c.from, c.to));
    // A pair has one transition whichever way round it is asked for: the swapped call returns the
    // existing object and doesn't make a second.
    EXPECT_EQ(track->GetTransitionFor(b, a), transition);
    EXPECT_EQ(track->FindTransitionBetweenChildren(a, b), transition);
  }
}

// The application's default transition: its own progress when the user keeps its
// parameters, the overlap's progress otherwise; its effect either way.
TEST_F(TransitionTest, ANewTransitionTakesTheApplicationsDefaultEffect) {
  QTAtomContainer wipe = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&wipe), kQTNoErr);
  const uint8_t what[4] = {'w', 'i', 'p', 'e'};
  ASSERT_EQ(QTInsertChild(wipe, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, what, nullptr), kQTNoErr);
  QTAtomContainer preferred = nullptr;
  // Makes a new container from wipe with the progress 0.25 to 0.75 added, so wipe can be disposed
  // of at once. The test owns preferred and keeps it until both passes are done.
  GetCopyOfTransitionEffect(wipe, preferred, 0.25f, 0.75f);
  QTDisposeAtomContainer(wipe);

  MEApplicationServices services;
  // The engine keeps a pointer to this local, so it has to be reset to null before services goes
  // out of scope.
  TVostMediaEngine::SetApplicationServices(&services);
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic parameters" : "kept parameters");
    MEApplicationPreferences preferences;
    preferences.defaultTransitionDesc = preferred;
    preferences.automaticTransitionParameters = automatic;
    services.SetPreferences(preferences);
    auto* track = new TVostContainer("track", &fDoc);
    track->_SetPos({&fTLC, 0, 0, 0});
    // The order in which the two AddClip calls run is unspecified in C++, so either clip may enter
    // the track first. The checks below don't depend on it.
    TVideoXFadeEffect* transition = track->GetTransitionFor(AddClip(track, 0, 100), AddClip(track, 80, 50));
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->GetKeepParameters(), !automatic);
    // The overlap 80..100 is that of a followed by b, so its own progress is 0 to 1. With kept
    // parameters the default's 0.25 to 0.75 wins over it.
    EXPECT_EQ(Progress(*transition), automatic ? std::make_pair(0.0f, 1.0f) : std::make_pair(0.25f, 0.75f));
    uint8_t effect[4] = {};
    const QTAtom whatAtom = QTFindChildByIndex(transition->GetEffectDesc(), kParentAtomIsContainer,
                                               kVostEffectWhatAtom, 1, nullptr);
    ASSERT_NE(whatAtom, 0);
    ASSERT_EQ(QTCopyAtomDataToPtr(transition->GetEffectDesc(), whatAtom, false, 4, effect, nullptr), kQTNoErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(effect), 4), "wipe");
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
  QTDisposeAtomContainer(preferred);
}

// A default kept whole reaches the transition byte for byte, also a tweened pair whose
// 16.16 values carry more digits than single precision holds.
TEST_F(TransitionTest, AKeptDefaultTransitionIsCopiedByteForByte) {
  QTAtomContainer wipe = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&wipe), kQTNoErr);
  const uint8_t what[4] = {'w', 'i', 'p', 'e'};
  ASSERT_EQ(QTInsertChild(wipe, kParentAtomIsContainer, kVostEffectWhatAtom, 1, 0, 4, what, nullptr), kQTNoErr);
  QTAtomContainer preferred = nullptr;
  GetCopyOfTransitionEffect(wipe, preferred, 0.25f, 0.75f);
  QTDisposeAtomContainer(wipe);
  // As integers these are 0x12345679 and 0x7654321F. Both are odd and need 29 and 31 significant
  // bits, while a float has 24, so a trip through float would alter the low bytes and fail the
  // comparison below.
  const uint8_t pair[8] = {0x12, 0x34, 0x56, 0x79, 0x76, 0x54, 0x32, 0x1F};
  ASSERT_EQ(QTInsertChild(preferred, kParentAtomIsContainer, kVostEffectDataAtom, 7, 0, 8, pair, nullptr), kQTNoErr);

  MEApplicationServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  MEApplicationPreferences preferences;
  preferences.defaultTransitionDesc = preferred;
  preferences.automaticTransitionParameters = false;
  services.SetPreferences(preferences);
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 0});
  TVideoXFadeEffect* transition = track->GetTransitionFor(AddClip(track, 0, 100), AddClip(track, 80, 50));
  // Reset before the first ASSERT that follows, because a failing ASSERT returns from the test and
  // would leave the engine pointing to a dead local.
  TVostMediaEngine::SetApplicationServices(nullptr);
  ASSERT_NE(transition, nullptr);
  EXPECT_TRUE(transition->GetKeepParameters());
  EXPECT_EQ(Progress(*transition), std::make_pair(0.25f, 0.75f));
  const QTAtom copied = QTFindChildByID(transition->GetEffectDesc(), kParentAtomIsContainer, kVostEffectDataAtom, 7, nullptr);
  ASSERT_NE(copied, 0);
  uint8_t got[8] = {};
  ASSERT_EQ(QTCopyAtomDataToPtr(transition->GetEffectDesc(), copied, false, 8, got, nullptr), kQTNoErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 8), std::string(reinterpret_cast<const char*>(pair), 8));
  QTDisposeAtomContainer(preferred);
}

TEST_F(TransitionTest, ATransitionIsNeverVideoOfItsContainer) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 0});
  auto* transition = new TVideoXFadeEffect(&fDoc, 0, 0.0f, 1.0f);
  transition->_SetPos({track, 0, 0, 0});
  transition->_SetLength(10 * kFrame);
  EXPECT_TRUE(transition->IsVideoObject());
  // The transition calls itself a video object, but it just joins video that lies elsewhere, so a
  // track with nothing else in it counts as empty of video.
  EXPECT_FALSE(track->ContainsVideo(true, true));
  // Even a request for the whole span gives no copy.
  EXPECT_EQ(transition->GetSliceCopy(kVostUndefinedTime, kVostUndefinedTime, nullptr, nullptr), nullptr);
  EXPECT_EQ(transition->GetType(), VostWSObjType::kTransition);
}

TEST_F(TransitionTest, TheDescriptionOfAChunkNamesBothSources) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 0});
  TVideoXFadeEffect* transition = track->GetTransitionFor(AddClip(track, 0, 100), AddClip(track, 80, 50));
  // The transition covers 80..100, so a chunk from 90 starts halfway through: 0.5 to 1 instead of
  // 0 to 1. The container returned is the caller's to dispose of.
  QTAtomContainer desc = transition->GetEffectDescFor(90 * kFrame, 100 * kFrame);
  float from = 0.0f;
  float to = 0.0f;
  GetFromAndToParamOfTransition(desc, from, to);
  EXPECT_FLOAT_EQ(from, 0.5f);
  EXPECT_FLOAT_EQ(to, 1.0f);
  EXPECT_NE(QTFindChildByID(desc, kParentAtomIsContainer, kVostEffectSourceAtom, 1, nullptr), 0);
  EXPECT_NE(QTFindChildByID(desc, kParentAtomIsContainer, kVostEffectSourceAtom, 2, nullptr), 0);
  QTDisposeAtomContainer(desc);
}

TEST_F(TransitionTest, TheLastReleaseTakesTheTransitionOutAndRemembersItsEffect) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 0});
  TVideoClip* a = AddClip(track, 0, 100);
  TVideoClip* b = AddClip(track, 80, 50);
  TVideoXFadeEffect* first = track->GetTransitionFor(a, b);
  // GetTransitionFor doesn't leave a use to be released; uses come from AddRef. With two of them
  // the document still counts one transition in use, and the first Release leaves it in the track.
  first->AddRef();
  first->AddRef();
  EXPECT_EQ(fDoc.GetTransitionsInUseCount(), 1);
  first->Release();
  EXPECT_EQ(first->GetParent(), track);
  first->Release();
  EXPECT_EQ(track->FindTransitionBetweenChildren(a, b), nullptr);
  EXPECT_EQ(track->GetChildrenCount(), 2);
  ASSERT_EQ(fDoc.GetOldTransitionsDescCount(), 1);
  // Looked up with the pair swapped, since the remembered effect belongs to the two clips in
  // either order.
  EXPECT_NE(fDoc.FindEffectDescInOldTransitions(b, a), nullptr);

  // The pair overlaps again: the remembered progress of the same kind comes back.
  TVideoXFadeEffect* second = track->GetTransitionFor(a, b);
  ASSERT_NE(second, first);
  EXPECT_EQ(Progress(*second), std::make_pair(0.0f, 1.0f));
  QTAtomContainer custom = nullptr;
  GetCopyOfTransitionEffect(second->GetEffectDesc(), custom, 0.25f, 0.75f);
  // The last argument keeps the parameters of the description, so the two zeros passed as progress
  // have no effect and 0.25 to 0.75 comes through. custom stays with the test, which disposes of
  // it below.
  TVideoXFadeEffect kept(&fDoc, 0, custom, 0.0f, 0.0f, true);
  EXPECT_EQ(Progress(kept), std::make_pair(0.25f, 0.75f));
  second->CopyEffectDescFrom(&kept);
  QTDisposeAtomContainer(custom);
  second->AddRef();
  second->Release();
  // Still one: what second leaves behind replaces what first left for the same pair.
  ASSERT_EQ(fDoc.GetOldTransitionsDescCount(), 1);
  TVideoXFadeEffect* third = track->GetTransitionFor(a, b);
  EXPECT_EQ(Progress(*third), std::make_pair(0.25f, 0.75f));

  // Deleting one of the pair forgets what was remembered for it.
  track->_RemoveChild(b);
  delete b;
  EXPECT_EQ(fDoc.GetOldTransitionsDescCount(), 0);
}

// A container drops, at every depth, exactly the transitions that no piece of the working
// movie shows; each leaves as a last release would send it.
TEST_F(TransitionTest, UnusedTransitionsLeaveTheTreeAndShownOnesStay) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 0});
  auto* inner = new TVostContainer("inner", &fDoc);
  inner->_SetPos({track, 0, 0, 1});
  TVideoClip* a = AddClip(track, 0, 100);
  TVideoClip* b = AddClip(track, 80, 50);
  TVideoClip* c = AddClip(track, 200, 50);
  TVideoClip* d = AddClip(track, 220, 50);
  TVideoClip* e = AddClip(inner, 0, 40);
  TVideoClip* f = AddClip(inner, 30, 40);
  TVideoXFadeEffect* shown = track->GetTransitionFor(a, b);
  // The use count is what marks a transition as shown. This one has a use and stays; the two made
  // below are never given one, so RemoveUnusedTransitions takes them, including the one in the
  // nested container.
  shown->AddRef();
  TVideoXFadeEffect* unshown = track->GetTransitionFor(c, d);
  TVideoXFadeEffect* nested = inner->GetTransitionFor(e, f);
  TVideoXFadeEffect* dropped = inner->GetTransitionFor(f, e);
  ASSERT_EQ(dropped, nested);

  EXPECT_EQ(fTLC.RemoveUnusedTransitions(), 2);
  EXPECT_EQ(track->FindTransitionBetweenChildren(a, b), shown);
  EXPECT_EQ(shown->GetParent(), track);
  // The pointers can still be read because the document holds on to the released transitions.
  for (TVideoXFadeEffect* gone : {unshown, nested})
    EXPECT_EQ(gone->GetParent(), nullptr);
  EXPECT_EQ(track->FindTransitionBetweenChildren(c, d), nullptr);
  EXPECT_EQ(inner->FindTransitionBetweenChildren(e, f), nullptr);
  // The four clips, the nested container and the transition still in use.
  EXPECT_EQ(track->GetChildrenCount(), 6);
  EXPECT_EQ(inner->GetChildrenCount(), 2);
  // The document keeps them as released, and each pair gets its effect back when it is shown again.
  ASSERT_EQ(fDoc.GetReleasedTransitionsCount(), 2);
  EXPECT_EQ(fDoc.GetReleasedTransition(0), nested);
  EXPECT_EQ(fDoc.GetReleasedTransition(1), unshown);
  EXPECT_EQ(fDoc.GetOldTransitionsDescCount(), 2);
  EXPECT_NE(fDoc.FindEffectDescInOldTransitions(d, c), nullptr);
  EXPECT_NE(fDoc.FindEffectDescInOldTransitions(e, f), nullptr);
  // Nothing is remembered for a and b, as their transition never left.
  EXPECT_EQ(fDoc.FindEffectDescInOldTransitions(a, b), nullptr);
  EXPECT_EQ(fTLC.RemoveUnusedTransitions(), 0);
  // Gives back the use taken above.
  shown->Release();
}

TEST_F(TransitionTest, ARememberedEffectThatKeepsItsParametersKeepsThemForAnyKind) {
  auto* track = new TVostContainer("track", &fDoc);
  track->_SetPos({&fTLC, 0, 0, 0});
  TVideoClip* a = AddClip(track, 0, 100);
  TVideoClip* b = AddClip(track, 80, 50);
  QTAtomContainer custom = nullptr;
  TVideoXFadeEffect defaults(&fDoc, 0, 0.375f, 0.625f);
  GetCopyOfTransitionEffect(defaults.GetEffectDesc(), custom, 0.375f, 0.625f);
  // The entry is made with new and handed to the document. custom itself remains the test's: it
  // serves for a second entry further down and is disposed of at the end.
  fDoc.AddToOldTransitionsDesc(new TVideoXFadeEffectDesc(a, b, custom, 1, true));
  QTAtomContainer other = nullptr;
  GetCopyOfTransitionEffect(defaults.GetEffectDesc(), other, 0.125f, 0.875f);
  fDoc.AddToOldTransitionsDesc(new TVideoXFadeEffectDesc(b, a, other, 1, false));
  // The second entry, for the same pair in swapped order, has replaced the first, so the one
  // without kept parameters is now in force.
  EXPECT_EQ(fDoc.GetOldTransitionsDescCount(), 1);
  // Kind 0 now, the remembered one was kind 1 without kept parameters: the defaults.
  TVideoXFadeEffect* transition = track->GetTransitionFor(a, b);
  EXPECT_EQ(Progress(*transition), std::make_pair(0.0f, 1.0f));
  // Taking a use and releasing it sends the transition out of the track. Without that, the next
  // GetTransitionFor would return this object and never consult the remembered effect.
  transition->AddRef();
  transition->Release();
  // Replaces what the release has just stored. The remembered kind is 1 and the pair overlaps as
  // kind 0, but with kept parameters the kind no longer matters.
  fDoc.AddToOldTransitionsDesc(new TVideoXFadeEffectDesc(a, b, custom, 1, true));
  transition = track->GetTransitionFor(a, b);
  EXPECT_TRUE(transition->GetKeepParameters());
  EXPECT_EQ(Progress(*transition), std::make_pair(0.375f, 0.625f));
  QTDisposeAtomContainer(custom);
  QTDisposeAtomContainer(other);
}

TEST_F(TransitionTest, ArchiveKeepsTheJoinedPairKindAndFlag) {
  TestFolder folder;
  const std::string path = folder.Path() + "/transition.arch";
  TestChunkFile* file = new TestChunkFile(ArchiveDoc(), 1);
  {
    // Without a document record: the document root is read by its own tests.
    TVostTLC tlc("tlc", nullptr);
    TVostWSObjPos aPos{&tlc, 0, 0, 0};
    auto* a = new TVideoClip("a", nullptr, file, 100 * kFrame, aPos);
    a->_SetPos(aPos);
    TVostWSObjPos bPos{&tlc, 0, 80 * kFrame, 0};
    auto* b = new TVideoClip("b", nullptr, file, 50 * kFrame, bPos);
    b->_SetPos(bPos);
    TVideoXFadeEffect* transition = tlc.GetTransitionFor(a, b);
    ASSERT_EQ(transition->GetKind(), 0);
    ASSERT_EQ(VideoTestArchiveHandler().WriteArchiveWithCPPHead(path.c_str(), &tlc), kVostArchiveWriteOK);
  }
  VideoTestArchiveHandler reader;
  std::unique_ptr<TVostTLC> tlc = reader.ReadArchiveWithCPPHeadOf<TVostTLC>(path.c_str());
  ASSERT_NE(tlc, nullptr) << reader.GetFailureReason();
  ASSERT_EQ(tlc->GetChildrenCount(), 3);
  auto* transition = dynamic_cast<TVideoXFadeEffect*>(tlc->GetChild(2));
  ASSERT_NE(transition, nullptr);
  // The pair must be the clips of the tree that was read, the very objects at children 0 and 1 and
  // not further copies of them.
  EXPECT_EQ(transition->GetFirstObject(), tlc->GetChild(0));
  EXPECT_EQ(transition->GetSecondObject(), tlc->GetChild(1));
  EXPECT_EQ(transition->GetKind(), 0);
  EXPECT_FALSE(transition->GetKeepParameters());
  EXPECT_FLOAT_EQ(transition->GetFrom(), 0.0f);
  EXPECT_FLOAT_EQ(transition->GetTo(), 1.0f);
  // Fetched while the tree exists, since it is reached through a clip; deleted after the tree,
  // whose chunks refer to it.
  auto* readFile = dynamic_cast<TestChunkFile*>(
      dynamic_cast<TVideoClip*>(tlc->GetChild(0))->GetTrimmedChunkList()->GetChunk(0).GetFile());
  tlc.reset();
  delete readFile;
  delete file;
}

}  // namespace
