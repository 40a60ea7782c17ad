/*
 * Checks audio files and sample conversion by writing, converting and comparing bytes, with sox as
 * an outside judge of the headers. PCM describes each layout, and Encode turns a known ramp into
 * it, so the file tests also rest on the converter. The converter tests run in two forms:
 * ConvertBuffer gets the whole input at once, while FillBuffer pulls it through a procedure.
 * PieceSource, BytePieces and AskedSource are such procedures; each keeps a read position that
 * only moves forward, so a test makes a new source for each new run. Byte counts passed to the
 * converter go in as room or size and come back as what was done.
 */
#include "Platform/AudioFile/AudioFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "Platform/AudioFile/AudioConverter.h"
#include "Platform/AudioFile/AudioFileProbe.h"
#include "support/TestFolder.h"

namespace {

// soxi's answers about a file, by option letter: t type, e encoding, b bits, c channels,
// r rate, s samples (frames).
std::map<char, std::string> Soxi(const std::string& path) {
  // An option that gets no answer stays out of the map. Callers check count before at, so a
  // missing soxi shows up as a failed comparison with an empty string and not as an exception.
  std::map<char, std::string> out;
  for (char option : std::string("tebcrs")) {
    // The single quotes keep a path with spaces as one shell word. Error text is dropped, so a
    // file soxi rejects gives an empty pipe and no entry.
    const std::string command = std::string("soxi -") + option + " '" + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) continue;
    char line[256] = {};
    if (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      out[option] = text;
    }
    ::pclose(pipe);
  }
  return out;
}

// Describes interleaved PCM with one frame to a packet, which is why the tests can compare packet
// counts with frame counts. Sizes follow from the arguments without any check: 2 channels of 24
// bits give 6 bytes a frame, and the refusal test uses this to build layouts such as 12 bits or 0
// channels.
AudioStreamBasicDescription PCM(double rate, uint32_t channels, uint32_t bits, uint32_t flags) {
  AudioStreamBasicDescription d;
  d.sampleRate = rate;
  d.formatID = kAudioStreamFormatLinearPCM;
  d.formatFlags = flags;
  d.framesPerPacket = 1;
  d.channelsPerFrame = channels;
  d.bitsPerChannel = bits;
  d.bytesPerFrame = channels * bits / 8;
  d.bytesPerPacket = d.bytesPerFrame;
  return d;
}

constexpr uint32_t kF = kAudioStreamFlagFloat;
constexpr uint32_t kBE = kAudioStreamFlagBigEndian;
// An integer layout without this flag is unsigned, so {8, kP} in the tables below means unsigned
// bytes; likewise a layout without kBE is little-endian.
constexpr uint32_t kS = kAudioStreamFlagSignedInteger;
constexpr uint32_t kP = kAudioStreamFlagPacked;

// Float frames of a quiet ramp, converted to the file's format with our converter.
std::vector<uint8_t> Encode(const AudioStreamBasicDescription& target, uint32_t frames,
                            std::vector<float>& source) {
  source.resize(size_t(frames) * target.channelsPerFrame);
  // The ramp runs from -100/128 to 99/128 in steps of 1/128, so it stays inside the range and each
  // value falls exactly on an 8-bit step. The remainder is cast to int before 100 is taken off,
  // since an unsigned subtraction would wrap.
  for (size_t i = 0; i < source.size(); ++i) source[i] = float(int(i % 200) - 100) / 128.0f;
  const AudioStreamBasicDescription floats = PCM(target.sampleRate, target.channelsPerFrame, 32, kF | kP);
  std::unique_ptr<AudioConverter> converter;
  EXPECT_EQ(AudioConverter::Create(floats, target, converter), kAudioFileStatusOK);
  std::vector<uint8_t> bytes(size_t(frames) * target.bytesPerFrame);
  // Goes in as the room in the output and comes back as the bytes written; the check below demands
  // that the whole input was converted.
  uint32_t outBytes = uint32_t(bytes.size());
  converter->ConvertBuffer(uint32_t(source.size() * 4), source.data(), outBytes, bytes.data());
  EXPECT_EQ(outBytes, bytes.size());
  return bytes;
}

