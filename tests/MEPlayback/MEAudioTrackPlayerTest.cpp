#include "Source/Vost/_ME/MEAudioTrackPlayer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MEPlayback/PlaybackTestSupport.h"

namespace {

using playback_test::Ramp;
using playback_test::WaitFor;

class TrackOwner : public MEAudioTrackOwner {
 public:
  explicit TrackOwner(TVostDoc* doc) : fDoc(doc) {}
  TVostDoc* GetDoc() const override { return fDoc; }
  void GetLoopForTracks(VostTime* left, VostTime* right, bool* looping) const override {
    *left = fLeft;
    *right = fRight;
    *looping = fLooping;
  }
  TVostDoc* fDoc;
  VostTime fLeft = -1;
  VostTime fRight = -1;
  bool fLooping = false;
};

class MEAudioTrackPlayerTest : public me_test::AudioDocTest {
 protected:
  // A mono track over one ramp file of `frames` frames.
  void FillRamp(long long frames, long channels = 1) {
    fDoc.LockWrite();
    fTrack.EmptyChunkList();
    fTrack.SetStereo(channels == 2);
    fTrack.AddChunk(WriteChunk(frames, channels, Ramp));
    fDoc.UnlockWrite();
  }

  void PrerollAndWait(VostTime pos) {
    const uint64_t served = fTrack.GetNbServedPrerolls();
    ASSERT_TRUE(fTrack.Preroll(pos));
    ASSERT_TRUE(WaitFor([&] { return fTrack.GetNbServedPrerolls() > served; }));
  }

  std::vector<MEAudioTrackRequest> Requests(long from) const {
    std::vector<MEAudioTrackRequest> out;
    for (long i = from; i < fTrack.GetEndRequest(); ++i) out.push_back(fTrack.GetRequest(i));
    return out;
  }

  TrackOwner fOwner{&fDoc};
  MEAudioTrackPlayer fTrack{&fOwner};
};

TEST_F(MEAudioTrackPlayerTest, FirstBufferAfterPrerollMixesFromThePrerollPositionAndFilesReadAhead) {
  FillRamp(20000);
  PrerollAndWait(1000);
  std::vector<float> out(256, 0.0f);
  fTrack.MixFromRingBuffer(1.0f, 1.0f, out.data(), 256, 0, 0);
  for (long i = 0; i < 256; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], Ramp(1000 + i, 0)) << i;
  fTrack.QueueNextBit(1000, 256);
  ASSERT_EQ(fTrack.GetEndRequest() - fTrack.GetFirstRequest(), 1);
  EXPECT_EQ(fTrack.GetRequest(fTrack.GetFirstRequest()).fStart, 1000 + 8192);
  EXPECT_EQ(fTrack.GetRequest(fTrack.GetFirstRequest()).fFrames, 256);
  EXPECT_EQ(fTrack.GetMixPos(), 256);
}

TEST_F(MEAudioTrackPlayerTest, FeederIsWokenOnEveryEighthBufferOf512Frames) {
  FillRamp(100000);
  PrerollAndWait(0);
  const uint64_t base = fTrack.GetNbServedMessages();
  for (long block = 1; block <= 24; ++block) {
    fTrack.QueueNextBit((block - 1) * 512, 512);
    const bool announced = block % 8 == 0;
    EXPECT_EQ(fTrack.GetPendingFrames(), announced ? 0 : (block % 8) * 512) << block;
    EXPECT_EQ(fTrack.GetFirstRequest() == fTrack.GetEndRequest(), announced) << block;
    if (announced) {
      ASSERT_TRUE(WaitFor([&] { return fTrack.GetNbServedMessages() == base + block / 8; }));
    }
  }
  EXPECT_EQ(fTrack.GetWritePos(), 8192 + 24 * 512);
  // Served entries are overwritten with all bits set.
  EXPECT_EQ(fTrack.GetRequest(0).fStart, -1);
}

