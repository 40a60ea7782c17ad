/*
 * Exercises MEAudioRecordManager from input buffers to take files. Most tests feed it buffers by
 * hand after PrepareDriven, so the exact frame count is known; the others let a null device's
 * callback run and can state just lower bounds and continuity. The usual order is prepare,
 * configure the inputs, start, deliver, stop, then read the take file back and compare it with the
 * generated input. fDelivered numbers the delivered frames across takes, so a test notes it before
 * starting to know which frame its file must begin with.
 */
#include "Source/Vost/_ME/MEAudioRecordManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "MEPlayback/PlaybackTestSupport.h"
#include "RecordingTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TestDocumentArchive.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioChunkList.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEAudioMonitoring.h"
#include "Source/Vost/_ME/MEMTGAPlayer.h"
#include "Source/Vost/_ME/MEMixingInfo.h"

namespace {

using rec_test::InputSample;
using rec_test::RecordingDialogs;
using rec_test::RecordingTest;

class MEAudioRecordManagerTest : public RecordingTest {
 protected:
  // Delivers `buffers` buffers whose every sample is `value`.
  void DeliverConstant(float value, long buffers = 1) {
    std::vector<float> buffer(size_t(fBufferFrames) * fInputs);
    for (long b = 0; b < buffers; ++b) {
      std::fill(buffer.begin(), buffer.end(), value);  // the manager attenuates in place
      fManager.ProcessIncomingFrames(buffer.data(), long(fBufferFrames));
      // Constant buffers advance the same count as the generated ones, because tests read
      // fDelivered as the number of the next frame.
      fDelivered += fBufferFrames;
    }
  }

  // Expects the take file to hold, from frame 0, the input channels given, starting with
  // delivered frame `first`.
  void ExpectFileHolds(long take, long file, const std::vector<long>& inputs, long long first,
                       long long frames) {
    long channels = 0;
    const std::vector<float> samples = ReadTakeFile(take, file, &channels);
    // Channel and sample counts are asserted before the loop, as it indexes both the samples and
    // the inputs by them.
    ASSERT_EQ(channels, long(inputs.size()));
    ASSERT_EQ(static_cast<long long>(samples.size()), frames * channels);
    for (long long f = 0; f < frames; ++f) {
      for (long c = 0; c < channels; ++c) {
        ASSERT_EQ(samples[size_t(f * channels + c)], InputSample(first + f, inputs[size_t(c)]))
            << "frame " << f << " channel " << c;
      }
    }
  }

  // Lets the device's callback run until the recording holds at least `frames` frames (a
  // loaded machine can hold a device thread back well past any fixed sleep).
  void RecordAtLeast(uint64_t frames) {
    ASSERT_TRUE(playback_test::WaitFor([&] { return fManager.GetNbRecordedFrames() >= frames; }))
        << "recorded " << fManager.GetNbRecordedFrames() << " of " << frames << " frames";
  }

  // The stereo input a device plays over and over: kSignalFrames frames of inputs 0 and 1.
  static constexpr long kSignalFrames = 1000;
  // Built from the same InputSample as the driven buffers, but of a fixed length, so a looping
  // device repeats frame 0 after frame 999.
  static std::vector<float> LoopedSignal() {
    std::vector<float> signal;
    for (long f = 0; f < kSignalFrames; ++f) {
      signal.push_back(InputSample(f, 0));
      signal.push_back(InputSample(f, 1));
    }
    return signal;
  }

  // Expects stereo `samples` to be consecutive frames of LoopedSignal, from wherever in the
  // loop the first one is.
  static void ExpectConsecutiveLoopedFrames(const std::vector<float>& samples) {
  // Turns the first left sample back into its place in the loop: a sample of 3/131072 gives
  // lround(3) - 1 = 2. The caller must pass at least one frame, since samples[0] is read
  // unchecked.
  const long long offset = std::lround(samples[0] * 131072.0f) - 1;
  for (size_t f = 0; f < samples.size() / 2; ++f) {
    // The modulus follows the signal over its end: with offset 990, recorded frame 10 must be loop
    // frame 0 again. A dropped or doubled frame shifts all later comparisons and fails at the
    // first one.
    const long long k = (offset + (long long)f) % kSignalFrames;
    ASSERT_EQ(samples[2 * f], InputSample(k, 0)) << f;
    ASSERT_EQ(samples[2 * f + 1], InputSample(k, 1)) << f;
  }
  }
};

TEST_F(MEAudioRecordManagerTest, StoppingWritesEveryQueuedBufferSampleForSample) {
  PrepareDriven(2, 256);
  // These buffers arrive before the start and must stay out of the take, which is why the expected
  // first frame is noted after them.
  Deliver(3);
  const long long first = fDelivered;
  fManager.StartRecording();
  Deliver(200);
  const long take = fManager.StopRecording();
  ASSERT_EQ(take, 0);
  // Durations count frames, not samples: 200 buffers of 256 give 51200, whatever the number of
  // channels.
  EXPECT_EQ(fManager.GetTakeDuration(take), 200 * 256);
  ASSERT_EQ(fManager.GetTakeNbAudioFiles(take), 1);
  EXPECT_EQ(fManager.GetTakeFileNbChannels(take, 0), 2);
  ExpectFileHolds(take, 0, {0, 1}, first, 200 * 256);
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kNone);
}

