#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "MEPlayback/ObjectPlayerTestSupport.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/VostNotifications.h"
#include "Vost/VostTreeTestSupport.h"

namespace {

using playback_test::ObjectPlayerTest;
using playback_test::Ramp;

// The document frame heard at each output frame when playing from p with the locators:
// inside a loop (p < R, L < R) reaching R jumps back to L.
std::vector<VostTime> HeardFrames(VostTime p, VostTime l, VostTime r, bool looping, long count) {
  std::vector<VostTime> heard;
  for (long i = 0; i < count; ++i) {
    const bool inLoop = looping && l < r && p < r;
    heard.push_back(p++);
    if (inLoop && p == r) p = l;
  }
  return heard;
}

class MEWSObjAudioPlayerLoopTest : public ObjectPlayerTest {};

TEST_F(MEWSObjAudioPlayerLoopTest, BlocksWrapBetweenTheLocatorsAsTheLoopTableSays) {
  struct Case {
    VostTime left, right, pos;
    bool looping;
    long frames;
    VostTime positionAfterFirstBlock;
  };
  const Case cases[] = {
      {1000, 2000, 1900, true, 512, 1412},
      {1000, 1100, 1000, true, 512, 1012},  // a loop shorter than the block
      {1000, 2024, 1512, true, 512, 1000},  // the block ends exactly at R
      {1000, 2000, 2100, true, 512, 2612},  // P >= R plays straight on
      {2000, 2000, 1900, true, 512, 2412},  // L >= R plays straight on
      {1000, 2000, 700, true, 512, 1212},   // P < L, the block crosses R: P..L first
      {1000, 2000, 1900, false, 512, 2412},
  };
  AddClip(200000, 2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    Player()->Stop();
    Player()->SetLLocator(c.left);
    Player()->SetRLocator(c.right);
    if (Player()->IsLooping() != c.looping) Player()->ToggleLoop();
    StartAt(c.pos);
    const long blocks = 40;
    const std::vector<VostTime> heard = HeardFrames(c.pos, c.left, c.right, c.looping, blocks * c.frames);
    for (long b = 0; b < blocks; ++b) {
      WaitForFeeders(c.frames);
      const std::vector<float> out = Block(c.frames);
      if (b == 0) {
        EXPECT_EQ(Player()->GetPlayPos(), c.positionAfterFirstBlock);
      }
      for (long i = 0; i < c.frames; ++i) {
        const VostTime frame = heard[static_cast<size_t>(b * c.frames + i)];
        ASSERT_EQ(out[static_cast<size_t>(2 * i)], Ramp(frame, 0)) << "block " << b << " frame " << i;
        ASSERT_EQ(out[static_cast<size_t>(2 * i + 1)], Ramp(frame, 1)) << "block " << b << " frame " << i;
      }
    }
  }
}

TEST_F(MEWSObjAudioPlayerLoopTest, WithoutPositionIncrementTheTracksStillAdvance) {
  AddClip(100000, 2, 0);
  StartAt(5000);
  Player()->SetPosInDocIncrementation(false);
  Block(256);
  Block(256);
  EXPECT_EQ(Player()->GetPlayPos(), 5000);
  EXPECT_EQ(Player()->GetTrack(0)->GetMixPos(), 512);
  Player()->Stop();
  Block(256);
  EXPECT_EQ(Player()->GetTrack(0)->GetMixPos(), 512);
}

using MEWSObjAudioPlayerAnnouncementTest = ObjectPlayerTest;

// Sixteen tracks play from the start and again after a seek: in no block do more tracks
// wake their feeders than their share of the announcement period (one track for every
// kAnnounceFrames / 16 frames the block spans), and the mix is the sixteen clips' sum
// sample for sample, with the feeder never owed a whole period of frames.
TEST_F(MEWSObjAudioPlayerAnnouncementTest, TracksWakeTheirFeedersInTurnAndTheMixStaysExact) {
  constexpr long kTracks = 16;
  constexpr long kPeriod = MEAudioTrackPlayer::kAnnounceFrames;
  for (long t = 0; t < kTracks; ++t) AddClip(200000, 2, 0);
  for (const long frames : {64L, 100L, 256L}) {
    for (const VostTime start : {VostTime{0}, VostTime{50000}}) {
      SCOPED_TRACE(testing::Message() << frames << " frames from " << start);
      Player()->Stop();
      StartAt(start);
      ASSERT_EQ(Player()->GetNbUsedTracks(), kTracks);
      const long share = (kTracks * frames + kPeriod - 1) / kPeriod;
      std::vector<long> first(kTracks);
      long announcing = 0;
      for (long b = 0; b < 3 * kPeriod / frames; ++b) {
        for (long t = 0; t < kTracks; ++t) first[static_cast<size_t>(t)] = Player()->GetTrack(t)->GetFirstRequest();
        WaitForFeeders(frames);
        const std::vector<float> out = Block(frames);
        long woken = 0;
        for (long t = 0; t < kTracks; ++t) {
          const MEAudioTrackPlayer* track = Player()->GetTrack(t);
          if (track->GetFirstRequest() != first[static_cast<size_t>(t)]) ++woken;
          ASSERT_LT(track->GetPendingFrames(), kPeriod) << "track " << t << " block " << b;
        }
        ASSERT_LE(woken, share) << "block " << b;
        announcing += woken;
        for (long i = 0; i < frames; ++i) {
          const VostTime frame = start + b * frames + i;
          ASSERT_EQ(out[static_cast<size_t>(2 * i)], kTracks * Ramp(frame, 0)) << "block " << b << " frame " << i;
          ASSERT_EQ(out[static_cast<size_t>(2 * i + 1)], kTracks * Ramp(frame, 1)) << "block " << b << " frame " << i;
        }
      }
      // Every track still announced: at least twice over three periods.
      EXPECT_GE(announcing, 2 * kTracks);
    }
  }
}

TEST(MEAudioTrackPlayerAnnouncePhase, TheFirstTracksOfAPlayerLieEvenlyOverThePeriod) {
  constexpr long kPeriod = MEAudioTrackPlayer::kAnnounceFrames;
  for (const long count : {1L, 2L, 5L, 16L, 64L, 128L, 4096L}) {
    SCOPED_TRACE(count);
    std::vector<long> phases;
    for (long t = 0; t < count; ++t) phases.push_back(MEAudioTrackPlayer::AnnouncePhaseForTrack(t));
    std::sort(phases.begin(), phases.end());
    long grid = 1;
    while (grid < count) grid *= 2;
    ASSERT_GE(phases.front(), 0);
    ASSERT_LT(phases.back(), kPeriod);
    for (size_t i = 1; i < phases.size(); ++i) ASSERT_GE(phases[i] - phases[i - 1], kPeriod / grid) << i;
  }
}

using MEWSObjAudioPlayerMappingTest = ObjectPlayerTest;

TEST_F(MEWSObjAudioPlayerMappingTest, OverlappingClipsArePackedOntoTracksOfOneLayout) {
  TVostContainer* track = AddContainer(nullptr);
  MEAudioClip* a = AddClip(100, 1, 0, track);
  MEAudioClip* b = AddClip(100, 1, 50, track);
  MEAudioClip* c = AddClip(100, 1, 100, track);
  Player()->RecreateTrackMapping();
  EXPECT_EQ(Player()->GetNbUsedTracks(), 2);
  EXPECT_EQ(a->GetAudioTrackForPlayer(0), 0);
  EXPECT_EQ(b->GetAudioTrackForPlayer(0), 1);
  EXPECT_EQ(c->GetAudioTrackForPlayer(0), 0);
  // Track 0 holds a, then c right after it; track 1 starts with 50 frames of silence.
  EXPECT_EQ(Player()->GetTrack(0)->GetNbChunks(), 2);
  EXPECT_EQ(Player()->GetTrack(1)->GetNbChunks(), 2);
  EXPECT_TRUE(Player()->GetTrack(1)->GetChunk(0).IsSilentChunk());
  EXPECT_EQ(Player()->GetTrack(1)->GetChunk(0).GetDuration(), 50);

  delete c;
  MEAudioClip* stereo = AddClip(100, 2, 100, track);
  Player()->RecreateTrackMapping();
  EXPECT_EQ(Player()->GetNbUsedTracks(), 3);
  EXPECT_EQ(stereo->GetAudioTrackForPlayer(0), 2);
  EXPECT_TRUE(Player()->GetTrack(2)->IsStereo());
  EXPECT_FALSE(Player()->GetTrack(0)->IsStereo());

  delete stereo;
  delete b;
  Player()->RecreateTrackMapping();
  EXPECT_EQ(Player()->GetNbUsedTracks(), 1);
  EXPECT_EQ(Player()->GetNbTracks(), 1);
}

// The packing as a rule: fill track 0 with every clip, in start order, that begins once the
// track's last clip has ended and has the layout of its first; then track 1 with those left,
// and so on.
std::vector<long> TracksFilledOneAfterAnother(const std::vector<MEAudioClip*>& byStart) {
  std::vector<long> tracks(byStart.size(), -1);
  for (long track = 0;; ++track) {
    const MEAudioClip* previous = nullptr;
    for (size_t i = 0; i < byStart.size(); ++i) {
      const MEAudioClip* clip = byStart[i];
      if (tracks[i] >= 0) continue;
      if (previous != nullptr &&
          (previous->GetAbsoluteStartTime() + previous->GetDuration() > clip->GetAbsoluteStartTime() ||
           (previous->GetClipData()->GetNbChannels() == 2) != (clip->GetClipData()->GetNbChannels() == 2)))
        continue;
      tracks[i] = track;
      previous = clip;
    }
    if (previous == nullptr) return tracks;
  }
}

TEST_F(MEWSObjAudioPlayerMappingTest, ManyClipsOfBothLayoutsAreLaidOutAsFillingOneTrackAfterAnother) {
  struct Layout {
    const char* what;
    long clips;
    VostTime spread;  // the starts are drawn from [0, spread)
    unsigned seed;
  };
  const Layout layouts[] = {
      {"sparse", 60, 20000, 1},
      {"dense, many tracks", 400, 3000, 2},
      {"equal starts", 120, 8, 3},
      {"one layout after the other", 200, 1, 4},
  };
  // Clip data of four lengths in both layouts, shared by the clips.
  const long lengths[] = {1, 37, 250, 1200};
  std::vector<MEAudioClipData*> data;
  for (long channels : {1L, 2L})
    for (long frames : lengths)
      data.push_back(new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(frames, channels, playback_test::Ramp)),
                                         channels, nullptr));
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::vector<MEAudioClip*> clips;
    unsigned state = layout.seed;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (long i = 0; i < layout.clips; ++i) {
      // The last layout: every mono clip first, then the stereo ones, all at 0.
      const size_t kind = layout.spread == 1 ? (i < layout.clips / 2 ? 0 : 4) + next() % 4 : next() % data.size();
      auto* clip = new MEAudioClip(&fDoc, data[kind]);
      clip->_SetPos({fDoc.GetTLC(), 0, static_cast<VostTime>(next() % static_cast<unsigned>(layout.spread)), 0});
      clips.push_back(clip);
    }
    Player()->RecreateTrackMapping();
    std::vector<MEAudioClip*> byStart = clips;
    std::stable_sort(byStart.begin(), byStart.end(), CompareAudioClips);
    const std::vector<long> expected = TracksFilledOneAfterAnother(byStart);
    for (size_t i = 0; i < byStart.size(); ++i) {
      ASSERT_EQ(byStart[i]->GetAudioTrackForPlayer(0), expected[i]) << "clip " << i << " by start";
      EXPECT_TRUE(byStart[i]->IsTrackAssigned());
    }
    EXPECT_EQ(Player()->GetNbUsedTracks(), *std::max_element(expected.begin(), expected.end()) + 1);
    for (long t = 0; t < Player()->GetNbUsedTracks(); ++t) {
      const auto first = std::find(expected.begin(), expected.end(), t) - expected.begin();
      EXPECT_EQ(Player()->GetTrack(t)->IsStereo(), byStart[static_cast<size_t>(first)]->GetClipData()->GetNbChannels() == 2)
          << "track " << t;
    }
    for (MEAudioClip* clip : clips) delete clip;
  }
  for (MEAudioClipData* d : data) d->Release(nullptr);
}

