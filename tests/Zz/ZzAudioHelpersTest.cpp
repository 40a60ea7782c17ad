/*
 * Checks the audio helpers for channel counts, stereo mixing, ring addressing and sine fills. The
 * device test adds null devices with known layouts and asks for their counts. The others work on
 * small buffers whose contents can be worked out by hand, including samples that must stay
 * untouched.
 */
#include "Zz/ZzAudioHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/Audio/AudioHardware.h"
#include "support/NullAudioDeviceTest.h"

namespace {

using ZzAudioHelpersDeviceTest = NullAudioDeviceTest;

TEST_F(ZzAudioHelpersDeviceTest, ChannelCountsFollowEachSideOfTheDevice) {
  AudioNullDeviceConfig config;
  config.name = "Eight Out";
  config.inputChannels = 0;
  config.outputChannels = 8;
  const AudioDeviceID id = AudioHardware::AddNullDevice(config);
  EXPECT_EQ(ZzAudioCAGetNbAvailableOutputStreamsInDevice(id), 8);
  EXPECT_EQ(ZzAudioCAGetNbAvailableInputStreamsInDevice(id), 0);
  AudioHardware::RemoveNullDevice(id);
  // The id of a removed device, like id 0 below, gives no channels and not an error.
  EXPECT_EQ(ZzAudioCAGetNbAvailableOutputStreamsInDevice(id), 0);
  EXPECT_EQ(ZzAudioCAGetNbAvailableOutputStreamsInDevice(0), 0);
  EXPECT_EQ(ZzAudioCAGetNbAvailableInputStreamsInDevice(AudioHardware::BuiltInNullDevice()), 2);

  AudioNullDeviceConfig split;
  split.name = "Split Streams";
  split.inputChannels = 0;
  // Two streams of 2 and 6 channels must add up to 8, so the count covers channels and not
  // streams.
  split.outputStreams = {2, 6};
  const AudioDeviceID splitID = AudioHardware::AddNullDevice(split);
  EXPECT_EQ(ZzAudioCAGetNbAvailableOutputStreamsInDevice(splitID), 8);
  EXPECT_EQ(ZzAudioCAGetNbAvailableInputStreamsInDevice(splitID), 0);
  AudioHardware::RemoveNullDevice(splitID);
}

TEST(ZzAudioHelpersTest, MixStereoIntoWiderLayoutTouchesOnlyTheTargetChannels) {
  std::vector<float> dst = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<float> src = {10, 20, 30, 40};
  // Two frames go to channels 2 and 3 of a four-channel layout. The source is added to what is
  // there: 3 + 10 = 13, 4 + 20 = 24, 7 + 30 = 37 and 8 + 40 = 48.
  float* end = ZzAudioMixStereoWithStrides(dst.data(), 2, 4, src.data(), 0, 2, 2);
  EXPECT_EQ(dst, (std::vector<float>{1, 2, 13, 24, 5, 6, 37, 48}));
  // The result points to where the next frame would go: offset 2 plus two frames of 4. With no
  // frames it is the start offset itself.
  EXPECT_EQ(end, dst.data() + 2 + 8);
  EXPECT_EQ(ZzAudioMixStereoWithStrides(dst.data(), 3, 4, src.data(), 0, 2, 0), dst.data() + 3);
}

TEST(ZzAudioHelpersTest, RingAddressWrapsAtThePowerOfTwo) {
  std::vector<float> ring(16 * 2);
  struct Case {
    long long position;
    long slot;
  };
  for (const Case& c : {Case{0, 0}, Case{15, 15}, Case{16, 0}, Case{16 * 1000 + 5, 5}}) {
    // The 4 is a power of two, giving 16 slots of two channels. Position 16005 falls in slot 5,
    // which is float 10.
    EXPECT_EQ(ZzAudioGetRingBufferAddress(ring.data(), 4, 2, c.position), ring.data() + c.slot * 2)
        << c.position;
  }
}

// Writing one frame past the end was a buffer overflow; the guard after the frames shows
// exactly n frames are written.
TEST(ZzAudioHelpersTest, SineFillsWriteExactlyTheFramesAskedAndAgree) {
  // More than one period of 128, so the fill has to wrap within a single call.
  const long frames = 130;
  const short kGuard = 0x5A5A;
  std::vector<short> ints(2 * frames + 8, kGuard);
  std::vector<float> floats(2 * frames + 8, -9.0f);
  ZzAudioFillWithStereoSInt16Sin128(ints.data(), frames, 5);
  // Same start and length as the integer fill, so the two can be compared sample by sample.
  ZzAudioFillWithStereoFloatSin128(floats.data(), frames, 5);
  for (size_t i = 2 * frames; i < ints.size(); ++i) {
    EXPECT_EQ(ints[i], kGuard);
    EXPECT_EQ(floats[i], -9.0f);
  }
  for (long f = 0; f < frames; ++f) {
    const double expected = std::sin(double((5 + f) % 128) * 2.0 * M_PI / 128.0);
    ASSERT_NEAR(floats[2 * f], expected, 1e-5) << f;
    ASSERT_EQ(floats[2 * f], floats[2 * f + 1]);
    // The conversion to short cuts toward zero, so the integer fill must scale by 32767 and
    // truncate, not round.
    ASSERT_EQ(ints[2 * f], short(floats[2 * f] * 32767.0f));
    ASSERT_EQ(ints[2 * f + 1], ints[2 * f]);
  }
  // The phase repeats every 128 frames, whatever the start.
  std::vector<float> later(2 * 4);
  // 5 + 384 is 389, which is again phase 5, so these four frames match the first four above.
  ZzAudioFillWithStereoFloatSin128(later.data(), 4, 5 + 128 * 3);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(later[i], floats[i], 1e-6);
}

}  // namespace