// Takes each format through three views of one file: what was written, what sox reads from the
// header, and what AudioFile reads back after opening it again.
TEST(AudioFileTest, EveryExportFormatWritesAHeaderSoxAndWeReadBack) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t bits;
    uint32_t flags;
    uint32_t channels;
    const char* soxType;
    const char* soxEncoding;
  };
  const Case cases[] = {
      {"s16.aiff", kAudioFileTypeAIFF, 16, kS | kBE | kP, 2, "aiff", "Signed Integer PCM"},
      {"s8.aifc", kAudioFileTypeAIFC, 8, kS | kBE | kP, 1, "aifc", "Signed Integer PCM"},
      {"s24.aifc", kAudioFileTypeAIFC, 24, kS | kBE | kP, 2, "aifc", "Signed Integer PCM"},
      {"f32.aifc", kAudioFileTypeAIFC, 32, kF | kBE | kP, 2, "aifc", "Floating Point PCM"},
      {"u8.wav", kAudioFileTypeWAVE, 8, kP, 1, "wav", "Unsigned Integer PCM"},
      {"s16.wav", kAudioFileTypeWAVE, 16, kS | kP, 2, "wav", "Signed Integer PCM"},
      {"s24.wav", kAudioFileTypeWAVE, 24, kS | kP, 2, "wav", "Signed Integer PCM"},
      {"f32.wav", kAudioFileTypeWAVE, 32, kF | kP, 2, "wav", "Floating Point PCM"},
  };
  TestFolder folder;
  const uint32_t frames = 1001;  // odd: 8-bit mono data needs a pad byte in AIFC
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    const AudioStreamBasicDescription format = PCM(22050, c.channels, c.bits, c.flags);
    std::vector<float> source;
    const std::vector<uint8_t> bytes = Encode(format, frames, source);
    std::unique_ptr<AudioFile> file;
    ASSERT_EQ(AudioFile::Create(path, c.type, format, file), kAudioFileStatusOK) << c.name;
    // Two writes at their byte offsets, the way the exporter writes blocks.
    const uint32_t half = (frames / 2) * format.bytesPerFrame;
    // With 1001 frames the halves are uneven: 500 frames, then 501. For 24-bit stereo that is 3000
    // bytes at offset 0 and 3006 bytes at offset 3000.
    ASSERT_EQ(file->WriteBytes(0, half, bytes.data()), kAudioFileStatusOK) << c.name;
    ASSERT_EQ(file->WriteBytes(half, uint32_t(bytes.size()) - half, bytes.data() + half),
              kAudioFileStatusOK) << c.name;
    // Both readers below open the path afresh, so the file has to be closed first for them to see
    // its final state.
    ASSERT_EQ(file->Close(), kAudioFileStatusOK) << c.name;

    const auto sox = Soxi(path);
    EXPECT_EQ(sox.count('t') ? sox.at('t') : "", c.soxType) << c.name;
    EXPECT_EQ(sox.count('e') ? sox.at('e') : "", c.soxEncoding) << c.name;
    EXPECT_EQ(sox.count('b') ? sox.at('b') : "", std::to_string(c.bits)) << c.name;
    EXPECT_EQ(sox.count('c') ? sox.at('c') : "", std::to_string(c.channels)) << c.name;
    EXPECT_EQ(sox.count('r') ? sox.at('r') : "", "22050") << c.name;
    // The frame count also shows that a pad byte is not taken for sound: s8.aifc holds 1001
    // one-byte frames, and 1002 here would mean the pad was counted.
    EXPECT_EQ(sox.count('s') ? sox.at('s') : "", std::to_string(frames)) << c.name;

    std::unique_ptr<AudioFile> back;
    ASSERT_EQ(AudioFile::Open(path, back), kAudioFileStatusOK) << c.name;
    AudioStreamBasicDescription read;
    ASSERT_EQ(back->GetDataFormat(read), kAudioFileStatusOK);
    // Byte order is left out of this comparison, because the format reported on reading may differ
    // in it from the one the file was created with; the raw comparison below allows for that.
    EXPECT_EQ(read.formatFlags & (kF | kS), c.flags & (kF | kS)) << c.name;
    EXPECT_EQ(read.bitsPerChannel, c.bits) << c.name;
    uint64_t packets = 0;
    back->GetPacketCount(packets);
    EXPECT_EQ(packets, frames) << c.name;
    std::vector<uint8_t> raw(bytes.size());
    uint32_t got = uint32_t(raw.size());
    ASSERT_EQ(back->ReadBytes(0, got, raw.data()), kAudioFileStatusOK);
    EXPECT_EQ(got, raw.size()) << c.name;
    // Raw bytes can be compared only if both descriptions agree on byte order. Single bytes have
    // no order, so 8-bit files are compared whatever the flag says.
    if (c.bits == 8 || (read.formatFlags & kBE) == (c.flags & kBE)) {
      EXPECT_EQ(raw, bytes) << c.name;
    }
  }
}