using MEWSObjAudioPlayerMixTest = ObjectPlayerTest;

TEST_F(MEWSObjAudioPlayerMixTest, ClipInsideOneBlockSkipsItsStartAndEndSampleExactly) {
  AddClip(362, 1, 100);
  StartAt(0);
  const std::vector<float> out = Block(512);
  for (long i = 0; i < 512; ++i) {
    const float expected = i >= 100 && i < 462 ? Ramp(i - 100, 0) : 0.0f;
    ASSERT_EQ(out[static_cast<size_t>(2 * i)], expected) << i;
    ASSERT_EQ(out[static_cast<size_t>(2 * i + 1)], expected) << i;
  }
}

// Tracks ended and made again (an edit that removes every clip, and its undo) get new
// feeders on the stacks and in the memory the ended ones left: rounds of it play exactly the
// frames of the first round, and a track made again plays silence, never what an ended
// track's ring held, until it is prerolled.
TEST_F(MEWSObjAudioPlayerMixTest, TracksEndedAndMadeAgainPlayTheirClipsAndNothingOfTheEndedOnes) {
  constexpr long kClips = 24;
  std::vector<MEAudioClip*> clips;
  for (long i = 0; i < kClips; ++i) clips.push_back(AddClip(4000, i % 3 == 0 ? 2 : 1, 3 * i));
  StartAt(0);
  const long tracks = Player()->GetNbUsedTracks();
  ASSERT_GT(tracks, 2);
  WaitForFeeders(512);
  const std::vector<float> first = Block(512);
  ASSERT_NE(std::count(first.begin(), first.end(), 0.0f), static_cast<long>(first.size()));
  for (int round = 0; round < 3; ++round) {
    Player()->Stop();
    Player()->LetGoOfTracks();
    ASSERT_EQ(Player()->GetNbTracks(), 0);
    // Made again and playing without a preroll: silence.
    Player()->RecreateTrackMapping();
    ASSERT_EQ(Player()->GetNbUsedTracks(), tracks);
    Player()->Seek(0);
    Player()->Play();
    const std::vector<float> unfilled = Block(512);
    ASSERT_EQ(std::count(unfilled.begin(), unfilled.end(), 0.0f), static_cast<long>(unfilled.size())) << round;
    Player()->Stop();
    // One clip fewer ends the last track alone; put back, the track is made again.
    MEAudioClip* last = clips.back();
    last->_SetPos({nullptr, 0, 3 * (kClips - 1), 0});
    Player()->RecreateTrackMapping();
    EXPECT_LE(Player()->GetNbTracks(), tracks) << round;
    last->_SetPos({fDoc.GetTLC(), 0, 3 * (kClips - 1), 0});
    StartAt(0);
    ASSERT_EQ(Player()->GetNbUsedTracks(), tracks) << round;
    WaitForFeeders(512);
    const std::vector<float> again = Block(512);
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(again[i], first[i]) << "round " << round << ", sample " << i;
  }
}

