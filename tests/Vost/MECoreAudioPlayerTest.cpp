// The output player on null devices: its set-up, its buffers, and what the callback
// writes into the device for documents, monitors and chunk-file players.
#include "Source/Vost/_ME/MECoreAudioPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "MEOutputTestSupport.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioMonitoring.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MEMTGAPlayer.h"
#include "support/NullAudioDeviceTest.h"
#include "support/TestFolder.h"

namespace {

using output_test::ConstantDoc;
using output_test::ConstantSource;
using namespace std::chrono_literals;

// Builds null devices that keep what is written to them, so the tests can compare the player's
// output sample by sample.
class MECoreAudioPlayerTest : public NullAudioDeviceTest {
 protected:
  // `frames` is the buffer size the device starts with; the minimum and maximum bound what it
  // accepts when the player asks for another.
  AudioDeviceID Device(uint32_t channels, uint32_t frames, uint32_t minFrames = 32,
                       uint32_t maxFrames = 4096) {
    AudioNullDeviceConfig config;
    config.name = "Player Test";
    config.outputChannels = channels;
    config.inputChannels = 0;
    config.bufferFrames = frames;
    config.minBufferFrames = minFrames;
    config.maxBufferFrames = maxFrames;
    config.captureFrames = 48000;
    return Add(config);
  }

  // Plays until the device has run `cycles` callbacks of the player, then stops.
  std::vector<float> Play(MECoreAudioPlayer& player, AudioDeviceID device, uint64_t cycles) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(player.Start().IsOK());
    // On a timeout the function still returns what was captured, so callers check the size before
    // they index into it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (player.GetCallbackCount() < cycles && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    // The device is stopped before its capture is taken, so the samples belong to a finished run.
    AudioHardware::StopDevice(device, MECoreAudioPlayer::audioOutProc);
    std::vector<float> captured;
    AudioHardware::TakeCapturedFrames(device, captured);
    return captured;
  }
};

// `scratch` is the expected number of floats: the channel count rounded down to whole pairs, times
// the frames.
struct BufferCase {
  uint32_t channels;
  uint32_t frames;
  uint32_t scratch;
};

TEST_F(MECoreAudioPlayerTest, BuffersAreSizedForTheAcceptedFrameCount) {
  // Two channels give 2 * 512 = 1024 and six give 6 * 512 = 3072. Three channels hold only one
  // pair, so the result is 2 * 256 = 512.
  const BufferCase cases[] = {{2, 512, 1024}, {6, 512, 3072}, {3, 256, 512}};
  for (const BufferCase& c : cases) {
    unsigned long frames = c.frames;
    MECoreAudioPlayer player(Device(c.channels, c.frames), &frames);
    EXPECT_TRUE(player.GetSetupError().IsOK());
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(player.GetScratchNbFloats(), c.scratch);
    EXPECT_EQ(player.GetDeviceBufferFrames(), int32_t(c.frames));
    EXPECT_NE(player.GetMixBuffer(63), nullptr);
    // The value before any callback has run; playing brings it down, as the summing test shows.
    EXPECT_EQ(player.GetLoadLevel(), 1.0f);
    EXPECT_EQ(player.GetAudioFrameRate(), 48000u);
  }
}

struct FramesCase {
  unsigned long asked;
  uint32_t minFrames;
  uint32_t maxFrames;
  unsigned long accepted;
};

TEST_F(MECoreAudioPlayerTest, TheFrameCountIsWhatTheDeviceAcceptsAndNeverAbove4096) {
  // 500 is raised to the device's minimum of 512, and 100 is accepted as it is. The device would
  // take 8192, but the player caps it at 4096. Zero becomes the minimum, 1.
  const FramesCase cases[] = {{500, 512, 512, 512}, {100, 32, 8192, 100}, {8192, 32, 8192, 4096}, {0, 1, 64, 1}};
  for (const FramesCase& c : cases) {
    unsigned long frames = c.asked;
    MECoreAudioPlayer player(Device(2, c.minFrames, c.minFrames, c.maxFrames), &frames);
    EXPECT_EQ(frames, c.accepted) << c.asked;
    EXPECT_EQ(player.GetDeviceBufferFrames(), int32_t(c.accepted));
  }
}

// The constructor does not throw for an unusable device. It keeps the error for GetSetupError,
// allocates no scratch buffer, and Start then fails with a general error.
TEST_F(MECoreAudioPlayerTest, ADeviceThatIsNotFloatPCMGivesItsErrorAndNeverStarts) {
  AudioNullDeviceConfig config;
  config.name = "Sixteen";
  // Packed 16-bit integers are still linear PCM; it is the missing float format that is refused.
  config.formatFlags = kAudioStreamFlagSignedInteger | kAudioStreamFlagPacked;
  config.bitsPerChannel = 16;
  unsigned long frames = 512;
  MECoreAudioPlayer player(Add(config), &frames);
  EXPECT_EQ(player.GetSetupError().code, kCoreAudioDeviceNotUsingLinearPCMError);
  EXPECT_EQ(player.GetScratchNbFloats(), 0u);
  EXPECT_EQ(player.Start().code, kCoreAudioError);
  unsigned long more = 512;
  // An ID no device has gives the general error and a placeholder name, unlike the format error
  // above.
  MECoreAudioPlayer missing(9999, &more);
  EXPECT_EQ(missing.GetSetupError().code, kCoreAudioError);
  EXPECT_EQ(missing.GetDeviceShortName(), ZzString("<UNKNOWN NAME>"));
}