TEST_F(MEAudioRecordManagerTest, ANewTakeStartsWithFreshFiles) {
  PrepareDriven(2, 64);
  fManager.StartRecording();
  Deliver(10);
  ASSERT_EQ(fManager.StopRecording(), 0);
  // The second take must begin with the frame delivered right after the first one stopped, without
  // leftovers from the first take's ten buffers.
  const long long first = fDelivered;
  fManager.StartRecording();
  Deliver(5);
  ASSERT_EQ(fManager.StopRecording(), 1);
  EXPECT_NE(fManager.GetTakeFile(0, 0), fManager.GetTakeFile(1, 0));
  EXPECT_EQ(fManager.GetTakeDuration(1), 5 * 64);
  ExpectFileHolds(1, 0, {0, 1}, first, 5 * 64);
}

// One input setup and the files it must lead to. The outer vector has an entry per file and the
// inner one an entry per channel, so {{0, 0}} is one stereo file with input 0 on both sides, while
// {{0}, {1}} is two mono files. The setups capture nothing, which lets the lambdas convert to
// plain function pointers.
struct InputsCase {
  const char* name;
  void (*configure)(MEAudioRecordManager&);
  std::vector<std::vector<long>> files;  // the inputs behind each file's channels
};

TEST_F(MEAudioRecordManagerTest, InputsDecideTheFilesOfATake) {
  const InputsCase cases[] = {
      {"two enabled joined inputs by default", [](MEAudioRecordManager&) {}, {{0, 1}}},
      {"a joined input with a disabled neighbour records itself twice",
       [](MEAudioRecordManager& m) { EXPECT_TRUE(m.SetInputEnabled(1, false)); }, {{0, 0}}},
      {"the last input joined records itself twice",
       [](MEAudioRecordManager& m) {
         // The first two inputs start enabled, so both are switched off to leave input 3 alone; as
         // the last of four it has no right neighbour to pair with.
         EXPECT_TRUE(m.SetInputEnabled(0, false));
         EXPECT_TRUE(m.SetInputEnabled(1, false));
         EXPECT_TRUE(m.SetInputEnabled(3, true));
       },
       {{3, 3}}},
      {"unjoined inputs record one file each",
       [](MEAudioRecordManager& m) { EXPECT_TRUE(m.SetInputJoined(0, false)); }, {{0}, {1}}},
      {"a joined pair and a single input",
       [](MEAudioRecordManager& m) {
         EXPECT_TRUE(m.SetInputEnabled(2, true));
         EXPECT_TRUE(m.SetInputEnabled(3, true));
         // Unjoining input 2 frees its partner as well: input 3 gets a mono file here, whereas
         // joined and alone it was recorded twice.
         EXPECT_TRUE(m.SetInputJoined(2, false));
       },
       {{0, 1}, {2}, {3}}},
  };
  for (const InputsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case prepares the manager anew, since the previous one ended in the idle state and its
    // input settings must not carry over.
    PrepareDriven(4, 64);
    // The setup has to come before the start, because input changes are refused during a
    // recording.
    c.configure(fManager);
    const long long first = fDelivered;
    fManager.StartRecording();
    Deliver(4);
    const long take = fManager.StopRecording();
    ASSERT_EQ(fManager.GetTakeNbAudioFiles(take), long(c.files.size()));
    EXPECT_EQ(fManager.GetTakeDuration(take), 4 * 64);
    for (size_t f = 0; f < c.files.size(); ++f) ExpectFileHolds(take, long(f), c.files[f], first, 4 * 64);
    fManager.PutInIdleState();
  }
}