TEST_F(MEWSObjAudioPlayerMixTest, LayoutsConvertBetweenMonoAndStereoOutputs) {
  // A mono clip on a stereo output is copied to both sides; a stereo clip on a mono output
  // is the plain sum of its sides.
  TVostContainer* stereoTrack = AddContainer(nullptr, true);
  AddClip(1000, 1, 0, stereoTrack);
  StartAt(0);
  std::vector<float> out = Block(64);
  EXPECT_EQ(out[2 * 10], Ramp(10, 0));
  EXPECT_EQ(out[2 * 10 + 1], Ramp(10, 0));

  delete stereoTrack;
  TVostContainer* monoTrack = AddContainer(nullptr, false);
  AddClip(1000, 2, 0, monoTrack);
  Player()->Stop();
  StartAt(0);
  out = Block(64);
  EXPECT_EQ(out[2 * 10], Ramp(10, 0) + Ramp(10, 1));
}

TEST_F(MEWSObjAudioPlayerMixTest, GainChangesRampOverOneBlockAndApplyOncePerPath) {
  TVostContainer* track = AddContainer(nullptr);
  MEAudioClip* clip = AddClip(10000, 2, 0, track);
  track->SetAudioGain(0.5f);
  StartAt(0);
  const long n = 100;
  std::vector<float> out = Block(n);
  // Container 1 -> 0.5 and clip 1 -> 1: the clip's ramp runs from 1 x 1 to 0.5 x 1 over
  // its samples.
  const float step = (0.5f - 1.0f) / static_cast<float>(2 * n);
  float gain = 1.0f;
  for (long s = 0; s < 2 * n; ++s) {
    ASSERT_EQ(out[static_cast<size_t>(s)], gain * Ramp(s / 2, s % 2)) << s;
    gain += step;
  }
  EXPECT_EQ(track->GetOldAudioGain(), 0.5f);
  EXPECT_EQ(clip->GetOldAudioGain(), 1.0f);
  out = Block(n);
  EXPECT_EQ(out[0], 0.5f * Ramp(n, 0));
}