// Pins the AIFC layout byte for byte with a one-frame file, then checks the padding with a
// three-byte one.
TEST(AudioFileTest, AifcHeaderNamesItsCompressionAndPadsOddData) {
  TestFolder folder;
  const std::string path = folder.File("golden.aifc");
  std::unique_ptr<AudioFile> file;
  const AudioStreamBasicDescription format = PCM(44100, 1, 32, kF | kBE | kP);
  ASSERT_EQ(AudioFile::Create(path, kAudioFileTypeAIFC, format, file), kAudioFileStatusOK);
  // WriteBytes gets samples already in the file's byte order; these four bytes must appear
  // unchanged at the end of the expected image.
  const uint8_t one[4] = {0x3F, 0x80, 0x00, 0x00};
  ASSERT_EQ(file->WriteBytes(0, 4, one), kAudioFileStatusOK);
  ASSERT_EQ(file->Close(), kAudioFileStatusOK);
  // The sizes in the image depend on each other, so a change in one chunk moves the outer size
  // too. COMM holds 18 bytes of fixed fields, 4 of compression type and 22 of counted name, 44 in
  // all. The FORM size counts its type and the whole chunks: 4 + 12 + 52 + 20 = 88.
  const std::vector<uint8_t> expected = {
      'F', 'O', 'R', 'M', 0, 0, 0, 88, 'A', 'I', 'F', 'C',
      'F', 'V', 'E', 'R', 0, 0, 0, 4, 0xA2, 0x80, 0x51, 0x40,
      'C', 'O', 'M', 'M', 0, 0, 0, 44,
      0, 1,                                        // channels
      0, 0, 0, 1,                                  // frames
      0, 32,                                       // bits
      0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,    // 44100 as 80-bit extended
      'f', 'l', '3', '2', 21, '3', '2', '-', 'b', 'i', 't', ' ', 'f', 'l', 'o', 'a', 't', 'i',
      'n', 'g', ' ', 'p', 'o', 'i', 'n', 't',
      'S', 'S', 'N', 'D', 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0,
      0x3F, 0x80, 0x00, 0x00,
  };
  EXPECT_EQ(TestFolder::ReadBytes(path), expected);

  const std::string odd = folder.File("odd.aifc");
  ASSERT_EQ(AudioFile::Create(odd, kAudioFileTypeAIFC, PCM(8000, 1, 8, kS | kBE | kP), file),
            kAudioFileStatusOK);
  const uint8_t three[3] = {1, 2, 3};
  ASSERT_EQ(file->WriteBytes(0, 3, three), kAudioFileStatusOK);
  ASSERT_EQ(file->Close(), kAudioFileStatusOK);
  const std::vector<uint8_t> bytes = TestFolder::ReadBytes(odd);
  // Checked before looking from the end, as the next two checks take the last byte for the pad and
  // the three before it for the data.
  ASSERT_EQ(bytes.size() % 2, 0u);
  EXPECT_EQ(bytes.back(), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end() - 1), (std::vector<uint8_t>{1, 2, 3}));
}