// Changing the inputs remakes the take files; in the middle of a take that would close
// them unstored, and the clean-up at the next save would delete the recording.
TEST_F(MEAudioRecordManagerTest, AnInputChangeWhileRecordingIsRefusedAndTheTakeOutlivesASave) {
  PrepareDriven(4, 256);
  const long long first = fDelivered;
  fManager.StartRecording();
  Deliver(10);
  // The three refused calls cover enabling, disabling and unjoining; the getters below then check
  // that a refusal leaves the settings as they were, not merely that it returns false.
  EXPECT_FALSE(fManager.SetInputEnabled(2, true));
  EXPECT_FALSE(fManager.SetInputEnabled(1, false));
  EXPECT_FALSE(fManager.SetInputJoined(0, false));
  EXPECT_FALSE(fManager.IsInputEnabled(2));
  EXPECT_TRUE(fManager.IsInputEnabled(1));
  EXPECT_TRUE(fManager.IsInputJoined(0));
  EXPECT_TRUE(fManager.IsRecording());
  Deliver(10);
  const long take = fManager.StopRecording();
  // Ten buffers before the refused changes and ten after them must form one unbroken take of 5120
  // frames.
  constexpr long long kFrames = 20 * 256;
  ASSERT_EQ(fManager.GetTakeDuration(take), kFrames);
  ASSERT_EQ(fManager.GetTakeNbAudioFiles(take), 1);
  ExpectFileHolds(take, 0, {0, 1}, first, kFrames);
  // Kept in memory as the reference for the comparison with the file read through the reopened
  // document.
  const std::vector<float> recorded = ReadTakeFile(take, 0);
  EXPECT_FALSE(fManager.SetInputEnabled(9, true));  // no such input
  EXPECT_TRUE(fManager.SetInputEnabled(2, true));   // ready again: the next take's files change

  // What the recorder's import does: a clip over the take's file.
  const MEAudioChunkFileIndex index = fManager.GetTakeFile(take, 0);
  auto* data = new MEAudioClipData(&fDoc, MEAudioChunkList(MEAudioChunk(&fDoc, index, 0, kFrames)), 2, nullptr);
  auto* clip = new MEAudioClip(&fDoc, data);
  // Drops the test's own reference once the clip has been built on the data.
  data->Release(nullptr);
  // Placing the clip on the top level makes the document use the take's file, so the clean-up
  // below has a reason to spare it.
  clip->_SetPos({fDoc.GetTLC(), 0, 0, 0});
  const std::vector<uint8_t> saved = SaveDocumentToBytes(fDoc);
  fDoc.DeleteUnusedFiles();
  const std::string path = fDoc.GetAudioChunkFileManager()->GetMTGAPath(index);
  ASSERT_TRUE(std::filesystem::exists(path)) << path;

  std::unique_ptr<TVostDoc> reopened = ReadDocumentFromBytes(saved, fFolder.Path());
  ASSERT_NE(reopened, nullptr);
  // The reopened document runs its own clean-up over the same folder, so it too must recognise the
  // file as used, from the saved clip alone.
  reopened->DeleteUnusedFiles();
  ASSERT_EQ(reopened->GetTLC()->GetChildrenCount(), 1);
  auto* read = dynamic_cast<MEAudioClip*>(reopened->GetTLC()->GetChild(0));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetClipData()->GetTrimmedList().GetNbChunks(), 1);
  EXPECT_EQ(read->GetClipData()->GetTrimmedList().GetChunk(0).GetFileIndex(), index);
  MEMTGAAudioFile file;
  // The chunk serves to name the file here: its length is 0, yet the file still reports all of its
  // 5120 frames.
  ASSERT_TRUE(file.OpenReadChunk(reopened.get(), MEAudioChunk(reopened.get(), index, 0, 0)).IsOK());
  // Passed by address to the read below, so it is checked against the expected count and used to
  // size the buffer first.
  long long frames = file.GetNbFrames();
  ASSERT_EQ(frames, kFrames);
  std::vector<float> samples(size_t(2 * frames));
  ASSERT_TRUE(file.ReadFloat32Frames(samples.data(), &frames).IsOK());
  file.Close();
  EXPECT_EQ(samples, recorded);
}

TEST_F(MEAudioRecordManagerTest, ADisabledInputIsMeteredButNotRecorded) {
  PrepareDriven(4, 64);
  EXPECT_FALSE(fManager.IsInputEnabled(2));
  fManager.StartRecording();
  Deliver(2);
  // An input that has had no signal reads -1000, so any value above -100 shows that the buffers
  // reached the meter.
  EXPECT_GT(fManager.GetInputDBFSValue(2), -100.0f);
  const long take = fManager.StopRecording();
  ASSERT_EQ(fManager.GetTakeNbAudioFiles(take), 1);
  EXPECT_EQ(fManager.GetTakeFileNbChannels(take, 0), 2);
}

// A joined pair goes to its own sides, while a single input goes to both sides at half gain. With
// inputs 0, 1 and 2 in use, left is input 0 plus half of input 2, and right is input 1 plus half
// of input 2.
TEST_F(MEAudioRecordManagerTest, TheLiveMonitorHearsPairsAndHalfGainSingles) {
  PrepareDriven(4, 64);
  EXPECT_TRUE(fManager.SetInputEnabled(2, true));  // joined, its neighbour disabled: a single input
  fManager.EnableMonitoring();
  MEAudioMonitoring* monitor = fManager.GetLiveMonitor();
  ASSERT_NE(monitor, nullptr);
  Deliver(1);
  // Starts silent, so what is compared afterwards is the monitor's contribution alone.
  std::vector<float> device(64 * 2, 0.0f);
  std::vector<float> scratch(64 * 2);
  monitor->MixCurrentDataIntoBuffer(device.data(), 2, scratch.data(), 64);
  for (long f = 0; f < 64; ++f) {
    EXPECT_FLOAT_EQ(device[size_t(2 * f)], InputSample(f, 0) + 0.5f * InputSample(f, 2)) << f;
    EXPECT_FLOAT_EQ(device[size_t(2 * f + 1)], InputSample(f, 1) + 0.5f * InputSample(f, 2)) << f;
  }
  fManager.DisableMonitoring();
  EXPECT_EQ(fManager.GetLiveMonitor(), nullptr);
}