TEST_F(MEWSObjAudioPlayerMixTest, MutedOutputsAreNotMixedAndOutputsMutedThroughTheirRealOutputAreOnlyMetered) {
  MEAudioClip* clip = AddClip(10000, 2, 0);
  clip->SetAudioGain(0.5f);
  clip->SetOldAudioGain(0.25f);
  StartAt(0);
  fMixer.fMuted[1][0] = true;
  std::vector<float> out = Block(128);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(clip->GetOldAudioGain(), 0.25f);
  EXPECT_EQ(fMixer.fMirrored, 0);
  // The rings advanced all the same.
  EXPECT_EQ(Player()->GetTrack(0)->GetMixPos(), 128);

  fMixer.fMuted[1][0] = false;
  fMixer.fMutedThroughRAO[1][0] = true;
  out = Block(128);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(fMixer.fMirrored, 128);
  EXPECT_EQ(clip->GetOldAudioGain(), 0.5f);
}

TEST_F(MEWSObjAudioPlayerMixTest, ProcessorsNestedThirtyDeepPlayAndThirtyOneDeepAreSilent) {
  quex_test::TestPluginClass gainClass("Tolvarine Systems, Inc.", "Test Gain");
  for (const int depth : {30, 31}) {
    SCOPED_TRACE(depth);
    while (fDoc.GetTLC()->GetChildrenCount() > 0) delete fDoc.GetTLC()->GetChild(0);
    TVostWSObj* parent = nullptr;
    for (int i = 0; i < depth; ++i) parent = AddProcessor(parent, &gainClass);
    AddClip(10000, 2, 0, parent);
    Player()->Stop();
    StartAt(0);
    const std::vector<float> out = Block(64);
    EXPECT_EQ(out[20], depth == 30 ? Ramp(10, 0) : 0.0f);
  }
}

