/*
 * Checks the helpers that turn an export's file type, sample type, rate and channel count into an
 * audio file type, an extension, a stream layout, a converter and a file name. The larger tests
 * walk tables that pair a choice with its expected result, and SCOPED_TRACE names the failing row.
 * Choices that are refused surface as exceptions thrown by pointer, which ThrownText catches,
 * deletes and reduces to their text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/AudioFile/AudioFileTypes.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"
#include "Zz/ZzException.h"

namespace {

// Runs `call` and answers the text of the ZzException it throws ("" when none).
template <class Call>
std::string ThrownText(Call call) {
  try {
    call();
  } catch (ZzException* e) {
    // The exception arrives as a pointer, so the catcher has to delete it. The text is turned into
    // the returned std::string before owned goes out of scope.
    std::unique_ptr<ZzException> owned(e);
    return e->ErrorMessage();
  }
  return "";
}

TEST(MEExportFormats, EveryFileTypeAndSampleTypeHasItsFileTypeExtensionAndLayout) {
  constexpr uint32_t kS = kAudioStreamFlagSignedInteger, kB = kAudioStreamFlagBigEndian,
                     kF = kAudioStreamFlagFloat, kP = kAudioStreamFlagPacked;
  // AIFF data is signed and big-endian at each width, and only 16 bits gives plain AIFF rather
  // than AIFC. WAVE data is little-endian, and its 8-bit samples are unsigned, which is why that
  // row has the packed flag alone.
  const struct {
    unsigned long fileType, sampleType;
    uint32_t apiType;
    const char* extension;
    uint32_t bits, flags;
  } cases[] = {
      {0, kMEExportSample8Bit, kAudioFileTypeAIFC, "aifc", 8, kS | kB | kP},
      {0, kMEExportSample16Bit, kAudioFileTypeAIFF, "aiff", 16, kS | kB | kP},
      {0, kMEExportSample24Bit, kAudioFileTypeAIFC, "aifc", 24, kS | kB | kP},
      {0, kMEExportSampleFloat, kAudioFileTypeAIFC, "aifc", 32, kF | kB | kP},
      {1, kMEExportSample8Bit, kAudioFileTypeWAVE, "wav", 8, kP},
      {1, kMEExportSample16Bit, kAudioFileTypeWAVE, "wav", 16, kS | kP},
      {1, kMEExportSample24Bit, kAudioFileTypeWAVE, "wav", 24, kS | kP},
      {1, kMEExportSampleFloat, kAudioFileTypeWAVE, "wav", 32, kF | kP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + "/" + std::to_string(c.sampleType));
    // The two lookups take the sample type first, while FillTargetStreamDesc below takes the file
    // type first. Both are passed as unsigned long, so a swap would still compile.
    EXPECT_EQ(MIExportToExternalFile_GetAudioFileAPITypeConstant(c.sampleType, c.fileType), c.apiType);
    EXPECT_STREQ(MIExportToExternalFile_GetExtensionForTypeAndFormat(c.sampleType, c.fileType), c.extension);
    for (unsigned long channels : {1ul, 2ul}) {
      AudioStreamBasicDescription d;
      // A junk value shows that the fill function clears the field instead of leaving what the
      // caller had there.
      d.reserved = 7;
      MIExportToExternalFile_FillTargetStreamDesc(&d, 44100, c.fileType, c.sampleType, channels);
      EXPECT_EQ(d.sampleRate, 44100.0);
      EXPECT_EQ(d.formatID, kAudioStreamFormatLinearPCM);
      EXPECT_EQ(d.formatFlags, c.flags);
      EXPECT_EQ(d.bitsPerChannel, c.bits);
      EXPECT_EQ(d.channelsPerFrame, channels);
      EXPECT_EQ(d.framesPerPacket, 1u);
      // Three bytes times two channels makes 6 for 24-bit stereo. With one frame to a packet, the
      // packet size has to be the same number.
      EXPECT_EQ(d.bytesPerFrame, c.bits / 8 * channels);
      EXPECT_EQ(d.bytesPerPacket, d.bytesPerFrame);
      EXPECT_EQ(d.reserved, 0u);
    }
  }
}

TEST(MEExportFormats, UnknownChoicesThrowTheirMessages) {
  AudioStreamBasicDescription d;
  EXPECT_EQ(ThrownText([] { MIExportToExternalFile_GetAudioFileAPITypeConstant(kMEExportSample16Bit, 2); }),
            "wrong fileType in MIExportToExternalFile_GetAudioFileAPITypeConstant()");
  EXPECT_EQ(ThrownText([] { MIExportToExternalFile_GetAudioFileAPITypeConstant(1788, 0); }),
            "wrong sampleType in MIExportToExternalFile_GetAudioFileAPITypeConstant()");
  // The expected text names the file type lookup, although it is the extension lookup that is
  // called here.
  EXPECT_EQ(ThrownText([] { MIExportToExternalFile_GetExtensionForTypeAndFormat(1793, 0); }),
            "wrong sampleType in MIExportToExternalFile_GetAudioFileAPITypeConstant()");
  // WAVE takes any sample type for its file type; the layout refuses an unknown one.
  EXPECT_EQ(MIExportToExternalFile_GetAudioFileAPITypeConstant(1793, 1), kAudioFileTypeWAVE);
  EXPECT_EQ(ThrownText([&] { MIExportToExternalFile_FillTargetStreamDesc(&d, 44100, 1, 1793, 2); }),
            "Wrong sampleType in MIExportToExternalFile_CreateAudioConverter");
  EXPECT_EQ(ThrownText([] { MIExportToExternalFile_CreateAudioConverter(44100, 0, 0, 2, 48000); }),
            "Wrong sampleType in MIExportToExternalFile_CreateAudioConverter");
}

TEST(MEExportFormats, ConverterTakesRenderedFloatsAndSetsTheBestQualityOnlyAcrossRates) {
  // The two converters differ only in their target rate: 48000 to 48000 needs no rate conversion,
  // 48000 to 44100 does.
  std::unique_ptr<AudioConverter> same = MIExportToExternalFile_CreateAudioConverter(48000, 1, kMEExportSample24Bit, 2, 48000);
  std::unique_ptr<AudioConverter> other = MIExportToExternalFile_CreateAudioConverter(44100, 1, kMEExportSample24Bit, 2, 48000);
  EXPECT_NE(same->Quality(), AudioConverter::kMaxQuality);
  EXPECT_EQ(other->Quality(), AudioConverter::kMaxQuality);
  const AudioStreamBasicDescription& source = other->Source();
  EXPECT_EQ(source.sampleRate, 48000.0);
  EXPECT_EQ(source.formatFlags & (kAudioStreamFlagFloat | kAudioStreamFlagPacked),
            kAudioStreamFlagFloat | kAudioStreamFlagPacked);
  // Two channels of 4-byte floats, interleaved.
  EXPECT_EQ(source.bytesPerFrame, 8u);
  EXPECT_EQ(other->Target().sampleRate, 44100.0);
  EXPECT_EQ(other->Target().bitsPerChannel, 24u);
  // A rate of 0 cannot be converted to.
  EXPECT_NE(ThrownText([] { MIExportToExternalFile_CreateAudioConverter(0, 1, kMEExportSample16Bit, 2, 48000); }), "");
}

TEST(MEExportFormats, FileNamesAreNumberedInTwoPlacesAndStaySingleNames) {
  const struct {
    const char* name;
    // Counts from zero, while the name shows index + 1 padded with a space to two places: 0 gives
    // "_ 1" and 9 gives "_10".
    long index;
    bool numbered;
    // A slash becomes "-", an asterisk becomes "x" and control characters disappear. One trailing
    // dot is dropped before the extension is added, so ".." ends as "..aiff".
    const char* expected;
  } cases[] = {
      {"Mix.aiff", 0, false, "Mix.aiff"},
      {"Mix.aiff", 0, true, "Mix_ 1.aiff"},
      {"Mix.aiff", 2, true, "Mix_ 3.aiff"},
      {"Mix.aiff", 9, true, "Mix_10.aiff"},
      {"Mix", 0, false, "Mix.aiff"},
      {"take.one.wav", 0, false, "take.one.aiff"},
      // Only a file type's extension is cut: the text after a dot may be the name's own.
      {"Zeptor 1.6 1", 0, false, "Zeptor 1.6 1.aiff"},
      {"Zeptor 1.6", 0, false, "Zeptor 1.6.aiff"},
      {"Take 2.5 (left)", 1, true, "Take 2.5 (left)_ 2.aiff"},
      {"Mix v2.final cut", 0, false, "Mix v2.final cut.aiff"},
      {"song.mp3", 0, false, "song.aiff"},
      {"Mix.", 0, false, "Mix.aiff"},
      {".hidden", 0, false, ".hidden.aiff"},
      {"Drums/Bass*2", 0, false, "Drums-Bassx2.aiff"},
      {"../etc/passwd.txt", 0, false, "..-etc-passwd.aiff"},
      {"..", 0, false, "..aiff"},
      {"line\nbreak\ttab\x7f" "\x01", 0, false, "linebreaktab.aiff"},
      {"/", 0, true, "-_ 1.aiff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = MEExportFileName(c.name, c.index, c.numbered, "aiff");
    EXPECT_EQ(name, c.expected);
    // A slash left in the name would make it a path into another folder.
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
}

}  // namespace