TEST_F(MEAudioRecordManagerTest, TakeMonitoringPlaysTheTakeAndRemembersWhereItRested) {
  PrepareDriven(4, 256);
  // Unjoined inputs 0 and 1 give the take two mono files, hence the two players and the single
  // channel of player 1 expected below.
  EXPECT_TRUE(fManager.SetInputJoined(0, false));
  fManager.SetInputAttenuationDB(1, -6.0f);  // so that the two inputs do not cancel out
  fManager.EnableMonitoring();
  fManager.StartRecording();
  Deliver(40);
  const long take = fManager.StopRecording();
  // The player count is shared by the whole engine, so the test compares differences instead of
  // absolute numbers.
  const long playersBefore = TVostMediaEngine::MTGAPlayerArrayCountItems();
  // Seeking a take that is not playing sets where it rests, and the start below must pick up from
  // frame 300.
  fManager.SeekTakeMonitoringPosition(take, 300);
  EXPECT_EQ(fManager.GetTakeMonitoringPosition(take), 300);

  fManager.StartTakeMonitoring(take);
  EXPECT_EQ(fManager.GetMonitoredTake(), take);
  EXPECT_EQ(TVostMediaEngine::MTGAPlayerArrayCountItems(), playersBefore + 2);
  ASSERT_NE(fManager.GetTakePlayer(1), nullptr);
  EXPECT_EQ(fManager.GetTakePlayer(1)->GetNbChannels(), 1);
  EXPECT_EQ(fManager.GetTakeMonitoringPosition(take), 300);
  Deliver(1);  // the live monitor is muted while a take plays
  std::vector<float> device(256 * 2, 0.0f), scratch(256 * 2);
  fManager.GetLiveMonitor()->MixCurrentDataIntoBuffer(device.data(), 2, scratch.data(), 256);
  for (float s : device) ASSERT_EQ(s, 0.0f);

  fManager.SeekTakeMonitoringPosition(take, 2000);
  EXPECT_EQ(fManager.GetTakeMonitoringPosition(take), 2000);
  fManager.StopTakeMonitoring(take);
  EXPECT_EQ(fManager.GetMonitoredTake(), -1);
  EXPECT_EQ(TVostMediaEngine::MTGAPlayerArrayCountItems(), playersBefore);
  // Stopping stores the position reached, here the 2000 of the last seek, replacing the earlier
  // 300.
  EXPECT_EQ(fManager.GetTakePlayerPosAtRest(take), 2000);
  // With the take stopped, a fresh buffer must be audible through the live monitor again.
  Deliver(1);
  fManager.GetLiveMonitor()->MixCurrentDataIntoBuffer(device.data(), 2, scratch.data(), 256);
  EXPECT_NE(device[0], 0.0f);
}

TEST_F(MEAudioRecordManagerTest, NoEnabledInputGivesATakeWithoutFiles) {
  PrepareDriven(2, 64);
  EXPECT_TRUE(fManager.SetInputEnabled(0, false));
  EXPECT_TRUE(fManager.SetInputEnabled(1, false));
  fManager.StartRecording();
  Deliver(3);
  const long take = fManager.StopRecording();
  EXPECT_EQ(fManager.GetTakeNbAudioFiles(take), 0);
  // A take without files reports -1, which sets it apart from a take of zero length; it still gets
  // an index.
  EXPECT_EQ(fManager.GetTakeDuration(take), -1);
}

TEST_F(MEAudioRecordManagerTest, DiscardingATakeKeepsTheOtherIndices) {
  PrepareDriven(2, 64);
  for (long t = 0; t < 3; ++t) {
    fManager.StartRecording();
    // One, two and three buffers make the durations 64, 128 and 192, so a take found under the
    // wrong index would show.
    Deliver(t + 1);
    ASSERT_EQ(fManager.StopRecording(), t);
  }
  fManager.DiscardTake(1);
  EXPECT_EQ(fManager.GetNbTakes(), 2);
  EXPECT_EQ(fManager.GetTakeDuration(0), 64);
  EXPECT_EQ(fManager.GetTakeDuration(2), 3 * 64);
  fManager.StartRecording();
  // The freed index 1 is not handed out again: the next take gets 3, although the manager holds
  // just takes 0, 2 and 3. Whoever stores a take index can thus rely on it after a discard.
  EXPECT_EQ(fManager.StopRecording(), 3);
  EXPECT_EQ(fManager.GetNbTakes(), 3);
}

TEST_F(MEAudioRecordManagerTest, PositionAtRestStaysInsideTheTake) {
  PrepareDriven(2, 64);
  fManager.StartRecording();
  Deliver(2);
  const long take = fManager.StopRecording();
  const VostTime duration = fManager.GetTakeDuration(take);
  const struct {
    VostTime given, stored;
  } cases[] = {{-5, 0}, {duration, 0}, {duration - 1, duration - 1}, {7, 7}};
  for (const auto& c : cases) {
    fManager.SetTakePlayerPosAtRest(take, c.given);
    EXPECT_EQ(fManager.GetTakePlayerPosAtRest(take), c.stored) << c.given;
  }
}