TEST_F(MEWSObjAudioPlayerMixTest, AProcessorsGainRampsOverItsPluginOutput) {
  quex_test::TestPluginClass gainClass("Tolvarine Systems, Inc.", "Test Gain");
  TVostContainer* processor = AddProcessor(nullptr, &gainClass);
  AddClip(10000, 2, 0, processor);
  processor->SetOldAudioGain(0.0f);
  StartAt(0);
  const long n = 64;
  const std::vector<float> out = Block(n);
  const float step = 1.0f / static_cast<float>(n);
  float gain = 0.0f;
  for (long f = 0; f < n; ++f) {
    ASSERT_EQ(out[static_cast<size_t>(2 * f)], gain * Ramp(f, 0)) << f;
    ASSERT_EQ(out[static_cast<size_t>(2 * f + 1)], gain * Ramp(f, 1)) << f;
    gain += step;
  }
}

using MEDocPlayerTest = ObjectPlayerTest;

TEST_F(MEDocPlayerTest, PlayingPastTheEndStopsOnceAndNotifiesOnce) {
  me_test::Recorder recorder;
  fDoc.GetBroadcaster()->Subscribe(&recorder);
  fDoc.GetTLC()->_SetLength(1000);
  AddClip(2000, 2, 0);
  StartAt(0);
  for (int b = 0; b < 5; ++b) Block(512);
  fDoc.GetBroadcaster()->Unsubscribe(&recorder);
  long ends = 0;
  for (const auto& [code, param] : recorder.fReceived) ends += code == kVostNotifyEndOfDocument ? 1 : 0;
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(Player()->IsPlaying());
  EXPECT_EQ(Player()->GetPlayPos(), 1024);
  // The meters ran on every block, also after the stop.
  EXPECT_EQ(fMixer.fResets, 5);
  EXPECT_EQ(fMixer.fAnalyses, 5);
}