// A refusal must leave the disk as it was: an existing file keeps its content, and a format that
// does not fit the type creates nothing.
TEST(AudioFileTest, CreateRefusesTakenNamesAndFormatsTheTypeCannotHold) {
  TestFolder folder;
  const std::string taken = folder.File("taken.wav");
  std::ofstream(taken) << "keep me";
  std::unique_ptr<AudioFile> file;
  EXPECT_EQ(AudioFile::Create(taken, kAudioFileTypeWAVE, PCM(44100, 2, 16, kS | kP), file),
            kAudioFileStatusNameTaken);
  // The seven characters written above are still there, so the failed Create did not truncate the
  // file.
  EXPECT_EQ(TestFolder::ReadBytes(taken).size(), 7u);

  struct Case {
    uint32_t type;
    AudioStreamBasicDescription format;
  };
  const Case refused[] = {
      {kAudioFileTypeAIFF, PCM(44100, 2, 32, kF | kBE | kP)},  // floats need AIFC
      {kAudioFileTypeAIFF, PCM(44100, 2, 16, kS | kP)},        // little-endian
      {kAudioFileTypeWAVE, PCM(44100, 2, 8, kS | kP)},         // WAVE bytes are unsigned
      {kAudioFileTypeWAVE, PCM(44100, 2, 16, kS | kBE | kP)},
      {kAudioFileTypeAIFC, PCM(44100, 2, 12, kS | kBE | kP)},
      {kAudioFileTypeAIFC, PCM(44100, 0, 16, kS | kBE | kP)},
  };
  for (const Case& c : refused) {
    // All cases share one name. A file left behind by one refusal is caught by the exists check,
    // and would also stand in the way of the next case.
    const std::string path = folder.File("refused");
    EXPECT_EQ(AudioFile::Create(path, c.type, c.format, file), kAudioFileStatusUnsupportedDataFormat);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The layout is one that AIFF files accept, so the unknown type alone is the reason for this
  // refusal.
  EXPECT_EQ(AudioFile::Create(folder.File("x.snd"), AudioFourCC("NeXT"), PCM(44100, 2, 16, kS | kBE | kP), file),
            kAudioFileStatusUnsupportedFileType);
  EXPECT_EQ(AudioFile::Create(folder.File("no/such/dir.wav"), kAudioFileTypeWAVE,
                              PCM(44100, 2, 16, kS | kP), file),
            kAudioFileStatusNotFound);
}

TEST(AudioFileTest, ProbeTellsSixteenBitLittleEndianFiles) {
  TestFolder folder;
  std::unique_ptr<AudioFile> file;
  struct Case {
    const char* name;
    uint32_t type;
    AudioStreamBasicDescription format;
    int probe;
  };
  const Case cases[] = {
      {"a.wav", kAudioFileTypeWAVE, PCM(8000, 1, 16, kS | kP), kAudioFileProbeLittleEndianShort},
      {"a.aiff", kAudioFileTypeAIFF, PCM(8000, 1, 16, kS | kBE | kP), kAudioFileProbeOtherFormat},
      {"b.wav", kAudioFileTypeWAVE, PCM(8000, 1, 24, kS | kP), kAudioFileProbeOtherFormat},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(AudioFile::Create(folder.File(c.name), c.type, c.format, file), kAudioFileStatusOK);
    // Room for two frames of the widest case: 24-bit mono takes 3 bytes a frame, so 6 bytes. The
    // 16-bit cases write 4 of them.
    const uint8_t zeros[6] = {};
    file->WriteBytes(0, c.format.bytesPerFrame * 2, zeros);
    file->Close();
    EXPECT_EQ(AudioFileProbeSampleFormat(folder.File(c.name)), c.probe) << c.name;
  }
  EXPECT_EQ(AudioFileProbeSampleFormat(folder.File("missing.wav")), kAudioFileProbeNoAnswer);
  // A plain blocking open of a FIFO for reading waits until some writer appears, and none does
  // here. A probe that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(AudioFileProbeSampleFormat(folder.File("fifo")), kAudioFileProbeNoAnswer);
}

// Goes from integers to 64-bit floats and back. Doubles are needed for the 32-bit layout: their
// 53-bit precision holds each such integer exactly, while a 32-bit float has 24 bits.
TEST(AudioConverterTest, IntegerLayoutsRoundTripThroughFloatExactly) {
  struct Case {
    uint32_t bits;
    uint32_t flags;
  };
  const Case cases[] = {{8, kP},      {8, kS | kP},      {16, kS | kP}, {16, kS | kBE | kP},
                        {24, kS | kP}, {24, kS | kBE | kP}, {32, kS | kBE | kP}};
  for (const Case& c : cases) {
    const AudioStreamBasicDescription ints = PCM(48000, 1, c.bits, c.flags);
    const AudioStreamBasicDescription doubles = PCM(48000, 1, 64, kF | kP);
    std::unique_ptr<AudioConverter> toFloat;
    std::unique_ptr<AudioConverter> back;
    ASSERT_EQ(AudioConverter::Create(ints, doubles, toFloat), kAudioFileStatusOK);
    ASSERT_EQ(AudioConverter::Create(doubles, ints, back), kAudioFileStatusOK);
    std::vector<uint8_t> original(256 * ints.bytesPerFrame);
    // Since 37 is odd, 256 bytes in a row take all 256 values once. The 8-bit layouts are thus
    // tested on every value they have, both extremes included.
    for (size_t i = 0; i < original.size(); ++i) original[i] = uint8_t(i * 37 + 11);
    std::vector<double> middle(256);
    std::vector<uint8_t> again(original.size());
    uint32_t bytes = uint32_t(middle.size() * 8);
    ASSERT_EQ(toFloat->ConvertBuffer(uint32_t(original.size()), original.data(), bytes, middle.data()),
              kAudioFileStatusOK);
    // The range is open at the top because integers reach one step further down than up: in 16
    // bits, -32768 becomes -1.0 but 32767 becomes 32767/32768.
    for (double v : middle) ASSERT_TRUE(v >= -1.0 && v < 1.0) << c.bits;
    bytes = uint32_t(again.size());
    ASSERT_EQ(back->ConvertBuffer(uint32_t(middle.size() * 8), middle.data(), bytes, again.data()),
              kAudioFileStatusOK);
    EXPECT_EQ(again, original) << c.bits << " bits, flags " << c.flags;
  }
}

// The engine's native floats come from a loop per layout; each value must be the one the
// general conversion gives (to doubles here), rounded once to float.
TEST(AudioConverterTest, NativeFloatsFromEveryLayoutEqualTheGeneralConversion) {
  struct Case {
    uint32_t bits;
    uint32_t flags;
  };
  const Case cases[] = {{8, kP},           {8, kS | kP},  {16, kS | kP},      {16, kS | kBE | kP},
                        {24, kS | kP},     {24, kS | kBE | kP}, {32, kS | kP}, {32, kS | kBE | kP},
                        {32, kF | kP},     {32, kF | kBE | kP}, {64, kF | kP}, {64, kF | kBE | kP}};
  for (const Case& c : cases) {
    const AudioStreamBasicDescription source = PCM(48000, 2, c.bits, c.flags);
    std::unique_ptr<AudioConverter> toFloats;
    std::unique_ptr<AudioConverter> toDoubles;
    ASSERT_EQ(AudioConverter::Create(source, PCM(48000, 2, 32, kF | kP), toFloats), kAudioFileStatusOK);
    ASSERT_EQ(AudioConverter::Create(source, PCM(48000, 2, 64, kF | kP), toDoubles), kAudioFileStatusOK);
    std::vector<uint8_t> bytes(1001 * source.bytesPerFrame);
    // The middle term shifts the pattern from one block of 256 bytes to the next, which would
    // otherwise repeat: byte 0 is 3, byte 256 is 10.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 101 + (i >> 8) * 7 + 3);
    if ((c.flags & kF) != 0) {
      // Finite values only: a NaN has no single right answer to compare with.
      const size_t width = c.bits / 8;
      // Picks the most significant byte of each sample, first in big-endian and last in
      // little-endian, and clears its top two bits: the sign and the highest exponent bit. The
      // exponent can then not be all ones, which rules out NaN and infinity and leaves values from
      // 0 up to just below 2.
      for (size_t at = 0; at < bytes.size(); at += width) bytes[at + ((c.flags & kBE) != 0 ? 0 : width - 1)] &= 0x3F;
    }
    std::vector<float> floats(1001 * 2);
    std::vector<double> doubles(1001 * 2);
    uint32_t floatBytes = uint32_t(floats.size() * 4);
    uint32_t doubleBytes = uint32_t(doubles.size() * 8);
    ASSERT_EQ(toFloats->ConvertBuffer(uint32_t(bytes.size()), bytes.data(), floatBytes, floats.data()),
              kAudioFileStatusOK);
    ASSERT_EQ(toDoubles->ConvertBuffer(uint32_t(bytes.size()), bytes.data(), doubleBytes, doubles.data()),
              kAudioFileStatusOK);
    ASSERT_EQ(floatBytes, floats.size() * 4);
    for (size_t i = 0; i < floats.size(); ++i) {
      // The cast does the single rounding. A direct path that rounded in two steps could miss by
      // one float step, which this exact comparison would catch.
      ASSERT_EQ(floats[i], float(doubles[i])) << c.bits << " bits, flags " << c.flags << ", sample " << i;
    }
  }
}

TEST(AudioConverterTest, OutOfRangeFloatsClipAndNaNIsSilence) {
  std::unique_ptr<AudioConverter> converter;
  ASSERT_EQ(AudioConverter::Create(PCM(48000, 1, 32, kF | kP), PCM(48000, 1, 16, kS | kP), converter),
            kAudioFileStatusOK);
  const float in[] = {2.0f, -2.0f, 1.0f, -1.0f, NAN, 0.5f};
  int16_t out[6] = {};
  uint32_t bytes = sizeof out;
  ASSERT_EQ(converter->ConvertBuffer(sizeof in, in, bytes, out), kAudioFileStatusOK);
  EXPECT_EQ(bytes, sizeof out);
  // The scale is 32768, so 0.5 gives 16384 and -1.0 just fits. 1.0 would give 32768, one more than
  // the type holds, and clips to 32767.
  const int16_t expected[] = {32767, -32768, 32767, -32768, 0, 16384};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  // Only whole frames that fit the output are converted.
  bytes = 5;
  ASSERT_EQ(converter->ConvertBuffer(sizeof in, in, bytes, out), kAudioFileStatusOK);
  // Frames here are 2 bytes, so 5 bytes of room take two of them and the odd byte is not counted.
  EXPECT_EQ(bytes, 4u);
}

TEST(AudioConverterTest, RefusesWhatItCannotConvert) {
  std::unique_ptr<AudioConverter> converter;
  AudioStreamBasicDescription ulaw = PCM(8000, 1, 8, 0);
  ulaw.formatID = AudioFourCC("ulaw");
  const AudioStreamBasicDescription floats = PCM(8000, 1, 32, kF | kP);
  EXPECT_EQ(AudioConverter::Create(ulaw, floats, converter), kAudioFileStatusUnsupportedDataFormat);
  // Two valid layouts that differ in channel count get another status than an unknown format ID:
  // each side could be read, but stereo is not mixed to mono.
  EXPECT_EQ(AudioConverter::Create(PCM(8000, 2, 16, kS | kP), floats, converter),
            kAudioFileStatusUnsupportedConversion);
  EXPECT_EQ(converter, nullptr);
  // Another rate needs the pulling form, which can look ahead in the source.
  ASSERT_EQ(AudioConverter::Create(PCM(44100, 1, 16, kS | kP), floats, converter), kAudioFileStatusOK);
  const int16_t in[4] = {};
  float out[4];
  uint32_t bytes = sizeof out;
  // Create accepted the pair, so a caller learns only at this call that differing rates need
  // FillBuffer.
  EXPECT_EQ(converter->ConvertBuffer(sizeof in, in, bytes, out), kAudioFileStatusUnsupportedConversion);
}

}  // namespace