TEST_F(MEAudioRecordManagerTest, AGainChangeRampsOverOneBuffer) {
  PrepareDriven(2, 64);
  // Unjoining puts each input into a mono file of its own, so the changed gain of input 0 can be
  // compared with the untouched input 1.
  EXPECT_TRUE(fManager.SetInputJoined(0, false));
  fManager.SetInputAttenuationDB(0, -6.0f);
  const float target = MEMixingInfo::dBToLinearGain(-6.0f);
  EXPECT_NEAR(fManager.GetInputAttenuationDB(0), -6.0f, 1e-4f);
  fManager.StartRecording();
  // The first buffer carries the ramp and the second must hold the target from its first frame.
  DeliverConstant(0.5f, 2);
  const long take = fManager.StopRecording();
  const std::vector<float> left = ReadTakeFile(take, 0);
  const std::vector<float> right = ReadTakeFile(take, 1);
  ASSERT_EQ(left.size(), 128u);
  // The target is about 0.501, so the gain falls by about 0.0078 a frame. Frame 0 already has one
  // step applied, and frame 63 lands on the target; it is checked apart, and exactly, so that no
  // rounding error of the summed steps remains.
  const float step = (target - 1.0f) / 64.0f;
  for (size_t f = 0; f < 63; ++f) EXPECT_FLOAT_EQ(left[f], 0.5f * (1.0f + step * float(f + 1))) << f;
  EXPECT_EQ(left[63], 0.5f * target);
  for (size_t f = 64; f < 128; ++f) EXPECT_EQ(left[f], 0.5f * target) << f;
  for (float sample : right) EXPECT_EQ(sample, 0.5f);
}

TEST_F(MEAudioRecordManagerTest, ClipIndicatorHoldsThenClearsItself) {
  PrepareDriven(2, 256);  // 48000 / 256 = 187.5 buffers a second: a hold of 374 buffers
  DeliverConstant(1.5f);
  EXPECT_TRUE(fManager.IsInputSaturated(0));
  // The clipped buffer counts towards the hold: with these 372 it makes 373, one short of the 374
  // at which the indicator goes out.
  DeliverConstant(0.1f, 372);
  EXPECT_TRUE(fManager.IsInputSaturated(0));
  DeliverConstant(0.1f);
  EXPECT_FALSE(fManager.IsInputSaturated(0));
  DeliverConstant(2.0f);
  // Clearing by hand takes effect at once, without waiting for the hold to run out.
  fManager.SetInputNotSaturated(0);
  EXPECT_FALSE(fManager.IsInputSaturated(0));
}

TEST_F(MEAudioRecordManagerTest, MeterFallsFortyDecibelsASecondToTheFloor) {
  PrepareDriven(2, 256);
  EXPECT_EQ(fManager.GetInputDBFSValue(0), -1000.0f);
  // An input that does not exist reads 0, not the floor value of an unused one.
  EXPECT_EQ(fManager.GetInputDBFSValue(9), 0.0f);
  DeliverConstant(1.0f);
  EXPECT_FLOAT_EQ(fManager.GetInputDBFSValue(0), 0.0f);
  DeliverConstant(0.0f, 375);  // two seconds
  EXPECT_NEAR(fManager.GetInputDBFSValue(0), -80.0f, 0.01f);
  // 5610 buffers are almost 30 seconds, enough to fall by some 1197 dB, so the meter must have
  // stopped on its way.
  DeliverConstant(0.0f, 187 * 30);
  const float floor = fManager.GetInputDBFSValue(0);
  EXPECT_LE(floor, -1000.0f);
  // The fall ends with the buffer that crosses -1000, so the value may lie below it by up to one
  // buffer's step, 40 / 187.5 or about 0.21 dB.
  EXPECT_GT(floor, -1000.0f - 40.0f / 187.5f - 0.01f);
}

// Before it is prepared the manager has no inputs, and asking about one must give false rather
// than reach into an empty list.
TEST_F(MEAudioRecordManagerTest, IsInputEnabledIsFalseWhileIdle) {
  EXPECT_FALSE(fManager.IsInputEnabled(0));
  EXPECT_EQ(fManager.GetNbInputs(), 0);
  PrepareDriven(2, 64);
  EXPECT_TRUE(fManager.IsInputEnabled(0));
  EXPECT_EQ(fManager.GetAudioFrameRate(), 48000u);
}