TEST_F(MEDocPlayerTest, PlayingPastTheEndWhileLoopingSeeksToTheStart) {
  fDoc.GetTLC()->_SetLength(1000);
  AddClip(2000, 2, 0);
  Player()->SetLLocator(200);
  Player()->SetRLocator(5000);
  Player()->ToggleLoop();
  StartAt(600);
  Block(512);
  EXPECT_EQ(Player()->GetPlayPos(), 0);
  EXPECT_TRUE(Player()->IsPlaying());
}

TEST_F(MEDocPlayerTest, AnEmptyDocumentStopsOnItsFirstBlock) {
  me_test::Recorder recorder;
  fDoc.GetBroadcaster()->Subscribe(&recorder);
  fDoc.GetTLC()->_SetLength(0);
  StartAt(0);
  Block(256);
  Block(256);
  fDoc.GetBroadcaster()->Unsubscribe(&recorder);
  EXPECT_FALSE(Player()->IsPlaying());
  ASSERT_EQ(recorder.fReceived.size(), 1u);
  EXPECT_EQ(recorder.fReceived[0].first, kVostNotifyEndOfDocument);
}

TEST_F(MEDocPlayerTest, ABlockIsSkippedWhileAWriterHoldsTheDocument) {
  AddClip(2000, 2, 0);
  StartAt(0);
  std::array<float*, kMEMixWorkBufferCount> work{};
  std::vector<float> storage(kMEMixWorkBufferCount * 512);
  for (size_t i = 0; i < work.size(); ++i) work[i] = storage.data() + i * 512;
  std::vector<float> rao(512, 0.0f);
  fDoc.LockWrite();
  EXPECT_FALSE(fDoc.GetDocPlayer()->TryPutDataIntoRAO(rao.data(), 2, work.data(), 256));
  fDoc.UnlockWrite();
  EXPECT_EQ(Player()->GetPlayPos(), 0);
  EXPECT_TRUE(fDoc.GetDocPlayer()->TryPutDataIntoRAO(rao.data(), 2, work.data(), 256));
  EXPECT_EQ(Player()->GetPlayPos(), 256);
}

}  // namespace

namespace {

using MEDocPlayerArchiveTest = playback_test::ObjectPlayerTest;

TEST_F(MEDocPlayerArchiveTest, TheTransportIsSavedAndTheMappingRebuiltAfterReading) {
  AddClip(1000, 2, 0);
  AddClip(1000, 2, 500);
  Player()->RecreateTrackMapping();
  Player()->SetLLocator(100);
  Player()->SetRLocator(900);
  Player()->ToggleLoop();
  fDoc.Seek(450);
  Player()->Play();

  std::vector<uint8_t> block(1 << 22);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &fDoc), kVostArchiveWriteOK) << writer.GetFailureReason();
  block.resize(writer.GetSizeWritten());
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  reader.SetFolderPath(fFolder.Path());
  std::unique_ptr<TVostDoc> read = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
  ASSERT_NE(read, nullptr) << reader.GetFailureReason();

  ASSERT_EQ(read->GetDocPlayer()->GetNbPlayers(), 1);
  MEWSObjAudioPlayer* player = read->GetDocPlayer()->GetPlayer(0);
  EXPECT_EQ(player->GetRootObj(), read->GetTLC());
  EXPECT_EQ(player->GetPlayerIndex(), 0);
  EXPECT_EQ(player->GetPlayPos(), 450);
  EXPECT_EQ(player->GetLLocator(), 100);
  EXPECT_EQ(player->GetRLocator(), 900);
  EXPECT_TRUE(player->IsLooping());
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(player->HasPlayedOnce());
  EXPECT_TRUE(player->GetPosInDocIncrementation());
  EXPECT_EQ(player->GetNbTracks(), 0);
  read->RecreateNonArchivedCachedData(nullptr);
  EXPECT_EQ(player->GetNbUsedTracks(), 2);
  EXPECT_NE(read->GetMixingInfo(), nullptr);
}