TEST_F(MEAudioTrackPlayerTest, RequestsFoldTheLoopBetweenTheLocators) {
  struct Case {
    VostTime left, right, pos;
    long frames;
    std::vector<std::pair<int64_t, int64_t>> expected;
  };
  const Case cases[] = {
      {1000, 5000, 4900, 256, {{1092, 256}}},
      {1000, 5000, 4000, 1000, {{4192, 808}, {1000, 192}}},
      // The stretch starts below L: the part below is filed unmapped, the rest from L.
      {8300, 20000, 0, 256, {{8192, 108}, {8300, 148}}},
      // Not looping past R, or L >= R: straight.
      {1000, 5000, 5000, 256, {{13192, 256}}},
      {5000, 5000, 0, 256, {{8192, 256}}},
      // The block reaches R exactly: a 0-frame request at L follows.
      {1000, 5000, 4712, 96, {{4904, 96}, {1000, 0}}},
  };
  fTrack.SetStereo(false);
  for (const Case& c : cases) {
    fOwner.fLeft = c.left;
    fOwner.fRight = c.right;
    fOwner.fLooping = true;
    const long from = fTrack.GetEndRequest();
    fTrack.QueueNextBit(c.pos, c.frames);
    const auto filed = Requests(from);
    ASSERT_EQ(filed.size(), c.expected.size()) << c.pos;
    for (size_t i = 0; i < filed.size(); ++i) {
      EXPECT_EQ(filed[i].fStart, c.expected[i].first) << c.pos << " #" << i;
      EXPECT_EQ(filed[i].fFrames, c.expected[i].second) << c.pos << " #" << i;
    }
  }
}

TEST_F(MEAudioTrackPlayerTest, StretchesPastTheLastChunkAndEmptyListsAreSilence) {
  std::vector<float> ring(static_cast<size_t>(MEAudioTrackPlayer::kRingFrames), 7.0f);
  fTrack.SetStereo(false);
  fTrack.ReadFloat32ContentToRingBuffer(ring.data(), 13, 0, 0, 100);
  for (long i = 0; i < 100; ++i) ASSERT_EQ(ring[static_cast<size_t>(i)], 0.0f);
  EXPECT_EQ(ring[100], 7.0f);

  FillRamp(50);
  std::fill(ring.begin(), ring.end(), 7.0f);
  fTrack.ReadFloat32ContentToRingBuffer(ring.data(), 13, 0, -10, 100);
  for (long i = 0; i < 10; ++i) EXPECT_EQ(ring[static_cast<size_t>(i)], 0.0f) << i;
  for (long i = 10; i < 60; ++i) EXPECT_EQ(ring[static_cast<size_t>(i)], Ramp(i - 10, 0)) << i;
  for (long i = 60; i < 100; ++i) EXPECT_EQ(ring[static_cast<size_t>(i)], 0.0f) << i;
}

// A chunk file laid out for more channels than its track (a damaged or hostile package)
// is silence, never read past the track's ring; one of fewer channels is silence too.
TEST_F(MEAudioTrackPlayerTest, AChunkFileOfAnotherChannelCountThanTheTrackIsSilence) {
  struct Case {
    long trackChannels;
    long fileChannels;
  };
  for (const Case c : {Case{1, 2}, Case{1, 3}, Case{2, 3}, Case{2, 1}}) {
    fDoc.LockWrite();
    fTrack.EmptyChunkList();
    fTrack.SetStereo(c.trackChannels == 2);
    fTrack.AddChunk(WriteChunk(100, c.fileChannels, Ramp));
    fDoc.UnlockWrite();
    // The track's ring, then a guard that must stay as it was.
    const size_t ringFloats = static_cast<size_t>(MEAudioTrackPlayer::kRingFrames * c.trackChannels);
    std::vector<float> ring(ringFloats * 3, 7.0f);
    const VostTime start = MEAudioTrackPlayer::kRingFrames - 30;
    fTrack.ReadFloat32ContentToRingBuffer(ring.data(), MEAudioTrackPlayer::kRingLog2Frames, start, 0, 100);
    for (size_t i = 0; i < ring.size(); ++i) {
      const size_t frame = i / static_cast<size_t>(c.trackChannels);
      const bool read = i < ringFloats && (frame < 70 || frame >= static_cast<size_t>(start));
      ASSERT_EQ(ring[i], read ? 0.0f : 7.0f) << c.trackChannels << " " << c.fileChannels << " " << i;
    }
  }
}