namespace {

// A mono float source handed out in pieces of a fixed size.
struct PieceSource {
  std::vector<float> samples;
  // Counted in samples, which are also frames since the source is mono.
  size_t piece = 1000;
  size_t next = 0;

  // Ignores the size it is asked for and gives at most one piece, so the converter has to cope
  // with short answers. At the end it reports 0 bytes with an OK status, which is how the
  // converter learns that the input is over. The data pointer refers into samples, so the vector
  // must not be resized while a conversion runs.
  static AudioFileStatus Proc(AudioConverter*, uint32_t* ioBytes, void** data, void* user) {
    auto* self = static_cast<PieceSource*>(user);
    const size_t n = std::min(self->piece, self->samples.size() - self->next);
    *data = self->samples.data() + self->next;
    *ioBytes = uint32_t(n * 4);
    self->next += n;
    return kAudioFileStatusOK;
  }
};

PieceSource Tone(double frequency, double rate, size_t frames) {
  PieceSource source;
  source.samples.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    // The rate test computes its ideal output with this same formula at the new rate, so amplitude
    // and starting phase must match there.
    source.samples[i] = float(0.5 * std::sin(2.0 * M_PI * frequency * double(i) / rate));
  }
  return source;
}

// Pulls up to ask frames in requests of at most 4096 and returns what came. A request larger than
// the source can fill makes the result's size show where the output ends.
std::vector<float> Resample(PieceSource& source, double from, double to, uint32_t quality,
                            size_t ask) {
  std::unique_ptr<AudioConverter> converter;
  EXPECT_EQ(AudioConverter::Create(PCM(from, 1, 32, kF | kP), PCM(to, 1, 32, kF | kP), converter),
            kAudioFileStatusOK);
  EXPECT_EQ(converter->SetQuality(quality), kAudioFileStatusOK);
  std::vector<float> out(ask);
  size_t done = 0;
  while (done < ask) {
    uint32_t bytes = uint32_t(std::min<size_t>(4096, ask - done) * 4);
    EXPECT_EQ(converter->FillBuffer(PieceSource::Proc, &source, bytes, out.data() + done),
              kAudioFileStatusOK);
    // A short but non-empty fill does not end the loop; zero bytes does, and without this exit a
    // drained source would loop forever.
    if (bytes == 0) break;
    done += bytes / 4;
  }
  out.resize(done);
  return out;
}

}  // namespace