TEST_F(MEAudioRecordManagerTest, AFullDiskStopsTheRecordingAndKeepsWhatWasWritten) {
  RecordingDialogs dialogs;
  PrepareDriven(2, 256);
  const long long first = fDelivered;
  long take = -1;
  {
    // At 8 bytes a stereo frame the limit leaves room for 10000 frames plus 3 bytes, so the write
    // that fails can break off inside a frame. The 25600 frames delivered go well past it, and the
    // braces lift the limit before the next take.
    FileSizeLimit limit(MEMTGAAudioFile::kHeaderSize + 8 * 10000 + 3);
    fManager.StartRecording();
    Deliver(100);
    take = fManager.StopRecording();
  }
  ASSERT_EQ(take, 0);
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kWriteFailed);
  ASSERT_EQ(dialogs.fMessages.size(), 1u);
  EXPECT_NE(dialogs.fMessages[0].find("could not be written"), std::string::npos);
  const VostTime kept = fManager.GetTakeDuration(take);
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, 10000);
  // What was kept must be whole frames from the start of the take, with the cut-off rest not
  // counted in the duration.
  ExpectFileHolds(take, 0, {0, 1}, first, kept);

  // The failure must not outlast its take: the next one records in full and brings up no further
  // message.
  fManager.StartRecording();
  Deliver(2);
  EXPECT_EQ(fManager.GetTakeDuration(fManager.StopRecording()), 2 * 256);
  EXPECT_EQ(dialogs.fMessages.size(), 1u);
}

// Holds the record thread after its first write until released, as a stalled disk does.
struct StalledDisk {
  // Both fields are atomic because the record thread and the test thread use them at the same
  // time. A test has to set this one before it stops the recording, since stopping needs the
  // writer to work off what is queued.
  std::atomic<bool> released{false};
  std::atomic<long> writes{0};
  static void Observe(void* context, long, uint64_t) {
    auto* self = static_cast<StalledDisk*>(context);
    // Counted before the wait, so a test can tell that the writer has done its first write and is
    // now being held.
    ++self->writes;
    while (!self->released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST_F(MEAudioRecordManagerTest, ARingAboutToOverflowStopsTheWritingAndKeepsEveryAcceptedFrame) {
  RecordingDialogs dialogs;
  StalledDisk disk;
  fManager.SetWriteObserver(&StalledDisk::Observe, &disk);
  PrepareDriven(2, 256);
  const long long first = fDelivered;
  fManager.StartRecording();
  Deliver(300);  // 76800 frames: more than the 65536 of a ring
  disk.released = true;
  const long take = fManager.StopRecording();
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kOverflow);
  ASSERT_EQ(dialogs.fMessages.size(), 1u);
  EXPECT_NE(dialogs.fMessages[0].find("could not keep up"), std::string::npos);
  const VostTime kept = fManager.GetTakeDuration(take);
  EXPECT_GE(kept, 65536);
  EXPECT_LT(kept, 300 * 256);
  // A buffer is accepted whole or not at all, so the take ends on a multiple of 256 frames.
  EXPECT_EQ(kept % 256, 0);
  // 65536 frames are exactly 256 buffers, so the ring is filled to its last frame before the
  // overflow is declared.
  EXPECT_EQ(fManager.GetHighestRingFill(), 65536u);
  ExpectFileHolds(take, 0, {0, 1}, first, kept);
}

// Short buffers fill the writer's queue of 1024 messages long before its ring: the queue
// takes 1023 of them while the disk stalls, keeping its last slot for the message that
// stops the writer, and the take keeps every accepted frame.
TEST_F(MEAudioRecordManagerTest, AQueueThatFillsBeforeTheRingKeepsItsLastSlotForTheStop) {
  RecordingDialogs dialogs;
  StalledDisk disk;
  fManager.SetWriteObserver(&StalledDisk::Observe, &disk);
  PrepareDriven(2, 16);
  const long long first = fDelivered;
  fManager.StartRecording();
  Deliver(1);
  // Waits until the writer has taken the first message and is stuck after writing it, so that the
  // queue is empty when the flood begins and the count below is exact.
  ASSERT_TRUE(playback_test::WaitFor([&] { return disk.writes.load() == 1; }));
  Deliver(1100);  // 17600 frames: a quarter of a ring
  // One buffer already written plus the 1023 that the queue accepts make 1024 buffers of 16
  // frames, or 16384 frames; the remaining 77 buffers are turned away.
  EXPECT_EQ(fManager.GetNbRecordedFrames(), 1024u * 16u);
  disk.released = true;
  // One write is observed per accepted buffer, so this waits for the whole queue to reach the disk
  // before the stop.
  ASSERT_TRUE(playback_test::WaitFor([&] { return disk.writes.load() == long(fManager.GetNbRecordedFrames() / 16); }));
  const long take = fManager.StopRecording();
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kOverflow);
  ASSERT_EQ(dialogs.fMessages.size(), 1u);
  EXPECT_EQ(fManager.GetTakeDuration(take), 1024 * 16);
  ExpectFileHolds(take, 0, {0, 1}, first, 1024 * 16);
}

TEST_F(MEAudioRecordManagerTest, RecordsTheDeviceInputFrameForFrame) {
  fDevice = AddInputDevice(2, 256, LoopedSignal());
  fManager.PrepareRecordingForDoc(&fDoc, fDevice);
  fManager.StartRecording();
  // A failed ASSERT in a helper returns from the helper alone; this wrapper ends the test as well,
  // before it reads a take that is too short.
  ASSERT_NO_FATAL_FAILURE(RecordAtLeast(3 * 256));
  const long take = fManager.StopRecording();
  const std::vector<float> samples = ReadTakeFile(take, 0);
  ASSERT_GE(samples.size(), 2u * 256u);
  // The callback runs on its own, so the length is not known in advance, but it must be a whole
  // number of 256-frame stereo buffers.
  EXPECT_EQ(samples.size() % (2 * 256), 0u);
  ASSERT_NO_FATAL_FAILURE(ExpectConsecutiveLoopedFrames(samples));
}

TEST_F(MEAudioRecordManagerTest, ADeviceThatGoesAwayStopsTheRecordingAndKeepsTheTake) {
  RecordingDialogs dialogs;
  fDevice = AddInputDevice(2, 256);
  fManager.PrepareRecordingForDoc(&fDoc, fDevice);
  fManager.StartRecording();
  ASSERT_NO_FATAL_FAILURE(RecordAtLeast(256));
  // Polling gives -1 as long as the recording is in order, and the index of the ended take once a
  // failure has stopped it.
  EXPECT_EQ(fManager.PollRecordingFailure(), -1);
  AudioHardware::RemoveNullDevice(fDevice);
  const long take = fManager.PollRecordingFailure();
  ASSERT_EQ(take, 0);
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kDeviceLost);
  EXPECT_GT(fManager.GetTakeDuration(take), 0);
  ASSERT_EQ(dialogs.fMessages.size(), 1u);
  EXPECT_NE(dialogs.fMessages[0].find("no longer available"), std::string::npos);
}