// The player's record body: the root as a back-reference, then the player index, the
// play position and both locators as 64-bit times and the loop flag, every value tagged
// and big-endian; 72 bytes.
std::vector<uint8_t> PlayerBody(const MEWSObjAudioPlayer& player) {
  std::vector<uint8_t> block(1024);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  handler.AllocateCPPInstanceID(player.GetRootObj());
  EXPECT_TRUE(player.WriteToArchive(&handler));
  block.resize(handler.GetSizeWritten());
  return block;
}

std::unique_ptr<MEWSObjAudioPlayer> ReadPlayerBody(std::vector<uint8_t> bytes, VostArchivable* root) {
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  handler.SetCPPObjForInstanceID(0, root);
  handler.SetCurrentlyBeingBuiltObjectInstanceID(1);
  try {
    return std::make_unique<MEWSObjAudioPlayer>(&handler);
  } catch (const VostArchiveReadError&) {
    return nullptr;
  }
}

TEST_F(MEDocPlayerArchiveTest, ThePlayerRecordBodyIsByteExact) {
  Player()->Seek(0x123456789ALL);
  Player()->SetLLocator(-1);
  Player()->SetRLocator(900);
  Player()->ToggleLoop();
  Player()->Play();
  const std::vector<uint8_t> body = PlayerBody(*Player());
  ASSERT_EQ(body.size(), 72u);
  vost_test::Bytes expected;
  expected.Ref(0).SInt32(0).Time(0x123456789ALL).Time(-1).Time(900).Bool(true);
  ASSERT_EQ(expected.Get().size(), 72u);
  EXPECT_EQ(body, expected.Get());
  // Byte by byte where the engine depends on it: the root's back-reference (tag 1976, class
  // 0 = a reference, instance 0), the index tag 1973, the time tag 1981 with the high word
  // first, the bool tag 1979.
  EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 20),
            (std::vector<uint8_t>{0, 0, 0x07, 0xB8, 0, 0, 0x07, 0xB6, 0, 0, 0, 0, 0, 0, 0x07, 0xB5, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(body.begin() + 28, body.begin() + 40),
            (std::vector<uint8_t>{0, 0, 0x07, 0xBD, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A}));
  EXPECT_EQ(std::vector<uint8_t>(body.begin() + 64, body.end()), (std::vector<uint8_t>{0, 0, 0x07, 0xBB, 0, 0, 0, 1}));

  // Reading restores the transport and nothing else: stopped, never played, advancing the
  // position, no tracks until the mapping is rebuilt.
  std::unique_ptr<MEWSObjAudioPlayer> read = ReadPlayerBody(body, fDoc.GetTLC());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetRootObj(), fDoc.GetTLC());
  EXPECT_EQ(read->GetPlayerIndex(), 0);
  EXPECT_EQ(read->GetPlayPos(), 0x123456789ALL);
  EXPECT_EQ(read->GetLLocator(), -1);
  EXPECT_EQ(read->GetRLocator(), 900);
  EXPECT_TRUE(read->IsLooping());
  EXPECT_FALSE(read->IsPlaying());
  EXPECT_FALSE(read->HasPlayedOnce());
  EXPECT_TRUE(read->GetPosInDocIncrementation());
  EXPECT_EQ(read->GetNbTracks(), 0);
  EXPECT_EQ(PlayerBody(*read), body);
}