TEST(AudioConverterTest, RateConversionKeepsATonesShape) {
  // 48000 goes through the weights of 160 phases computed once; 47999 has too many phases
  // for a table and computes each frame's weights.
  for (const double to : {48000.0, 47999.0}) {
    SCOPED_TRACE(to);
    PieceSource source = Tone(1000.0, 44100.0, 44100);
    const std::vector<float> out = Resample(source, 44100.0, to, AudioConverter::kMaxQuality, 100000);
    // The output stops one target frame past the last source frame's time.
    EXPECT_EQ(out.size(), size_t(std::ceil(44100.0 * to / 44100.0)));
    double worst = 0.0;
    // The first and last 64 frames are skipped, since the filter reaches past the ends of the
    // source there. Adding to n, not subtracting from the size, avoids unsigned wrap on a short
    // output.
    for (size_t n = 64; n + 64 < out.size(); ++n) {
      const double ideal = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(n) / to);
      worst = std::max(worst, std::fabs(double(out[n]) - ideal));
    }
    // The bound also rules out a delay: at 48000, one frame of shift in a 1000 Hz tone is about
    // 0.13 radians, an error of up to 0.065.
    EXPECT_LT(worst, 1e-3);
  }
}

// The new rate holds tones up to 11025 Hz. Unfiltered, the 15000 Hz tone would fold down to 7050
// Hz at full strength, an RMS of about 0.35 against the limit of 0.01.
TEST(AudioConverterTest, DownsamplingRemovesWhatTheNewRateCannotHold) {
  PieceSource source = Tone(15000.0, 48000.0, 48000);
  const std::vector<float> out = Resample(source, 48000.0, 22050.0, AudioConverter::kMaxQuality, 22050);
  ASSERT_EQ(out.size(), 22050u);
  double energy = 0.0;
  for (size_t n = 100; n + 100 < out.size(); ++n) energy += double(out[n]) * out[n];
  EXPECT_LT(std::sqrt(energy / double(out.size() - 200)), 0.01);
}