// While the manager records the default input, another device becoming the default input
// stops the recording like a removal: the take holds every frame delivered until then, in
// order, and the user is told why. The manager stays on its device afterwards.
TEST_F(MEAudioRecordManagerTest, ASwitchOfTheDefaultInputStopsTheRecordingAndKeepsEveryFrameDelivered) {
  RecordingDialogs dialogs;
  fDevice = AddInputDevice(2, 256, LoopedSignal());
  const AudioDeviceID other = AddInputDevice(2, 256);
  // The device must be the default before the manager is prepared with it; the later switch then
  // counts as losing the default input.
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(fDevice), kAudioStatusOK);
  fManager.PrepareRecordingForDoc(&fDoc, fDevice);
  fManager.StartRecording();
  ASSERT_NO_FATAL_FAILURE(RecordAtLeast(2 * 256));
  EXPECT_EQ(fManager.PollRecordingFailure(), -1);
  // Taken before the switch as a lower bound, since the callback may deliver more buffers until
  // the recording stops.
  const uint64_t beforeSwitch = fManager.GetNbRecordedFrames();
  ASSERT_GT(beforeSwitch, 0u);
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(other), kAudioStatusOK);
  const long take = fManager.PollRecordingFailure();
  ASSERT_EQ(take, 0);
  EXPECT_FALSE(fManager.IsRecording());
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kDefaultInputChanged);
  ASSERT_EQ(dialogs.fMessages.size(), 1u);
  EXPECT_NE(dialogs.fMessages[0].find("default input device changed"), std::string::npos);

  // Every accepted frame is in the file, at least all those delivered before the switch,
  // consecutive from the first.
  EXPECT_EQ(uint64_t(fManager.GetTakeDuration(take)), fManager.GetNbRecordedFrames());
  EXPECT_GE(uint64_t(fManager.GetTakeDuration(take)), beforeSwitch);
  const std::vector<float> samples = ReadTakeFile(take, 0);
  ASSERT_EQ(samples.size(), 2 * size_t(fManager.GetTakeDuration(take)));
  ASSERT_NO_FATAL_FAILURE(ExpectConsecutiveLoopedFrames(samples));

  // Still recording from its device, which is no longer taken for the default.
  fManager.StartRecording();
  ASSERT_NO_FATAL_FAILURE(RecordAtLeast(256));
  EXPECT_EQ(fManager.PollRecordingFailure(), -1);
  EXPECT_GT(fManager.GetTakeDuration(fManager.StopRecording()), 0);
  EXPECT_EQ(dialogs.fMessages.size(), 1u);
}

TEST_F(MEAudioRecordManagerTest, ADefaultInputSwitchLeavesARecordingOfAChosenDeviceAlone) {
  RecordingDialogs dialogs;
  fDevice = AddInputDevice(2, 256);
  const AudioDeviceID other = AddInputDevice(2, 256);
  // Another device is the default when the recording is prepared, which makes fDevice a chosen
  // device. It then becomes the default and loses that role again, and neither change may stop the
  // recording.
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(other), kAudioStatusOK);
  fManager.PrepareRecordingForDoc(&fDoc, fDevice);
  fManager.StartRecording();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(fDevice), kAudioStatusOK);
  EXPECT_EQ(fManager.PollRecordingFailure(), -1);
  ASSERT_EQ(AudioHardware::SetDefaultInputDevice(other), kAudioStatusOK);
  EXPECT_EQ(fManager.PollRecordingFailure(), -1);
  EXPECT_TRUE(fManager.IsRecording());
  fManager.StopRecording();
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kNone);
  EXPECT_TRUE(dialogs.fMessages.empty());
}