// A chunk file that went away, or lost its end, while the document plays: its stretch is
// silence, never what the ring held from an earlier pass, also where the stretch runs on past
// the ring's end; the chunk before it still plays.
TEST_F(MEAudioTrackPlayerTest, AChunkFileThatCannotBeOpenedOrReadIsSilence) {
  for (const bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "removed" : "cut short");
    fDoc.LockWrite();
    fTrack.EmptyChunkList();
    fTrack.SetStereo(false);
    fTrack.AddChunk(WriteChunk(100, 1, Ramp));
    const MEAudioChunk lost = WriteChunk(200, 1, Ramp);
    fTrack.AddChunk(lost);
    fDoc.UnlockWrite();
    const std::string path = fDoc.GetAudioChunkFileManager()->GetPath(lost.GetFileIndex());
    if (removed)
      ASSERT_EQ(::unlink(path.c_str()), 0);
    else
      ASSERT_EQ(::truncate(path.c_str(), 64), 0);  // the header and 9 frames
    // The ring as an earlier pass left it; the lost chunk's stretch starts 50 frames before
    // the ring's end.
    std::vector<float> ring(static_cast<size_t>(MEAudioTrackPlayer::kRingFrames), 7.0f);
    const VostTime start = MEAudioTrackPlayer::kRingFrames - 150;
    fTrack.ReadFloat32ContentToRingBuffer(ring.data(), MEAudioTrackPlayer::kRingLog2Frames, start, 0, 300);
    const auto slot = [](VostTime ringPos) {
      return static_cast<size_t>(ringPos & (MEAudioTrackPlayer::kRingFrames - 1));
    };
    for (long i = 0; i < 100; ++i) ASSERT_EQ(ring[slot(start + i)], Ramp(i, 0)) << i;
    for (long i = 100; i < 300; ++i) ASSERT_EQ(ring[slot(start + i)], 0.0f) << i;
    EXPECT_EQ(ring[slot(start + 300)], 7.0f);
  }
}

TEST_F(MEAudioTrackPlayerTest, RingTransfersContinueAtSlotZeroPastTheRingEnd) {
  FillRamp(1000, 2);
  std::vector<float> ring(static_cast<size_t>(2 * MEAudioTrackPlayer::kRingFrames), 7.0f);
  fTrack.ReadFloat32ContentToRingBuffer(ring.data(), 13, 8100, 0, 300);
  for (long i = 0; i < 300; ++i) {
    const long slot = (8100 + i) & 8191;
    ASSERT_EQ(ring[static_cast<size_t>(2 * slot)], Ramp(i, 0)) << i;
    ASSERT_EQ(ring[static_cast<size_t>(2 * slot + 1)], Ramp(i, 1)) << i;
  }
  EXPECT_EQ(ring[2 * 208], 7.0f);
  EXPECT_EQ(ring[2 * 8099 + 1], 7.0f);

  MEAudioTrackPlayer::PutSilenceInRingBuffer(ring.data(), 13, 8190, 4, 2);
  EXPECT_EQ(ring[2 * 8190], 0.0f);
  EXPECT_EQ(ring[2 * 1 + 1], 0.0f);
  EXPECT_EQ(ring[2 * 2], Ramp(94, 0));
}

TEST_F(MEAudioTrackPlayerTest, MixAcrossTheRingEndRampsTheGainPerSampleAndHonoursSkips) {
  FillRamp(20000, 2);
  PrerollAndWait(0);
  // Advance the mix position to 8000 with requests served, so that the next mix wraps.
  for (long block = 0; block < 125; ++block) fTrack.QueueNextBit(block * 64, 64);
  ASSERT_TRUE(WaitFor([&] { return fTrack.GetWritePos() >= 8192 + 4096; }));
  ASSERT_EQ(fTrack.GetMixPos(), 8000);
  const long n = 300, skipStart = 10, skipEnd = 20;
  std::vector<float> out(static_cast<size_t>(2 * n), 0.5f);
  fTrack.MixFromRingBuffer(0.0f, 1.0f, out.data(), n, skipStart, skipEnd);
  const long mixed = n - skipStart - skipEnd;
  const float step = 1.0f / static_cast<float>(mixed * 2);
  float gain = 0.0f;
  for (long i = 0; i < n; ++i) {
    for (long c = 0; c < 2; ++c) {
      float expected = 0.5f;
      if (i >= skipStart && i < n - skipEnd) {
        expected += gain * Ramp(8000 + i, c);
        gain += step;
      }
      ASSERT_EQ(out[static_cast<size_t>(2 * i + c)], expected) << i << "/" << c;
    }
  }
}