TEST(AudioConverterTest, SameRateFillBufferMatchesConvertBuffer) {
  PieceSource source = Tone(440.0, 44100.0, 5000);
  source.piece = 333;
  std::unique_ptr<AudioConverter> converter;
  ASSERT_EQ(AudioConverter::Create(PCM(44100, 1, 32, kF | kP), PCM(44100, 1, 16, kS | kBE | kP), converter),
            kAudioFileStatusOK);
  std::vector<uint8_t> pulled(5000 * 2);
  uint32_t bytes = uint32_t(pulled.size());
  // One request spans many answers: fifteen pieces of 333 frames make 4995, and a last one of 5
  // completes the 5000.
  ASSERT_EQ(converter->FillBuffer(PieceSource::Proc, &source, bytes, pulled.data()), kAudioFileStatusOK);
  EXPECT_EQ(bytes, pulled.size());
  std::vector<uint8_t> direct(pulled.size());
  uint32_t directBytes = uint32_t(direct.size());
  // Pulling moved only the source's read position, so its samples can be converted again here in
  // one go.
  ASSERT_EQ(converter->ConvertBuffer(uint32_t(source.samples.size() * 4), source.samples.data(),
                                     directBytes, direct.data()),
            kAudioFileStatusOK);
  EXPECT_EQ(pulled, direct);
  EXPECT_EQ(converter->SetQuality(128), kAudioFileStatusBadParameter);
}

namespace {

// Frames of any layout handed out in pieces of a fixed number of frames.
struct BytePieces {
  std::vector<uint8_t> bytes;
  uint32_t bytesPerFrame = 1;
  size_t piece = 1;
  // An offset in bytes, unlike piece, which counts frames.
  size_t next = 0;

  static AudioFileStatus Proc(AudioConverter*, uint32_t* ioBytes, void** data, void* user) {
    auto* self = static_cast<BytePieces*>(user);
    // Scaling by the frame size keeps each piece on a frame boundary, so the converter is not
    // handed half a frame.
    const size_t n = std::min(self->piece * self->bytesPerFrame, self->bytes.size() - self->next);
    *data = self->bytes.data() + self->next;
    *ioBytes = uint32_t(n);
    self->next += n;
    return kAudioFileStatusOK;
  }
};

}  // namespace

// At one rate, FillBuffer converts whole blocks of what the procedure hands over, and keeps
// what it handed beyond the request for the next call: every layout into every other, with
// pieces smaller and larger than the requests, gives the bytes of the conversion through
// doubles, sample by sample.
TEST(AudioConverterTest, SameRateFillBufferEqualsTheConversionThroughDoubles) {
  struct Layout {
    uint32_t bits;
    uint32_t flags;
  };
  const Layout layouts[] = {{8, kP},         {8, kS | kP},        {16, kS | kP}, {16, kS | kBE | kP}, {16, kBE | kP},
                            {24, kS | kP},   {24, kS | kBE | kP}, {32, kS | kP}, {32, kF | kP},        {32, kF | kBE | kP},
                            {64, kF | kBE | kP}};
  // Not a multiple of the 1024-frame requests, so the last one comes back short: 1024 + 1024 +
  // 953.
  constexpr uint32_t kFrames = 3001;
  // Floats across the range and past it, on and beside the rounding steps of each width,
  // with a NaN and infinities.
  std::vector<float> floats(size_t(kFrames) * 2);
  for (size_t i = 0; i < floats.size(); ++i) {
    const float step = 1.0f / float(1 << (7 + 8 * (i % 3)));
    // The step is that of 8, 16 or 24 bits in turn, halved for each fifth value to land between
    // two integers. Value 45 has no offset and is -255/256, or -127.5 in 8-bit steps, a rounding
    // tie. The offsets, up to 0.9 either way, push others further past full scale.
    floats[i] = float(int(i % 601) - 300) * step * (i % 5 == 0 ? 0.5f : 1.0f) + float(int(i % 7) - 3) * 0.3f;
  }
  floats[10] = std::nanf("");
  floats[11] = INFINITY;
  floats[12] = -INFINITY;
  floats[13] = 1.0f;
  floats[14] = -1.0f;
  for (const Layout& from : layouts) {
    const AudioStreamBasicDescription source = PCM(44100, 2, from.bits, from.flags);
    std::vector<uint8_t> sourceBytes(size_t(kFrames) * source.bytesPerFrame);
    {
      std::unique_ptr<AudioConverter> make;
      ASSERT_EQ(AudioConverter::Create(PCM(44100, 2, 32, kF | kP), source, make), kAudioFileStatusOK);
      uint32_t made = uint32_t(sourceBytes.size());
      // Both routes start from these bytes, so what is lost on the way into the source layout
      // cannot make them differ.
      ASSERT_EQ(make->ConvertBuffer(uint32_t(floats.size() * 4), floats.data(), made, sourceBytes.data()),
                kAudioFileStatusOK);
    }
    std::vector<double> doubles(size_t(kFrames) * 2);
    {
      std::unique_ptr<AudioConverter> toDoubles;
      ASSERT_EQ(AudioConverter::Create(source, PCM(44100, 2, 64, kF | kP), toDoubles), kAudioFileStatusOK);
      uint32_t made = uint32_t(doubles.size() * 8);
      ASSERT_EQ(toDoubles->ConvertBuffer(uint32_t(sourceBytes.size()), sourceBytes.data(), made, doubles.data()),
                kAudioFileStatusOK);
    }
    for (const Layout& to : layouts) {
      const AudioStreamBasicDescription target = PCM(44100, 2, to.bits, to.flags);
      std::vector<uint8_t> expected(size_t(kFrames) * target.bytesPerFrame);
      std::unique_ptr<AudioConverter> fromDoubles;
      ASSERT_EQ(AudioConverter::Create(PCM(44100, 2, 64, kF | kP), target, fromDoubles), kAudioFileStatusOK);
      uint32_t expectedBytes = uint32_t(expected.size());
      ASSERT_EQ(fromDoubles->ConvertBuffer(uint32_t(doubles.size() * 8), doubles.data(), expectedBytes, expected.data()),
                kAudioFileStatusOK);
      // A piece of 5000 is more than the source has, so it hands over all 3001 frames in the first
      // call; a piece of 1 needs a call for each frame.
      for (const size_t piece : {size_t(1), size_t(333), size_t(5000)}) {
        SCOPED_TRACE(std::to_string(from.bits) + " bits, flags " + std::to_string(from.flags) + " to " +
                     std::to_string(to.bits) + " bits, flags " + std::to_string(to.flags) + ", pieces of " +
                     std::to_string(piece));
        BytePieces pieces{sourceBytes, source.bytesPerFrame, piece};
        std::unique_ptr<AudioConverter> converter;
        ASSERT_EQ(AudioConverter::Create(source, target, converter), kAudioFileStatusOK);
        // One frame more than expected, so that a converter giving too much is noticed. It also
        // leaves room for a final request that must come back with 0 bytes; with no room left, the
        // loop would end without asking.
        std::vector<uint8_t> got(expected.size() + target.bytesPerFrame);
        size_t done = 0;
        // Requests of 1024 frames: pieces of 5000 leave frames waiting for the next ones.
        while (true) {
          uint32_t bytes = std::min<uint32_t>(1024 * target.bytesPerFrame, uint32_t(got.size() - done));
          ASSERT_EQ(converter->FillBuffer(BytePieces::Proc, &pieces, bytes, got.data() + done), kAudioFileStatusOK);
          if (bytes == 0) break;
          done += bytes;
        }
        got.resize(done);
        ASSERT_EQ(got.size(), expected.size());
        // Comparing bytes lets a NaN match the same NaN, which comparing floats would not.
        ASSERT_TRUE(got == expected);
      }
    }
  }
}