// The engine's lists are shared by all tests and hold plain pointers, so whatever a test registers
// has to be recorded here. TearDown takes it out again even when a failed ASSERT ends the test
// body early.
class PlayerWithEngineArrays : public MECoreAudioPlayerTest {
 protected:
  void TearDown() override {
    for (ConstantDoc* doc : fDocs)
      TVostMediaEngine::RemoveDoc(doc);
    for (ConstantSource* source : fMonitors)
      TVostMediaEngine::RemoveAudioMonitor(source);
    for (ConstantSource* source : fMTGA)
      TVostMediaEngine::RemoveMTGAPlayer(source);
    MECoreAudioPlayerTest::TearDown();
  }
  void AddDoc(ConstantDoc* doc) {
    TVostMediaEngine::AddDoc(doc);
    fDocs.push_back(doc);
  }
  std::vector<ConstantDoc*> fDocs;
  std::vector<ConstantSource*> fMonitors;
  std::vector<ConstantSource*> fMTGA;
};

TEST_F(PlayerWithEngineArrays, DocumentsMonitorsAndChunkFilePlayersAreSummed) {
  // Three channels make one pair plus a single channel, which separates what documents reach from
  // what the other sources reach.
  const AudioDeviceID device = Device(3, 128);
  unsigned long frames = 128;
  MECoreAudioPlayer player(device, &frames);
  // All levels here are sums of powers of two, so the float additions are exact and can be
  // compared with EXPECT_EQ.
  ConstantDoc a(0.25f);
  ConstantDoc b(0.25f);
  ConstantSource monitor(0.125f);
  ConstantSource take(1.0f);
  AddDoc(&a);
  AddDoc(&b);
  TVostMediaEngine::AddAudioMonitor(&monitor);
  fMonitors.push_back(&monitor);
  TVostMediaEngine::AddMTGAPlayer(&take);
  fMTGA.push_back(&take);
  const std::vector<float> out = Play(player, device, 4);
  ASSERT_GE(out.size(), 3u * 128u);
  // Documents fill the channel pairs only; the sources are given whole device frames.
  EXPECT_EQ(out[0], 0.5f + 0.125f + 1.0f);
  // Two documents of 0.25, the monitor's 0.125 and the take's 1.0 make 1.625 on the pair. The
  // third channel gets no document and holds 1.125.
  EXPECT_EQ(out[1], 0.5f + 0.125f + 1.0f);
  EXPECT_EQ(out[2], 0.125f + 1.0f);
  EXPECT_EQ(a.fChannels, 2u);
  EXPECT_TRUE(a.fSawMixBuffers);
  EXPECT_EQ(player.GetLoadLevel(), 0.1f);
}

TEST_F(PlayerWithEngineArrays, WithoutDocumentsTheDeviceGetsSilencePlusTheSources) {
  const AudioDeviceID device = Device(2, 64);
  unsigned long frames = 64;
  ConstantSource monitor(0.5f);
  TVostMediaEngine::AddAudioMonitor(&monitor);
  fMonitors.push_back(&monitor);
  {
    MECoreAudioPlayer player(device, &frames);
    const std::vector<float> withMonitor = Play(player, device, 3);
    ASSERT_FALSE(withMonitor.empty());
    EXPECT_EQ(withMonitor[0], 0.5f);
  }
  // Removed by hand for the second half of the test, and cleared from the list so that TearDown
  // does not remove it again.
  TVostMediaEngine::RemoveAudioMonitor(&monitor);
  fMonitors.clear();
  MECoreAudioPlayer again(device, &frames);
  const std::vector<float> silent = Play(again, device, 3);
  ASSERT_FALSE(silent.empty());
  // Every captured sample is checked, since a buffer left unwritten could show up anywhere in the
  // run.
  for (float s : silent)
    ASSERT_EQ(s, 0.0f);
}

TEST_F(PlayerWithEngineArrays, ADocumentBeingWrittenPlaysSilenceWithoutStallingTheCallback) {
  const AudioDeviceID device = Device(2, 64);
  unsigned long frames = 64;
  MECoreAudioPlayer player(device, &frames);
  ConstantDoc busy(0.5f);
  ConstantDoc free(0.25f);
  AddDoc(&busy);
  AddDoc(&free);
  // Held for the whole run. A callback that waited for this lock would stall the device; instead
  // the document is passed over, counted as skipped, and the other one is still heard.
  busy.fLock.LockWrite();
  const std::vector<float> out = Play(player, device, 5);
  busy.fLock.UnlockWrite();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(busy.fBlocks, 0u);
  EXPECT_GE(player.GetSkippedDocumentBlocks(), 5u);
}