TEST_F(MEAudioTrackPlayerTest, FramesNotYetDeliveredAreNotMixed) {
  FillRamp(20000);
  PrerollAndWait(0);
  // The feeder waits for the read lock while the mix runs past what the preroll delivered.
  fDoc.LockWrite();
  for (long block = 0; block < 12; ++block) fTrack.QueueNextBit(block * 1024, 1024);
  std::vector<float> out(512, 0.0f);
  fTrack.MixFromRingBuffer(1.0f, 1.0f, out.data(), 512, 0, 0);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  fDoc.UnlockWrite();
  ASSERT_TRUE(WaitFor([&] { return fTrack.GetWritePos() == 8192 + 12 * 1024; }));
  fTrack.MixFromRingBuffer(1.0f, 1.0f, out.data(), 512, 0, 0);
  EXPECT_EQ(out[0], Ramp(12 * 1024, 0));
}

// A feeder stalled behind the document's write lock while the output goes on filing
// requests: the request ring fills up, every filed request stays untouched, the requests
// that find no free slot are refused and counted, and once the feeder catches up their
// frames play as silence while every other frame is in step with its position.
TEST_F(MEAudioTrackPlayerTest, AFullRequestRingRefusesRequestsAndKeepsTheRingInStep) {
  constexpr long kBlock = 64;
  constexpr long kStalledBlocks = MEAudioTrackPlayer::kRequestSlots + 100;
  FillRamp(1 << 18);
  PrerollAndWait(0);
  long block = 0;
  std::vector<float> out(kBlock);
  auto play = [&] {
    std::fill(out.begin(), out.end(), 0.0f);
    fTrack.MixFromRingBuffer(1.0f, 1.0f, out.data(), kBlock, 0, 0);
    fTrack.QueueNextBit(block * kBlock, kBlock);
    ++block;
  };

  fDoc.LockWrite();
  while (block < kStalledBlocks) play();
  EXPECT_EQ(fTrack.GetEndRequest(), MEAudioTrackPlayer::kRequestSlots);
  EXPECT_EQ(fTrack.GetDoneRequest(), 0);
  EXPECT_EQ(fTrack.GetNbRefusedRequests(), 100u);
  for (long i = 0; i < MEAudioTrackPlayer::kRequestSlots; ++i) {
    ASSERT_EQ(fTrack.GetRequest(i).fStart, MEAudioTrackPlayer::kReadAhead + i * kBlock) << i;
    ASSERT_EQ(fTrack.GetRequest(i).fFrames, kBlock) << i;
  }
  // The preroll delivered 8192 frames; every later block had nothing to mix.
  EXPECT_EQ(fTrack.GetNbLateMixes(), static_cast<uint64_t>(kStalledBlocks - 8192 / kBlock));
  fDoc.UnlockWrite();

  const int64_t firstRefused = MEAudioTrackPlayer::kReadAhead + MEAudioTrackPlayer::kRequestSlots * kBlock;
  const int64_t endRefused = firstRefused + 100 * kBlock;
  ASSERT_TRUE(WaitFor([&] { return fTrack.GetDoneRequest() == MEAudioTrackPlayer::kRequestSlots; }));
  const uint64_t late = fTrack.GetNbLateMixes();
  while (block * kBlock < endRefused + 4 * kBlock) {
    const int64_t pos = block * kBlock;
    ASSERT_TRUE(WaitFor([&] { return fTrack.GetWritePos() >= fTrack.GetMixPos() + kBlock; })) << pos;
    play();
    for (long i = 0; i < kBlock; ++i) {
      const bool refused = pos + i >= firstRefused && pos + i < endRefused;
      ASSERT_EQ(out[static_cast<size_t>(i)], refused ? 0.0f : Ramp(pos + i, 0)) << pos + i;
    }
  }
  EXPECT_EQ(fTrack.GetNbLateMixes(), late);
  EXPECT_EQ(fTrack.GetNbRefusedRequests(), 100u);
  EXPECT_EQ(fTrack.GetNbLostMessages(), 0u);
}