TEST_F(MEDocPlayerArchiveTest, APlayerRecordWithoutItsRootOrWithAnIndexOutsideTheTrackTablesIsRefused) {
  struct Case {
    const char* what;
    vost_test::Bytes bytes;
  };
  Case cases[] = {
      {"null root", vost_test::Bytes().Null().SInt32(0).Time(0).Time(0).Time(0).Bool(false)},
      {"index -1", vost_test::Bytes().Ref(0).SInt32(-1).Time(0).Time(0).Time(0).Bool(false)},
      {"index 256", vost_test::Bytes().Ref(0).SInt32(256).Time(0).Time(0).Time(0).Bool(false)},
      {"cut before the loop flag", vost_test::Bytes().Ref(0).SInt32(0).Time(0).Time(0).Time(0)},
      {"time tag in place of the index", vost_test::Bytes().Ref(0).Time(0).Time(0).Time(0).Time(0).Bool(false)},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPlayerBody(c.bytes.Get(), fDoc.GetTLC()), nullptr) << c.what;
  EXPECT_NE(ReadPlayerBody(vost_test::Bytes().Ref(0).SInt32(255).Time(0).Time(0).Time(0).Bool(false).Get(),
                           fDoc.GetTLC()),
            nullptr);
}

TEST_F(MEDocPlayerArchiveTest, ADocumentCutShortIsRefusedWholeWithItsPlayersAndMixingModel) {
  AddClip(1000, 2, 0);
  std::vector<uint8_t> block(1 << 22);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &fDoc), kVostArchiveWriteOK) << writer.GetFailureReason();
  block.resize(writer.GetSizeWritten());
  for (size_t cut = 16; cut < block.size(); cut += 331) {
    std::vector<uint8_t> bytes(block.begin(), block.begin() + static_cast<long>(cut));
    bytes.push_back(0);
    VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
    reader.SetFolderPath(fFolder.Path());
    EXPECT_EQ(reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr), nullptr) << cut;
  }
}

// A document whose read fails after its mixing model was read: the document goes first,
// and the model must not reach back into it.
TEST_F(MEDocPlayerArchiveTest, AReadFailingAfterTheMixingModelLetsEverythingGo) {
  std::ifstream in(STROVANE_FIXTURES_DIR "/documents/doc-failing-after-mixing-model",
                   std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  bytes.push_back(0);
  VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
  EXPECT_EQ(reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr), nullptr);
}

TEST_F(MEDocPlayerArchiveTest, APlayerCountOutsideOneTo256EndsTheRead) {
  std::vector<uint8_t> block(1 << 22);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  ASSERT_EQ(writer.WriteArchiveWithCPPHead(nullptr, &fDoc), kVostArchiveWriteOK) << writer.GetFailureReason();
  block.resize(writer.GetSizeWritten());
  // The document player's record: object tag 1976, class tag 1974 with id 1032, its
  // instance (8 bytes), the document's back-reference (20 bytes), then the tagged count.
  const std::vector<uint8_t> head = {0, 0, 0x07, 0xB8, 0, 0, 0x07, 0xB6, 0, 0, 0x04, 0x08};
  const auto at = std::search(block.begin(), block.end(), head.begin(), head.end());
  ASSERT_NE(at, block.end());
  const size_t count = static_cast<size_t>(at - block.begin()) + head.size() + 8 + 20 + 4;
  ASSERT_EQ(block[count + 3], 1);
  for (const uint32_t bad : {0u, 257u}) {
    std::vector<uint8_t> bytes = block;
    for (size_t i = 0; i < 4; ++i) bytes[count + i] = static_cast<uint8_t>(bad >> (24 - 8 * i));
    bytes.push_back(0);
    VostMemArchiveHandler reader(bytes.data(), bytes.size(), false);
    reader.SetFolderPath(fFolder.Path());
    EXPECT_EQ(reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr), nullptr);
    EXPECT_NE(reader.GetFailureReason().find("count"), std::string::npos) << reader.GetFailureReason();
  }
}

}  // namespace