namespace {

// Hands out exactly what it is asked for, remembering each request.
struct AskedSource {
  // Far more than the three blocks use, at most about 32700 frames from 48000 to 44100, so no
  // request is cut short by the end of the source.
  std::vector<float> samples = std::vector<float>(200000, 0.25f);
  size_t next = 0;
  std::vector<uint32_t> asked;

  static AudioFileStatus Proc(AudioConverter*, uint32_t* ioBytes, void** data, void* user) {
    auto* self = static_cast<AskedSource*>(user);
    // Recorded before the count is overwritten with the answer.
    self->asked.push_back(*ioBytes);
    const size_t n = std::min<size_t>(*ioBytes / 4, self->samples.size() - self->next);
    *data = self->samples.data() + self->next;
    *ioBytes = uint32_t(n * 4);
    self->next += n;
    return kAudioFileStatusOK;
  }
};

}  // namespace

TEST(AudioConverterTest, TheInputProcedureIsAskedForWhatTheOutputNeeds) {
  const struct {
    double from, to;
  } cases[] = {{48000, 48000}, {48000, 44100}, {44100, 96000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    AskedSource source;
    std::unique_ptr<AudioConverter> converter;
    ASSERT_EQ(AudioConverter::Create(PCM(c.from, 1, 32, kF | kP), PCM(c.to, 1, 32, kF | kP), converter),
              kAudioFileStatusOK);
    ASSERT_EQ(converter->SetQuality(AudioConverter::kMaxQuality), kAudioFileStatusOK);
    std::vector<float> out(10000);
    for (int block = 0; block < 3; ++block) {
      uint32_t bytes = uint32_t(out.size() * 4);
      ASSERT_EQ(converter->FillBuffer(AskedSource::Proc, &source, bytes, out.data()), kAudioFileStatusOK);
      EXPECT_EQ(bytes, out.size() * 4);
    }
    // One request per block, covering the block and the filter's reach past it.
    ASSERT_EQ(source.asked.size(), 3u);
    // Source frames that last as long as one output block: 10000, about 10884 and 4593.75 for the
    // three cases. The requests are in bytes of mono floats, hence the divisions by 4.
    const double perBlock = 10000.0 * c.from / c.to;
    EXPECT_GE(source.asked[0] / 4, uint32_t(perBlock));
    EXPECT_LE(source.asked[0] / 4, uint32_t(perBlock) + 64);
    // The first request already fetched the filter's reach, so the second needs just one block's
    // worth; the tolerance leaves room for the fractional position. A converter that dropped its
    // lookahead between calls would ask for more again.
    EXPECT_NEAR(source.asked[1] / 4, perBlock, 2.0);
  }
}