// Prerolls from the main thread while an output-like thread mixes and files requests, as
// with a seek during playback: every block is either silence or consecutive frames, and
// once the prerolls stop the ring is exactly in step with the position.
TEST_F(MEAudioTrackPlayerTest, PrerollsWhileTheOutputRequestsKeepTheRingConsistent) {
  FillRamp(1 << 20);
  PrerollAndWait(0);
  std::atomic<VostTime> position{0};
  std::atomic<bool> stop{false};
  std::atomic<long> broken{0};
  std::thread output([&] {
    std::vector<float> out(128);
    while (!stop.load()) {
      if (fDoc.TryLockReadNoWait() != 0) continue;
      const VostTime pos = position.load();
      std::fill(out.begin(), out.end(), 0.0f);
      fTrack.MixFromRingBuffer(1.0f, 1.0f, out.data(), 128, 0, 0);
      for (size_t i = 1; i < out.size(); ++i)
        if (out[0] != 0.0f && out[i] != out[i - 1] + 1.0f) broken.fetch_add(1);
      fTrack.QueueNextBit(pos, 128);
      position.store(pos + 128);
      fDoc.UnlockReadNoWait();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  for (int seek = 0; seek < 200; ++seek) {
    const VostTime to = (seek * 7919) % 500000;
    fDoc.LockWrite();
    position.store(to);
    fDoc.UnlockWrite();
    fTrack.Preroll(to);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const uint64_t served = fTrack.GetNbServedMessages();
  fDoc.LockWrite();
  position.store(12345);
  fDoc.UnlockWrite();
  ASSERT_TRUE(fTrack.Preroll(12345));
  ASSERT_TRUE(WaitFor([&] { return fTrack.GetNbServedMessages() > served && fTrack.GetMixPos() > 20000; }));
  stop.store(true);
  output.join();
  EXPECT_EQ(broken.load(), 0);
  ASSERT_TRUE(WaitFor([&] { return fTrack.GetWritePos() >= fTrack.GetMixPos() + 64; }));
  // In step: the next frame mixed is the position's.
  std::vector<float> out(64, 0.0f);
  fTrack.MixFromRingBuffer(1.0f, 1.0f, out.data(), 64, 0, 0);
  EXPECT_EQ(out[0], Ramp(position.load(), 0));
  EXPECT_EQ(fTrack.GetNbLostMessages(), 0u);
}

// Frame f of the tracks that ended before: far from any ramp value.
float Other(long long frame, long channel) { return channel == 0 ? 70000.0f + frame : -3.5f; }

// An owner that notes the thread its track's feeder runs on.
class FeederWatchingOwner : public TrackOwner {
 public:
  using TrackOwner::TrackOwner;
  void GetLoopForTracks(VostTime* left, VostTime* right, bool* looping) const override {
    if (std::this_thread::get_id() != fMain) fFeeder.store(std::this_thread::get_id());
    TrackOwner::GetLoopForTracks(left, right, looping);
  }
  std::thread::id fMain = std::this_thread::get_id();
  mutable std::atomic<std::thread::id> fFeeder{};
};

// A track made right after another ended runs its feeder on the ended one's thread and
// keeps its frames in the ended one's memory, both kept for the next track. It still
// starts as a new track: silent before its first preroll in either channel, no request of
// the ended track in its request ring, nothing counted; then it plays exactly its own
// frames.
TEST_F(MEAudioTrackPlayerTest, ATrackOnTheThreadAndMemoryOfAnEndedOnePlaysOnlyItsOwnFrames) {
  constexpr long kBlock = 256;
  auto fill = [&](MEAudioTrackPlayer& track, float (*sample)(long long, long)) {
    fDoc.LockWrite();
    track.SetStereo(true);
    track.AddChunk(WriteChunk(1 << 16, 2, sample));
    fDoc.UnlockWrite();
  };
  auto prerollAndWait = [](MEAudioTrackPlayer& track, VostTime pos) {
    ASSERT_TRUE(track.Preroll(pos));
    ASSERT_TRUE(WaitFor([&] { return track.GetNbServedPrerolls() > 0; }));
  };

  // The ended track wrote its whole ring in stereo, or its first half in mono at its
  // preroll and the whole in stereo after.
  for (const bool monoPreroll : {false, true}) {
    SCOPED_TRACE(monoPreroll ? "mono preroll, stereo requests" : "stereo throughout");
    FeederWatchingOwner endedOwner(&fDoc);
    auto ended = std::make_unique<MEAudioTrackPlayer>(&endedOwner);
    if (monoPreroll) {
      // Mono for its preroll, stereo from its first requests on.
      fDoc.LockWrite();
      ended->SetStereo(false);
      ended->AddChunk(WriteChunk(1 << 16, 1, Other));
      fDoc.UnlockWrite();
      prerollAndWait(*ended, 300);
      std::vector<MEAudioChunk> stereo{WriteChunk(1 << 16, 2, Other)};
      fDoc.LockWrite();
      ended->AdoptChunkList(&stereo, true);
      fDoc.UnlockWrite();
    } else {
      fill(*ended, Other);
      prerollAndWait(*ended, 300);
    }
    // Every ring slot and request slot written; the last requests filed and never served.
    std::vector<float> out(2 * kBlock);
    for (long block = 0; block < 3 * 8192 / kBlock + 5; ++block) {
      ASSERT_TRUE(WaitFor([&] { return ended->GetWritePos() >= ended->GetMixPos() + kBlock; }));
      ended->MixFromRingBuffer(1.0f, 1.0f, out.data(), kBlock, 0, 0);
      ended->QueueNextBit(300 + block * kBlock, kBlock);
    }
    ASSERT_GT(ended->GetPendingFrames(), 0);
    ASSERT_NE(ended->GetRequest(ended->GetEndRequest() - 1).fStart, 0);
    const float* endedRing = ended->GetRing();
    const std::thread::id endedFeeder = endedOwner.fFeeder.load();
    ASSERT_NE(endedFeeder, std::thread::id{});
    const long kept = MEAudioTrackPlayer::GetNbKeptTrackMemoryBlocks();
    ended.reset();
    ASSERT_EQ(MEAudioTrackPlayer::GetNbKeptTrackMemoryBlocks(), kept + 1);

    FeederWatchingOwner owner(&fDoc);
    MEAudioTrackPlayer track(&owner);
    ASSERT_EQ(MEAudioTrackPlayer::GetNbKeptTrackMemoryBlocks(), kept);
    ASSERT_EQ(track.GetRing(), endedRing) << "the ended track's memory was not given to the next";
    fill(track, Ramp);
    for (long i = 0; i < MEAudioTrackPlayer::kRequestSlots; ++i) {
      ASSERT_EQ(track.GetRequest(i).fStart, 0) << i;
      ASSERT_EQ(track.GetRequest(i).fFrames, 0) << i;
    }
    EXPECT_EQ(track.GetEndRequest(), 0);
    EXPECT_EQ(track.GetDoneRequest(), 0);
    EXPECT_EQ(track.GetPendingFrames(), 0);
    EXPECT_EQ(track.GetNbServedMessages(), 0u);
    // Before its preroll the whole ring is mixed: silence.
    std::vector<float> unfilled(2 * MEAudioTrackPlayer::kRingFrames, 0.0f);
    track.MixFromRingBuffer(1.0f, 1.0f, unfilled.data(), MEAudioTrackPlayer::kRingFrames, 0, 0);
    for (size_t i = 0; i < unfilled.size(); ++i) ASSERT_EQ(unfilled[i], 0.0f) << i;

    prerollAndWait(track, 1000);
    EXPECT_EQ(owner.fFeeder.load(), endedFeeder) << "the ended track's feeder thread was not reused";
    for (long block = 0; block < 3 * 8192 / kBlock; ++block) {
      const VostTime pos = 1000 + block * kBlock;
      ASSERT_TRUE(WaitFor([&] { return track.GetWritePos() >= track.GetMixPos() + kBlock; })) << pos;
      std::fill(out.begin(), out.end(), 0.0f);
      track.MixFromRingBuffer(1.0f, 1.0f, out.data(), kBlock, 0, 0);
      for (long i = 0; i < kBlock; ++i)
        for (long c = 0; c < 2; ++c) ASSERT_EQ(out[static_cast<size_t>(2 * i + c)], Ramp(pos + i, c)) << pos + i << "/" << c;
      track.QueueNextBit(pos, kBlock);
    }
    EXPECT_EQ(track.GetNbServedPrerolls(), 1u);
    EXPECT_EQ(track.GetNbLateMixes(), 0u);
    EXPECT_EQ(track.GetNbRefusedRequests(), 0u);
    EXPECT_EQ(track.GetNbLostMessages(), 0u);
  }
}

long TaskCount() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// An owner whose track's feeder takes its time over a preroll and notes any call it makes
// once the track's destructor has returned.
class EndWatchingOwner : public TrackOwner {
 public:
  using TrackOwner::TrackOwner;
  TVostDoc* GetDoc() const override {
    NoteLateCall();
    return TrackOwner::GetDoc();
  }
  void GetLoopForTracks(VostTime* left, VostTime* right, bool* looping) const override {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    NoteLateCall();
    TrackOwner::GetLoopForTracks(left, right, looping);
  }
  void NoteLateCall() const {
    if (fEnded.load()) fLateCalls.fetch_add(1);
  }
  std::atomic<bool> fEnded{false};
  mutable std::atomic<long> fLateCalls{0};
};

// Several players make tracks and end them in rounds, each track ended while its feeder is
// still serving a preroll. Every destructor returns only once its feeder has stopped; the
// feeders' threads are parked and used again, so the rounds leave no more threads than
// the most feeders that ran at once, and no more than the bound once it is lowered.
TEST_F(MEAudioTrackPlayerTest, TracksMadeAndEndedInRoundsLeaveNoThreadBeyondTheParkedOnes) {
  constexpr long kPlayers = 4;
  constexpr long kTracks = 12;
  constexpr long kRounds = 5;
  constexpr long kBound = 5;
  const long defaultBound = MEAudioTrackPlayer::GetMaxParkedFeederThreads();
  ASSERT_GE(defaultBound, kPlayers * kTracks);
  std::atomic<long> lateCalls{0};
  auto round = [&] {
    std::vector<std::thread> players;
    for (long p = 0; p < kPlayers; ++p) {
      players.emplace_back([&] {
        std::vector<std::unique_ptr<EndWatchingOwner>> owners;
        std::vector<std::unique_ptr<MEAudioTrackPlayer>> tracks;
        for (long t = 0; t < kTracks; ++t) {
          owners.push_back(std::make_unique<EndWatchingOwner>(&fDoc));
          tracks.push_back(std::make_unique<MEAudioTrackPlayer>(owners.back().get()));
          tracks.back()->Preroll(t);
        }
        for (long t = kTracks - 1; t >= 0; --t) {
          tracks[static_cast<size_t>(t)].reset();
          owners[static_cast<size_t>(t)]->fEnded.store(true);
        }
        // A feeder still at work would have called its owner by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (const auto& owner : owners) lateCalls.fetch_add(owner->fLateCalls.load());
      });
    }
    for (std::thread& player : players) player.join();
  };

  const long before = TaskCount();
  const long parkedBefore = MEAudioTrackPlayer::GetNbParkedFeederThreads();
  for (long r = 0; r < kRounds; ++r) {
    round();
    const long parked = MEAudioTrackPlayer::GetNbParkedFeederThreads();
    EXPECT_LE(parked, parkedBefore + kPlayers * kTracks) << r;
    // Ended players' threads may take a moment to leave the task list.
    EXPECT_TRUE(WaitFor([&] { return TaskCount() - parked <= before - parkedBefore; }))
        << "round " << r << ": " << TaskCount() << " tasks, " << parked << " parked, " << before << " before";
  }

  MEAudioTrackPlayer::SetMaxParkedFeederThreads(kBound);
  EXPECT_LE(MEAudioTrackPlayer::GetNbParkedFeederThreads(), kBound);
  for (long r = 0; r < 2; ++r) round();
  EXPECT_LE(MEAudioTrackPlayer::GetNbParkedFeederThreads(), kBound);
  EXPECT_TRUE(WaitFor([&] { return TaskCount() <= before - parkedBefore + kBound; }))
      << TaskCount() << " tasks, " << before << " before";
  MEAudioTrackPlayer::SetMaxParkedFeederThreads(defaultBound);
  EXPECT_EQ(lateCalls.load(), 0);
}

}  // namespace
