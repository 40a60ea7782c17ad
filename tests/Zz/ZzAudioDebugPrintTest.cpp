/*
 * Fixes the text that flag words, format identifiers and whole stream descriptions turn into for
 * debugging. The first two tests check single conversions, and the last compares the complete
 * output for a filled description, where the same names appear.
 */
#include "Zz/ZzAudioDebugPrint.h"

#include <gtest/gtest.h>

namespace {

TEST(ZzAudioDebugPrint, FlagWordsBecomeTheNamesOfTheirStandardBits) {
  const struct {
    uint32_t flags;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "kAudioFormatFlagIsFloat"},
      {1 | 2 | 8, "kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsPacked"},
      {0x20 | 0x100, "kAudioFormatFlagIsNonInterleaved"},
      {0x100, "!!!no matching system defined flags!!!"},
  };
  // A bit without a name is dropped when another bit has one, as in 0x20 | 0x100; alone it gives
  // the no-match text. Zero prints as 0 instead.
  for (const auto& c : cases)
    EXPECT_EQ(ZzAudioFormatFlagsToString(c.flags), c.text) << c.flags;
}

TEST(ZzAudioDebugPrint, FormatIdentifiersByNameOrNumber) {
  EXPECT_STREQ(ZzAudioFormatIDToString(AudioFourCC("lpcm")), "kAudioFormatLinearPCM");
  EXPECT_STREQ(ZzAudioFormatIDToString(AudioFourCC("zzzz")), "!!!unknown format constant!!!");
  EXPECT_EQ(ZzAudioFormatIDToNameOrNumber(AudioFourCC("ulaw")), "kAudioFormatULaw");
  // These four bytes are zzzz in ASCII, the identifier that had no name above; this function falls
  // back to hexadecimal.
  EXPECT_EQ(ZzAudioFormatIDToNameOrNumber(0x7A7A7A7A), "0x7a7a7a7a");
}

TEST(ZzAudioDebugPrint, PrintsEveryFieldOnALineOfItsOwn) {
  AudioStreamBasicDescription description;
  description.sampleRate = 44100.0;
  description.formatID = kAudioStreamFormatLinearPCM;
  description.formatFlags = kAudioStreamFlagFloat | kAudioStreamFlagPacked;
  description.bytesPerPacket = 8;
  description.framesPerPacket = 1;
  description.bytesPerFrame = 8;
  description.channelsPerFrame = 2;
  description.bitsPerChannel = 32;

  // Capturing must start before the call, since the function writes straight to standard output.
  testing::internal::CaptureStdout();
  ZzDebugPrint_AudioStreamBasicDescription(description);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "mSampleRate = 44100.000000\n"
            "mFormatID = kAudioFormatLinearPCM\n"
            "mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked\n"
            "mBytesPerPacket = 8\n"
            "mFramesPerPacket = 1\n"
            "mBytesPerFrame = 8\n"
            "mChannelsPerFrame = 2\n"
            "mBitsPerChannel = 32\n");
}

}  // namespace