// A delivered buffer longer than the negotiated one is mixed in negotiated pieces.
TEST_F(PlayerWithEngineArrays, ALongerBufferThanNegotiatedIsMixedInPieces) {
  const AudioDeviceID device = Device(2, 64);
  unsigned long frames = 64;
  MECoreAudioPlayer player(device, &frames);
  ConstantDoc doc(0.25f);
  AddDoc(&doc);
  // 200 stereo frames filled with 9, a value the mix cannot produce, so any sample the callback
  // leaves untouched is found.
  std::vector<float> big(2 * 200, 9.0f);
  AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {2, uint32_t(big.size() * sizeof(float)), big.data()};
  // Called directly on the test's thread, without Start. The last argument is the player, which is
  // how the static callback finds its object.
  MECoreAudioPlayer::audioOutProc(device, nullptr, nullptr, nullptr, &list, nullptr, &player);
  for (float s : big)
    ASSERT_EQ(s, 0.25f);
  EXPECT_EQ(doc.fLargestBlock, 64u);
  // 200 frames split into 64 + 64 + 64 + 8, so the document is asked four times and never for more
  // than 64.
  EXPECT_EQ(doc.fBlocks, 4u);
}

// Live input and a take heard on a device of one, three or four channels: each device
// frame holds the source's left and right on the first two channels and nothing on the
// others; one channel holds the mean of the two. The input has a different value on each
// side, so a frame written at the wrong place shows.
TEST_F(PlayerWithEngineArrays, LiveInputAndTakesPlayIntoTheFirstTwoChannelsOfAnyDevice) {
  // Done before the document is constructed, as the document model's classes have to be registered
  // first.
  VostRegisterDocumentModelClasses();
  TestFolder folder{"odd-output"};
  TVostDoc doc{48000, folder.Path().c_str()};
  constexpr float kLeft = 0.25f;
  constexpr float kRight = 0.5f;
  constexpr long kInputFrames = 20000;
  std::vector<float> input(2 * kInputFrames);
  for (long f = 0; f < kInputFrames; ++f) {
    input[size_t(2 * f)] = kLeft;
    input[size_t(2 * f + 1)] = kRight;
  }
  const MEAudioChunk chunk = doc.GetAudioChunkFileManager()->AllocateNewZeroRefMTGAChunk();
  {
    // The inner scope ends the file object, already closed, before a player opens the same chunk
    // for reading.
    MEMTGAAudioFile file;
    ASSERT_TRUE(file.OpenSaveNewChunkFile(&doc, chunk, 2).IsOK());
    ASSERT_TRUE(file.WriteFloat32Frames(input.data(), kInputFrames).IsOK());
    ASSERT_TRUE(file.Close().IsOK());
  }
  for (const uint32_t channels : {1u, 3u, 4u}) {
    for (const bool take : {false, true}) {
      SCOPED_TRACE(std::to_string(channels) + (take ? " channels, take" : " channels, live input"));
      const AudioDeviceID device = Device(channels, 128);
      unsigned long frames = 128;
      MECoreAudioPlayer player(device, &frames);
      MEAudioMonitoring monitor(16, 2);
      MEMTGAPlayer takePlayer;
      if (take) {
        ASSERT_TRUE(takePlayer.Initialize(&doc, chunk.GetFileIndex()).IsOK());
        takePlayer.Seek(0);
        takePlayer.Play();
        TVostMediaEngine::AddMTGAPlayer(&takePlayer);
      } else {
        // 8192 frames are queued, while the 40 callbacks below take 40 * 128 = 5120, so the input
        // is longer than the run.
        monitor.WriteFrames(input.data(), 8192);
        TVostMediaEngine::AddAudioMonitor(&monitor);
      }
      // For a take, 200 callbacks cover 25600 frames, more than the 20000 recorded, so silence
      // after its end is part of the capture.
      const std::vector<float> out = Play(player, device, take ? 200 : 40);
      // The sources are locals of this loop pass, so they leave the engine's lists before they are
      // destroyed.
      if (take)
        TVostMediaEngine::RemoveMTGAPlayer(&takePlayer);
      else
        TVostMediaEngine::RemoveAudioMonitor(&monitor);
      ASSERT_EQ(out.size() % channels, 0u);
      std::vector<float> expected(channels, 0.0f);
      if (channels == 1) {
        // (0.25 + 0.5) / 2 = 0.375, which a float holds exactly.
        expected[0] = (kLeft + kRight) / 2;
      } else {
        expected[0] = kLeft;
        expected[1] = kRight;
      }
      size_t heard = 0;
      for (size_t f = 0; f < out.size() / channels; ++f) {
        const std::vector<float> frame(out.begin() + long(f * channels), out.begin() + long((f + 1) * channels));
        // Silent frames before the sound starts or after it ends are allowed. A frame with sound
        // on only some of its expected channels is not silent, so it reaches the comparison and
        // fails there.
        if (frame == std::vector<float>(channels, 0.0f))
          continue;
        ASSERT_EQ(frame, expected) << "frame " << f;
        ++heard;
      }
      // Without this floor a player that wrote nothing but silence would pass.
      EXPECT_GE(heard, 1024u);
    }
  }
}

}  // namespace