// Moving to another device (the recorder follows a new default input this way) starts the
// inputs afresh for that device and leaves every take and its file as it was.
TEST_F(MEAudioRecordManagerTest, MovingToAnotherDeviceKeepsTheTakesAndRecordsFromTheNewOne) {
  PrepareDriven(2, 256);
  fManager.EnableMonitoring();
  const long long first = fDelivered;
  fManager.StartRecording();
  Deliver(10);
  EXPECT_FALSE(fManager.PrepareInputsForDevice(fDevice));  // refused while recording
  ASSERT_EQ(fManager.StopRecording(), 0);
  const MEAudioChunkFileIndex firstFile = fManager.GetTakeFile(0, 0);
  fManager.SetTakePlayerPosAtRest(0, 1000);

  const AudioDeviceID other = AddInputDevice(4, 128);
  ASSERT_TRUE(fManager.PrepareInputsForDevice(other));
  // Moving to the device starts its own callback; it is stopped so that Deliver stays the one
  // source of frames and the expected counts hold.
  AudioHardware::StopDevice(other, MECoreAudioRecorder::audioInProc);
  // The fixture builds its buffers from these two fields, so they have to match the new device
  // before the next Deliver.
  fBufferFrames = 128;
  fInputs = 4;
  EXPECT_EQ(fManager.GetDevice(), other);
  EXPECT_EQ(fManager.GetNbInputs(), 4);
  EXPECT_TRUE(fManager.IsInputEnabled(0) && fManager.IsInputEnabled(1));
  EXPECT_FALSE(fManager.IsInputEnabled(2) || fManager.IsInputEnabled(3));
  // Monitoring was on before the move and must still be on after it, without another call to
  // enable it.
  EXPECT_NE(fManager.GetLiveMonitor(), nullptr);

  // The first take is untouched: its file, its frames and where it rests.
  ASSERT_EQ(fManager.GetNbTakes(), 1);
  EXPECT_EQ(fManager.GetTakeFile(0, 0), firstFile);
  EXPECT_EQ(fManager.GetTakeDuration(0), 10 * 256);
  EXPECT_EQ(fManager.GetTakePlayerPosAtRest(0), 1000);
  ExpectFileHolds(0, 0, {0, 1}, first, 10 * 256);

  // The next take comes from the new device's inputs, into files of its own.
  EXPECT_TRUE(fManager.SetInputEnabled(2, true));
  EXPECT_TRUE(fManager.SetInputJoined(2, false));
  const long long second = fDelivered;
  fManager.StartRecording();
  Deliver(6);
  ASSERT_EQ(fManager.StopRecording(), 1);
  EXPECT_EQ(fManager.GetLastFailure(), MEAudioRecordFailure::kNone);
  // Inputs 0 and 1 stay a joined pair and input 2 stands alone, giving a stereo file and a mono
  // file of 768 frames each.
  ASSERT_EQ(fManager.GetTakeNbAudioFiles(1), 2);
  ExpectFileHolds(1, 0, {0, 1}, second, 6 * 128);
  ExpectFileHolds(1, 1, {2}, second, 6 * 128);
  EXPECT_NE(fManager.GetTakeFile(1, 0), firstFile);
  // Checked once more, as recording the second take must not have written into the first one's
  // file.
  ExpectFileHolds(0, 0, {0, 1}, first, 10 * 256);

  fManager.PutInIdleState();
  EXPECT_FALSE(fManager.PrepareInputsForDevice(other));  // refused while idle
  EXPECT_EQ(fManager.GetNbInputs(), 0);
}

// The same with the devices' own callbacks running: the switch stops the old device's
// callback before anything is remade, and the new device feeds the next take.
TEST_F(MEAudioRecordManagerTest, MovingBetweenRunningDevicesLosesNoFrameOfEitherTake) {
  RecordingDialogs dialogs;
  fDevice = AddInputDevice(2, 256, LoopedSignal());
  const AudioDeviceID other = AddInputDevice(2, 64, LoopedSignal());
  fManager.PrepareRecordingForDoc(&fDoc, fDevice);
  fManager.EnableMonitoring();
  // Goes there and back, so the first device is also taken up again after having been left; the
  // first pass needs no move, since the manager is already on it.
  for (AudioDeviceID device : {fDevice, other, fDevice}) {
    if (device != fManager.GetDevice()) {
      ASSERT_TRUE(fManager.PrepareInputsForDevice(device));
    }
    fManager.StartRecording();
    // 1024 frames are more than the 1000 of the looped signal, so every take runs over the loop's
    // end at least once.
    ASSERT_NO_FATAL_FAILURE(RecordAtLeast(4 * 256));
    fManager.StopRecording();
  }
  ASSERT_EQ(fManager.GetNbTakes(), 3);
  for (long take = 0; take < 3; ++take) {
    SCOPED_TRACE(take);
    const std::vector<float> samples = ReadTakeFile(take, 0);
    ASSERT_EQ(samples.size(), 2 * size_t(fManager.GetTakeDuration(take)));
    ASSERT_GT(samples.size(), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectConsecutiveLoopedFrames(samples));
  }
  EXPECT_TRUE(dialogs.fMessages.empty());
}

}  // namespace
