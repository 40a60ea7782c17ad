/*
 * Runs whole exports through MEExportToExternalFile and checks the files, alerts, progress reports
 * and exceptions that come out. The fixture's helpers place clips and containers in a document,
 * and Export hands them over with a Choices and turns a thrown ZzException into text. Parse then
 * decodes the written file by itself, and its samples are compared with those Render reads
 * straight from MEAudioObjRenderer. ScriptedDialogs takes its answers from a queue, so a test has
 * to load them before it calls Export.
 */
#include "Source/Vost/_ME/MEExportToExternalFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ME/MEAudioTestSupport.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioObjRenderer.h"
#include "Vost/MEMixingTestSupport.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "support/FileSizeLimit.h"
#include "support/NoiseWave.h"
#include "support/TestFolder.h"

namespace {

// Records every alert and answers from a script (the default button once it runs out).
class ScriptedDialogs : public ZzDialogPresenter {
 public:
  struct Alert {
    std::string title, message, defaultButton, alternateButton, otherButton;
  };

  // Installs itself and keeps the presenter it replaced, which the destructor puts back. Two of
  // these alive at once must therefore be destroyed in reverse order of construction.
  ScriptedDialogs() { fPrevious = ZzSetDialogPresenter(this); }
  ~ScriptedDialogs() override { ZzSetDialogPresenter(fPrevious); }

  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message, const std::string& defaultButton,
                         const std::string& alternateButton, const std::string& otherButton) override {
    // The alert is recorded before an answer is looked up, so a question the script did not
    // foresee still shows in alerts.
    alerts.push_back({title, message, defaultButton, alternateButton, otherButton});
    if (answers.empty()) return ZzAlertAnswer::kDefault;
    const ZzAlertAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override { return false; }

  std::vector<Alert> alerts;
  // Used up from the front, one for each alert of whatever kind, so an error or a warning also
  // takes an answer.
  std::deque<ZzAlertAnswer> answers;

 private:
  ZzDialogPresenter* fPrevious = nullptr;
};

// These follow the button order of the overwrite question: No is the default button, Yes to All
// the alternate and Yes the other. An empty script therefore answers No.
constexpr ZzAlertAnswer kNo = ZzAlertAnswer::kDefault;
constexpr ZzAlertAnswer kYesToAll = ZzAlertAnswer::kAlternate;
constexpr ZzAlertAnswer kYes = ZzAlertAnswer::kOther;

// Built byte by byte, so the result depends on neither the machine's byte order nor the pointer's
// alignment. The cast comes before the shift because a byte of 0x80 or more, promoted to int,
// would not fit after << 24.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Little32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint16_t Little16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }
// The length is given because the four characters have no terminator after them; "fmt " keeps its
// trailing space.
std::string Tag(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

// 80-bit IEEE extended, as the COMM chunk stores the rate.
double Extended(const uint8_t* p) {
  // For 48000 the exponent field is 16398, which gives 15 here, and the mantissa is 0xBB80
  // followed by 48 zero bits. Scaling by 2^(15 - 63) brings it back to 0xBB80, which is 48000. The
  // mask drops the sign bit.
  const int exponent = int(Big16(p) & 0x7fff) - 16383;
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = mantissa << 8 | p[2 + i];
  return std::ldexp(double(mantissa), exponent - 63);
}

// What the header of an exported file says, and its samples as doubles in [-1, 1).
struct ParsedFile {
  std::string form;         // "AIFF", "AIFC" or "WAVE"
  std::string compression;  // AIFC only
  uint16_t waveTag = 0;     // WAVE only
  uint32_t channels = 0;
  uint32_t bits = 0;
  double rate = 0.0;
  uint64_t frames = 0;
  // The sample bytes exactly as stored, for tests that look at the encoding itself.
  std::vector<uint8_t> data;
  // Interleaved: channel c of frame n is at n * channels + c.
  std::vector<double> samples;
};

ParsedFile Parse(const std::string& path) {
  const std::vector<uint8_t> bytes = TestFolder::ReadBytes(path);
  ParsedFile f;
  // Too short for the 12 bytes of the outer header. The result then has zero frames, which is also
  // how the three-byte "old" files in the tests below read.
  if (bytes.size() < 12) return f;
  // The outer tag settles the byte order for the chunk sizes and the samples: little-endian for
  // RIFF, big-endian otherwise.
  const bool riff = Tag(bytes.data()) == "RIFF";
  f.form = Tag(bytes.data() + 8);
  bool isFloat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = Tag(bytes.data() + at);
    const uint32_t size = riff ? Little32(bytes.data() + at + 4) : Big32(bytes.data() + at + 4);
    const uint8_t* body = bytes.data() + at + 8;
    // A chunk that claims more bytes than the file holds ends the walk, and what was read before
    // it stands.
    if (at + 8 + size > bytes.size()) break;
    if (id == "COMM") {
      // COMM holds channels (2 bytes), frames (4), bits (2) and the rate (10), so the compression
      // type of an AIFC file starts at byte 18. Plain AIFF has no such field, hence the check of
      // the form.
      f.channels = Big16(body);
      f.frames = Big32(body + 2);
      f.bits = Big16(body + 6);
      f.rate = Extended(body + 8);
      if (f.form == "AIFC") f.compression = Tag(body + 18);
      isFloat = f.compression == "fl32";
    } else if (id == "SSND") {
      // Two 4-byte fields, the offset and the block size, come before the samples in SSND.
      f.data.assign(body + 8, body + size);
    } else if (id == "fmt ") {
      f.waveTag = Little16(body);
      f.channels = Little16(body + 2);
      f.rate = Little32(body + 4);
      f.bits = Little16(body + 14);
      // In a WAVE header, format tag 3 is IEEE float and 1 is integer PCM.
      isFloat = f.waveTag == 3;
    } else if (id == "data") {
      f.data.assign(body, body + size);
    }
    // Chunks are padded to an even length, but their size leaves the pad byte out: a size of 501
    // moves on by 8 + 501 + 1 = 510.
    at += 8 + size + size % 2;
  }
  const uint32_t sampleBytes = f.bits / 8;
  // Without a usable format chunk the division below would be by zero, and the sample loop would
  // stay at i = 0 for ever.
  if (sampleBytes == 0 || f.channels == 0) return f;
  // The fmt chunk carries no frame count, so it is worked out from the data: 4200 bytes of 16-bit
  // stereo are 4200 / (2 * 2) = 1050 frames. For AIFF and AIFC the count stays the one COMM
  // states.
  if (riff) f.frames = f.data.size() / (sampleBytes * f.channels);
  for (size_t i = 0; i + sampleBytes <= f.data.size(); i += sampleBytes) {
    uint32_t bits = 0;
    for (uint32_t b = 0; b < sampleBytes; ++b) {
      // For 24 bits the three bytes are shifted by 0, 8 and 16 in WAVE, and by 16, 8 and 0 in the
      // big-endian forms.
      const uint32_t shift = riff ? 8 * b : 8 * (sampleBytes - 1 - b);
      bits |= uint32_t(f.data[i + b]) << shift;
    }
    if (isFloat) {
      float v;
      // The bits are copied into the float, not converted as a number. Widening to double is
      // exact, so float files can be compared without a tolerance.
      std::memcpy(&v, &bits, 4);
      f.samples.push_back(v);
    } else if (riff && sampleBytes == 1) {
      // 8-bit WAVE is unsigned with its middle at 128: 0 reads as -1, 128 as 0 and 255 as 127/128.
      f.samples.push_back((double(bits) - 128.0) / 128.0);
    } else {
      // Moves the sample's sign bit up to bit 31 and back down to extend it. With 24 bits the
      // shift is 8: 0xFFFFFF becomes 0xFFFFFF00 and then -1, which is divided by 2^23.
      const int shift = 32 - int(8 * sampleBytes);
      f.samples.push_back(double(int32_t(bits << shift) >> shift) / std::ldexp(1.0, int(8 * sampleBytes) - 1));
    }
  }
  return f;
}

// What soxi says of a file: "type | bits | encoding | rate | channels | frames".
std::string Soxi(const std::string& path) {
  std::string result;
  for (const char* option : {"-t", "-b", "-e", "-r", "-c", "-s"}) {
    // The quotes keep a path with spaces as one argument, and the error output is dropped so that
    // only the value is read.
    const std::string command = std::string("soxi ") + option + " '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "no soxi";
    char line[256] = {};
    // An option that prints nothing adds nothing. With no soxi on the PATH the result is therefore
    // empty and the comparison fails, so the test needs the program installed.
    if (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      result += (result.empty() ? "" : " | ") + text;
    }
    pclose(pipe);
  }
  return result;
}

// Frame f of a clip: a slow ramp that differs per channel and never reaches full scale.
float ClipSample(long long frame, long channel) {
  // The first factor runs from -500 to 499, so channel 0 stays within -0.4 to 0.3992 and the other
  // channel within half of that, inverted. Frame 1 gives (37 - 500) / 1250 = -0.3704 and 0.1852.
  // The pattern repeats every 1000 frames.
  return float(((frame * 37) % 1000) - 500) / 1250.0f * (channel == 0 ? 1.0f : -0.5f);
}

class MEExportTest : public me_test::AudioDocTest {
 protected:
  MEExportTest() {
    // The mixing model takes its real outputs from the output device.
    mixing_test::UseDevice(48000, 2, 256);
    // Has to follow UseDevice, so that the document picks up the device just put in place.
    fDoc.CoreAudioHasChanged();
    // 4194304, well past the end of the longest clip placed below (300001).
    fDoc.GetTLC()->_SetLength(1 << 22);
  }

  MEAudioClip* AddClip(const char* name, long long frames, long channels, VostTime start,
                       TVostWSObj* parent = nullptr) {
    auto* data = new MEAudioClipData(&fDoc, MEAudioChunkList(WriteChunk(frames, channels, ClipSample)), channels,
                                     nullptr);
    auto* clip = new MEAudioClip(&fDoc, data);
    // Given up only after the clip has been built from the data, which the clip goes on playing.
    data->Release(nullptr);
    clip->SetNameCopy(name);
    clip->_SetPos({parent == nullptr ? fDoc.GetTLC() : parent, 0, start, 0});
    clip->SetVAORouting({0, channels == 2});
    return clip;
  }

  TVostContainer* AddContainer(const char* name, VostTime start, VostTime length) {
    auto* container = new TVostContainer(name, &fDoc);
    container->_SetPos({fDoc.GetTLC(), 0, start, 0});
    container->_SetLength(length);
    container->SetVAORouting({0, true});
    return container;
  }

  // The defaults export the objects' whole span to one 16-bit AIFF file under the chosen name, at
  // the device's own rate. A test changes only the choice it is about.
  struct Choices {
    bool useTimeRange = false;
    // These count only together with useTimeRange, and the last test shows a case where even then
    // the object's own span is used.
    VostTime start = 0, end = 0;
    bool oneFilePerObject = false;
    bool includeEnclosingEffects = false;
    bool useObjectNames = false;
    // With 0 the objects decide: a mono clip alone gives one channel, mono and stereo clips
    // together give two.
    unsigned long channels = 0;
    unsigned long rate = 48000;
    unsigned long fileType = kMEExportFileTypeAIFF;
    unsigned long sampleType = kMEExportSample16Bit;
  };

  // Runs the export and answers the text of what it threw: "" when it finished, "cancel"
  // for a cancel (which has no text to show).
  std::string Export(const std::vector<TVostWSObj*>& objects, const std::string& fileName, const Choices& c,
                     MIProgressBarDlgManager* progress = nullptr) {
    ZzArchPtrArray array;
    for (TVostWSObj* object : objects) array.AddItem(object);
    try {
      MEExportToExternalFile(&array, ZzString(fOut.File(fileName).c_str()), c.useTimeRange, c.start, c.end,
                             c.oneFilePerObject, c.includeEnclosingEffects, c.useObjectNames, c.channels, c.rate,
                             c.fileType, c.sampleType, progress);
    } catch (ZzException* e) {
      // Takes over the thrown pointer. The text becomes a std::string before the exception is
      // deleted.
      std::unique_ptr<ZzException> owned(e);
      return e->ErrorMessage() != nullptr ? e->ErrorMessage() : "cancel";
    }
    return "";
  }

  // The renderer's own frames for the objects over [start, end), the way the export asks.
  std::vector<float> Render(const std::vector<TVostWSObj*>& objects, VostTime start, VostTime end,
                            unsigned long channels) {
    ZzArchPtrArray array;
    for (TVostWSObj* object : objects) array.AddItem(object);
    MEAudioObjRenderer renderer(&array, true, start, end, kMEExportBlockFrames, true, channels);
    std::vector<float> frames(size_t((end - start) * VostTime(channels)));
    for (VostTime at = 0; at < end - start;) {
      // The renderer was set up for blocks of kMEExportBlockFrames, so no read asks for more; the
      // last one takes what remains, and an empty span reads nothing.
      const long n = long(std::min<VostTime>(end - start - at, kMEExportBlockFrames));
      // Frames are interleaved, so the position in the vector is the frame number times the
      // channel count.
      renderer.ReadNextFloatFrames(frames.data() + at * VostTime(channels), n);
      at += n;
    }
    return frames;
  }

  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (const auto& entry : std::filesystem::directory_iterator(fOut.Path()))
      items.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order. As everything in the folder is listed,
    // comparing with an exact list also shows that an export left no extra file behind.
    std::sort(items.begin(), items.end());
    return items;
  }

  // Separate from fFolder, where the document's own chunk files lie, so that Items lists only what
  // a test or an export put here.
  TestFolder fOut{"export"};
  ScriptedDialogs fDialogs;
};

TEST_F(MEExportTest, EveryFileTypeAndSampleTypeParsesBackWithItsHeaderAndSamples) {
  MEAudioClip* clip = AddClip("Voice", 3000, 2, 1000);
  const struct {
    unsigned long fileType, sampleType;
    const char* name;
    const char* form;
    const char* compression;
    uint16_t waveTag;
    uint32_t bits;
    // One step of the sample width, which leaves room for rounding; float has to match exactly.
    double tolerance;
    // A second reading of the header by an outside program, so that a mistake shared by the
    // exporter and Parse would still show.
    const char* soxi;
  } cases[] = {
      {0, kMEExportSample8Bit, "a8.aifc", "AIFC", "NONE", 0, 8, 1.0 / 128, "aifc | 8 | Signed Integer PCM | 48000 | 2 | 1050"},
      {0, kMEExportSample16Bit, "a16.aiff", "AIFF", "", 0, 16, 1.0 / 32768, "aiff | 16 | Signed Integer PCM | 48000 | 2 | 1050"},
      {0, kMEExportSample24Bit, "a24.aifc", "AIFC", "NONE", 0, 24, 1.0 / 8388608, "aifc | 24 | Signed Integer PCM | 48000 | 2 | 1050"},
      {0, kMEExportSampleFloat, "af.aifc", "AIFC", "fl32", 0, 32, 0.0, "aifc | 32 | Floating Point PCM | 48000 | 2 | 1050"},
      {1, kMEExportSample8Bit, "w8.wav", "WAVE", "", 1, 8, 1.0 / 128, "wav | 8 | Unsigned Integer PCM | 48000 | 2 | 1050"},
      {1, kMEExportSample16Bit, "w16.wav", "WAVE", "", 1, 16, 1.0 / 32768, "wav | 16 | Signed Integer PCM | 48000 | 2 | 1050"},
      {1, kMEExportSample24Bit, "w24.wav", "WAVE", "", 1, 24, 1.0 / 8388608, "wav | 24 | Signed Integer PCM | 48000 | 2 | 1050"},
      {1, kMEExportSampleFloat, "wf.wav", "WAVE", "", 3, 32, 0.0, "wav | 32 | Floating Point PCM | 48000 | 2 | 1050"},
  };
  // The span starts 100 frames before the clip: those frames are silence.
  Choices choices;
  choices.useTimeRange = true;
  choices.start = 900;
  choices.end = 1950;
  const std::vector<float> expected = Render({clip}, 900, 1950, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    choices.fileType = c.fileType;
    choices.sampleType = c.sampleType;
    ASSERT_EQ(Export({clip}, c.name, choices), "");
    const ParsedFile f = Parse(fOut.File(c.name));
    EXPECT_EQ(f.form, c.form);
    EXPECT_EQ(f.compression, c.compression);
    EXPECT_EQ(f.waveTag, c.waveTag);
    EXPECT_EQ(f.bits, c.bits);
    EXPECT_EQ(f.channels, 2u);
    EXPECT_EQ(f.rate, 48000.0);
    EXPECT_EQ(f.frames, 1050u);
    // Must stop the test on a mismatch, because the next loop indexes both vectors.
    ASSERT_EQ(f.samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(f.samples[i], expected[i], c.tolerance) << i;
    // Silence is the middle of the range: 0x80 in unsigned 8-bit WAVE, zero bytes elsewhere.
    const uint8_t silence = c.fileType == 1 && c.bits == 8 ? 0x80 : 0x00;
    // 100 frames of two channels: 200 bytes at 8 bits, 400 at 16 bits.
    for (size_t i = 0; i < 100 * 2 * c.bits / 8; ++i) ASSERT_EQ(f.data[i], silence) << i;
    EXPECT_EQ(Soxi(fOut.File(c.name)), c.soxi);
  }
  // The clip's first frame, signed in AIFC and offset by 0x80 in WAVE.
  const double first = expected[200];
  // A sample close to zero would round to the same byte as silence, and the two checks below would
  // prove little.
  ASSERT_GT(std::fabs(first), 0.05);
  // The clip starts at frame 100, which is byte 200 at one byte a sample in stereo. The index
  // holds only for the two 8-bit files.
  const auto firstByte = [&](const char* name) { return Parse(fOut.File(name)).data[200]; };
  EXPECT_EQ(int8_t(firstByte("a8.aifc")), int(std::lround(first * 128)));
  // The same sample with the middle moved: a value of -0.4 would be -51 in AIFC and 128 - 51 = 77
  // in WAVE.
  EXPECT_EQ(int(firstByte("w8.wav")), 128 + int(std::lround(first * 128)));
}

TEST_F(MEExportTest, AtAnotherRateTheFileHoldsTheSpanTimesTheRatioTruncated) {
  MEAudioClip* clip = AddClip("Voice", 100003, 2, 0);
  const struct {
    unsigned long rate, fileType;
    uint64_t frames;
  } cases[] = {
      {48000, 0, 100003},
      {44100, 0, 91877},   // 100003 x 0.91875 = 91877.76
      {44100, 1, 91877},
      {22050, 1, 45938},   // 45938.88
      {96000, 0, 200006},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate));
    Choices choices;
    choices.rate = c.rate;
    choices.fileType = c.fileType;
    const std::string name = "rate" + std::to_string(c.rate) + (c.fileType == 0 ? ".aiff" : ".wav");
    ASSERT_EQ(Export({clip}, name, choices), "");
    const ParsedFile f = Parse(fOut.File(name));
    EXPECT_EQ(f.rate, double(c.rate));
    EXPECT_EQ(f.frames, c.frames);
    // Two samples a frame. For AIFF this ties the count stated in the header to the data really
    // stored.
    EXPECT_EQ(f.samples.size(), 2 * c.frames);
  }
  // Full blocks of stereo floats at less than half the rate: each block is 65536 frames of
  // 8 bytes at the export rate however few source frames it takes.
  MEAudioClip* longer = AddClip("Longer", 300001, 2, 0);
  Choices low;
  // The 137812 frames that result fill two blocks of 65536 and leave 6740 for a third, so full and
  // partial blocks are both covered.
  low.rate = 22050;
  low.fileType = kMEExportFileTypeWAVE;
  low.sampleType = kMEExportSampleFloat;
  ASSERT_EQ(Export({longer}, "low.wav", low), "");
  EXPECT_EQ(Parse(fOut.File("low.wav")).frames, 137812u);  // 300001 x 0.459375 = 137812.96
}

TEST_F(MEExportTest, SeveralFilesAreNumberedAfterTheChosenNameAndOneFileTakesItWhole) {
  // The clips cover 0 to 500, 600 to 1300 and 2000 to 2300, with gaps between them, and B is mono.
  std::vector<TVostWSObj*> clips{AddClip("A", 500, 2, 0), AddClip("B", 700, 1, 600), AddClip("C", 300, 2, 2000)};
  Choices perObject;
  perObject.oneFilePerObject = true;
  // Has to exist before Export runs, to record the progress window that the export opens.
  MIScriptedProgressPresenter window;
  ASSERT_EQ(Export(clips, "Mix.aiff", perObject), "");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Mix_ 1.aiff", "Mix_ 2.aiff", "Mix_ 3.aiff"}));
  // Without a reporter of the caller's, the export shows its own, which can be cancelled.
  EXPECT_EQ(window.title, "Preparing audio export");
  EXPECT_TRUE(window.cancelEnabled);
  ASSERT_FALSE(window.bars.empty());
  EXPECT_EQ(window.bars.back(), 100);
  // The session that was opened has also been closed.
  EXPECT_EQ(window.openSessions, 0);
  // Each file covers its own object, in its own channel count.
  EXPECT_EQ(Parse(fOut.File("Mix_ 1.aiff")).frames, 500u);
  EXPECT_EQ(Parse(fOut.File("Mix_ 2.aiff")).frames, 700u);
  EXPECT_EQ(Parse(fOut.File("Mix_ 2.aiff")).channels, 1u);
  EXPECT_EQ(Parse(fOut.File("Mix_ 3.aiff")).frames, 300u);

  ASSERT_EQ(Export(clips, "Mix.aiff", Choices{}), "");
  EXPECT_TRUE(std::filesystem::exists(fOut.File("Mix.aiff")));
  // One file spans from the first object's start to the last one's end.
  EXPECT_EQ(Parse(fOut.File("Mix.aiff")).frames, 2300u);
  EXPECT_EQ(Parse(fOut.File("Mix.aiff")).channels, 2u);
  // No target existed beforehand, so there was no overwrite question to ask.
  EXPECT_TRUE(fDialogs.alerts.empty());
}

TEST_F(MEExportTest, ObjectNamesWarnOnceForSeveralObjectsAndStayInsideTheFolder) {
  std::vector<TVostWSObj*> clips{AddClip("Lead Vocal", 500, 2, 0), AddClip("Bass", 500, 2, 0)};
  Choices names;
  names.useObjectNames = true;
  ASSERT_EQ(Export(clips, "Mix.aiff", names), "");
  ASSERT_EQ(fDialogs.alerts.size(), 1u);
  EXPECT_EQ(fDialogs.alerts[0].title, "Warning");
  EXPECT_EQ(fDialogs.alerts[0].message, "The exported file will use the original name of the first object");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Lead Vocal.aiff"}));

  // Separate files take their own objects' names, unnumbered, and need no warning.
  TVostWSObj* odd = AddClip("../up/and*out.take\n\x01", 500, 2, 0);
  names.oneFilePerObject = true;
  names.fileType = kMEExportFileTypeWAVE;
  ASSERT_EQ(Export({clips[1], odd}, "Mix.aiff", names), "");
  // Still the one alert from the first export.
  EXPECT_EQ(fDialogs.alerts.size(), 1u);
  EXPECT_EQ(Items(), (std::vector<std::string>{"..-up-andxout.wav", "Bass.wav", "Lead Vocal.aiff"}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(fOut.Path()).parent_path() / "up"));
}

TEST_F(MEExportTest, YesToAllOnTheFirstExistingFileOverwritesTheRestWithoutAsking) {
  std::vector<TVostWSObj*> clips{AddClip("A", 500, 2, 0), AddClip("B", 500, 2, 0), AddClip("C", 500, 2, 0)};
  for (const char* name : {"Mix_ 1.aiff", "Mix_ 3.aiff"}) TestFolder::WriteBytes(fOut.File(name), {'o', 'l', 'd'});
  // One answer for two existing files. If file 3 were asked about as well, the empty script would
  // answer No, its three bytes would stay and Parse would find 0 frames.
  fDialogs.answers = {kYesToAll};
  Choices perObject;
  perObject.oneFilePerObject = true;
  ASSERT_EQ(Export(clips, "Mix.aiff", perObject), "");
  ASSERT_EQ(fDialogs.alerts.size(), 1u);
  const ScriptedDialogs::Alert& alert = fDialogs.alerts[0];
  EXPECT_EQ(alert.title, "Warning");
  EXPECT_EQ(alert.message, "Do you want to overwrite Mix_ 1.aiff ?");
  EXPECT_EQ(alert.defaultButton, "No");
  EXPECT_EQ(alert.alternateButton, "Yes to All");
  EXPECT_EQ(alert.otherButton, "Yes");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Mix_ 1.aiff", "Mix_ 2.aiff", "Mix_ 3.aiff"}));
  for (const char* name : {"Mix_ 1.aiff", "Mix_ 2.aiff", "Mix_ 3.aiff"}) EXPECT_EQ(Parse(fOut.File(name)).frames, 500u);
}

TEST_F(MEExportTest, NoLeavesThatFileAndStillWritesTheOthers) {
  std::vector<TVostWSObj*> clips{AddClip("A", 500, 2, 0), AddClip("B", 500, 2, 0), AddClip("C", 500, 2, 0)};
  for (const char* name : {"Mix_ 1.aiff", "Mix_ 2.aiff"}) TestFolder::WriteBytes(fOut.File(name), {'o', 'l', 'd'});
  // No for file 1 and Yes for file 2; file 3 does not exist yet and raises no question.
  fDialogs.answers = {kNo, kYes};
  Choices perObject;
  perObject.oneFilePerObject = true;
  ASSERT_EQ(Export(clips, "Mix.aiff", perObject), "");
  ASSERT_EQ(fDialogs.alerts.size(), 2u);
  EXPECT_EQ(fDialogs.alerts[1].message, "Do you want to overwrite Mix_ 2.aiff ?");
  EXPECT_EQ(TestFolder::ReadBytes(fOut.File("Mix_ 1.aiff")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Parse(fOut.File("Mix_ 2.aiff")).frames, 500u);
  EXPECT_EQ(Parse(fOut.File("Mix_ 3.aiff")).frames, 500u);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Mix_ 1.aiff", "Mix_ 2.aiff", "Mix_ 3.aiff"}));
}

// A clip that plays an outside sound file in place, as an import of a sound at the
// document's rate makes it.
MEAudioClip* AddClipPlaying(TVostDoc* doc, const std::string& sound, VostTime start) {
  MEAudioChunkFileManager* files = doc->GetAudioChunkFileManager();
  // The table entry comes first, then its path is pointed at the outside file, and the chunk below
  // refers to that file by index for frames 0 to 500.
  const MEAudioChunkFileIndex index = files->AllocateNewZeroRefMTGAChunkIndex();
  files->SetChunkFileExternalSFP(index, sound.c_str());
  auto* data = new MEAudioClipData(doc, MEAudioChunkList(MEAudioChunk(doc, index, 0, 500)), 1, nullptr);
  auto* clip = new MEAudioClip(doc, data);
  data->Release(nullptr);
  clip->SetNameCopy("source");
  clip->_SetPos({doc->GetTLC(), 0, start, 0});
  clip->SetVAORouting({0, false});
  return clip;
}

// Whatever the answer to the overwrite question would be, a sound the document plays is
// never replaced: the export is refused, before anything is written, for one file or for
// any of the files of an export per object, and whether the sound is the first file of the
// document's chunk table (the first case, on the document's empty table) or a later one.
TEST_F(MEExportTest, ATargetTheDocumentPlaysIsRefusedAndNothingIsWritten) {
  // In the last case the played sound is the target of the second file. Its refusal must also hold
  // back file 1, so the targets have to be checked before the first one is written.
  const struct {
    const char* chosen;
    const char* source;
    bool perObject;
    bool playedFirst;
  } cases[] = {{"Mix.wav", "Mix.wav", false, true},
               {"Mix.wav", "Mix.wav", false, false},
               {"Mix.wav", "Mix_ 2.wav", true, false}};
  MEAudioChunkFileManager* files = fDoc.GetAudioChunkFileManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.playedFirst ? ", the first file of the table" : ""));
    // Only the folder is emptied between cases. The document keeps the clips of earlier cases, so
    // the case that needs an empty chunk table has to come first.
    for (const std::string& item : Items()) std::filesystem::remove(fOut.File(item));
    fDialogs.alerts.clear();
    const std::string source = fOut.File(c.source);
    ASSERT_TRUE(WriteNoiseWaveFile(source, 500, 11));
    const std::vector<uint8_t> before = TestFolder::ReadBytes(source);
    if (c.playedFirst) ASSERT_EQ(files->GetNbChunkFileInfos(), 0);
    // Made before clip A, because AddClip writes a chunk file for the document too and the sound
    // has to be entry 0. In the list of objects it still comes second, as in the other cases.
    TVostWSObj* played = c.playedFirst ? AddClipPlaying(&fDoc, source, 200) : nullptr;
    std::vector<TVostWSObj*> clips{AddClip("A", 100, 2, 0)};
    clips.push_back(played != nullptr ? played : AddClipPlaying(&fDoc, source, 200));
    if (c.perObject) clips.push_back(AddClip("C", 100, 2, 800));
    if (c.playedFirst) ASSERT_EQ(files->GetPath(0), source);
    Choices choices;
    choices.oneFilePerObject = c.perObject;
    choices.fileType = kMEExportFileTypeWAVE;
    // If the overwrite question were asked, it would be answered with consent, so unchanged bytes
    // below show that the refusal does not hang on the answer.
    fDialogs.answers = {kYesToAll};
    // The refusal is shown as an alert and not thrown, so the text is empty here as it is after a
    // finished export.
    ASSERT_EQ(Export(clips, c.chosen, choices), "");
    ASSERT_EQ(fDialogs.alerts.size(), 1u);
    EXPECT_EQ(fDialogs.alerts[0].title, "Error");
    EXPECT_EQ(fDialogs.alerts[0].message, "cannot replace " + source + " because the document uses it");
    EXPECT_EQ(fDialogs.alerts[0].defaultButton, "OK");
    EXPECT_EQ(TestFolder::ReadBytes(source), before);
    EXPECT_EQ(Items(), std::vector<std::string>{c.source});
  }
}

TEST_F(MEExportTest, AnEmptySelectionThrowsBeforeAnyDialogOrFile) {
  MIScriptedProgressPresenter window;
  EXPECT_EQ(Export({}, "Mix.aiff", Choices{}), "The exported selection cannot be empty");
  EXPECT_TRUE(fDialogs.alerts.empty());
  EXPECT_EQ(window.sessionsBegun, 0);
  EXPECT_TRUE(Items().empty());
}

TEST_F(MEExportTest, BadChoicesThrowBeforeAnyFile) {
  MEAudioClip* clip = AddClip("A", 500, 2, 0);
  Choices choices;
  choices.sampleType = 1800;
  EXPECT_EQ(Export({clip}, "Mix.aiff", choices), "wrong sampleType in MIExportToExternalFile_GetAudioFileAPITypeConstant()");
  // Back to the defaults before each new bad value, so that a message can come only from the
  // choice being tested.
  choices = Choices{};
  choices.fileType = 5;
  EXPECT_EQ(Export({clip}, "Mix.aiff", choices), "wrong fileType in MIExportToExternalFile_GetAudioFileAPITypeConstant()");
  choices = Choices{};
  choices.channels = 6;
  EXPECT_EQ(Export({clip}, "Mix.aiff", choices), "The exported files can have 1 or 2 channels only");
  EXPECT_EQ(Export({clip}, "missing/Mix.aiff", Choices{}), "File Not Found");
  // Checked once after all four failures: none of them left a file, and the missing folder was not
  // created either.
  EXPECT_TRUE(Items().empty());
}

TEST_F(MEExportTest, ACancelRemovesTheFileBeingWrittenAndKeepsFinishedOnesAndReplacedOnes) {
  // 150000 frames are three blocks a file: cancelling at the fifth report stops file 2.
  std::vector<TVostWSObj*> clips{AddClip("A", 150000, 2, 0), AddClip("B", 150000, 2, 0),
                                 AddClip("C", 150000, 2, 0)};
  // An existing target the user agrees to replace. It must survive the cancel, so the old file may
  // go only once its replacement is complete.
  TestFolder::WriteBytes(fOut.File("Mix_ 2.aiff"), {'o', 'l', 'd'});
  fDialogs.answers = {kYes};
  MIScriptedProgressPresenter window;
  // File 1 takes reports 1 to 3 and file 2 starts at report 4, so the fifth comes in the middle of
  // file 2.
  window.AnswerAtRun(5);
  MIProgressBarDlgManager progress("Exporting Audio", false);
  Choices perObject;
  perObject.oneFilePerObject = true;
  EXPECT_EQ(Export(clips, "Mix.aiff", perObject, &progress), "cancel");
  // No further report after the cancel, so file 3 was not started.
  EXPECT_EQ(window.runs, 5);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Mix_ 1.aiff", "Mix_ 2.aiff"}));
  EXPECT_EQ(Parse(fOut.File("Mix_ 1.aiff")).frames, 150000u);
  EXPECT_EQ(TestFolder::ReadBytes(fOut.File("Mix_ 2.aiff")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(MEExportTest, AFailedWriteRemovesThatFileAndKeepsTheFinishedOnes) {
  std::vector<TVostWSObj*> clips{AddClip("A", 1000, 2, 0), AddClip("B", 200000, 2, 0)};
  Choices perObject;
  perObject.oneFilePerObject = true;
  std::string thrown;
  {
    // In bytes, for any one file. A needs about 4000 at 4 bytes a frame and fits; B needs 800000,
    // so its first block of 262144 fits and its second breaks the limit partway through the file.
    // The enclosing braces lift the limit before the checks run.
    FileSizeLimit limit(300000);
    thrown = Export(clips, "Mix.aiff", perObject);
  }
  // The write error (EFBIG) is an I/O error, -36.
  EXPECT_EQ(thrown, "Unknown Exception : -36");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Mix_ 1.aiff"}));
  EXPECT_EQ(Parse(fOut.File("Mix_ 1.aiff")).frames, 1000u);
}

TEST_F(MEExportTest, AClipWhoseAudioIsCutShortFailsItsFileRatherThanWritingSilence) {
  std::vector<TVostWSObj*> clips{AddClip("A", 1000, 2, 0), AddClip("B", 100000, 2, 0)};
  // B's chunk file (the second one written) loses all but its first 1000 frames.
  std::vector<std::filesystem::path> chunks;
  for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
    if (entry.path().extension() == ".mtga") chunks.push_back(entry.path());
  // One chunk file for each AddClip call; another count would mean that the loop below might cut
  // the wrong file.
  ASSERT_EQ(chunks.size(), 2u);
  // A stereo float frame takes 8 bytes, after the 28 that come first. A's file with 1000 frames is
  // exactly this long and is left alone, so B's is picked by size, whatever order the folder lists
  // them in.
  for (const auto& chunk : chunks)
    if (std::filesystem::file_size(chunk) > 28 + 8 * 1000) std::filesystem::resize_file(chunk, 28 + 8 * 1000);
  Choices perObject;
  perObject.oneFilePerObject = true;
  EXPECT_EQ(Export(clips, "Mix.aiff", perObject), "kVostErrErrorReadingInFile");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Mix_ 1.aiff"}));
  EXPECT_EQ(Parse(fOut.File("Mix_ 1.aiff")).frames, 1000u);
}

TEST_F(MEExportTest, IncludingEnclosingEffectsRendersTheTopmostParentOverTheObjectsSpan) {
  MEAudioClip* alone = AddClip("Alone", 4000, 2, 0);
  // Overlaps Alone from 1000 on. If the top level were rendered in place of the object, this clip
  // would be heard and the two files would differ.
  AddClip("Other", 4000, 2, 1000);
  TVostContainer* track = AddContainer("Track", 0, 20000);
  // Covers 5000 to 8000. The sibling added next covers 4000 to 10000, so rendering the container
  // differs from rendering this clip alone over the whole span.
  MEAudioClip* inner = AddClip("Inner", 3000, 2, 5000, track);
  AddClip("Sibling", 6000, 2, 4000, track);

  // Directly under the top level there is nothing to include: just the object is rendered.
  Choices with;
  with.includeEnclosingEffects = true;
  ASSERT_EQ(Export({alone}, "with.wav", with), "");
  ASSERT_EQ(Export({alone}, "without.wav", Choices{}), "");
  EXPECT_EQ(TestFolder::ReadBytes(fOut.File("with.wav")), TestFolder::ReadBytes(fOut.File("without.wav")));

  // Inside a container the whole container is rendered over the object's own span, also
  // when a time range was given.
  with.useTimeRange = true;
  // A range of 100 frames away from the clip, so the 3000 frames found below can only come from
  // the clip's own span.
  with.start = 0;
  with.end = 100;
  // Float samples are stored without rounding, which lets the loop at the end ask for equality.
  with.sampleType = kMEExportSampleFloat;
  with.fileType = kMEExportFileTypeWAVE;
  ASSERT_EQ(Export({inner}, "inner.wav", with), "");
  const ParsedFile f = Parse(fOut.File("inner.wav"));
  EXPECT_EQ(f.frames, 3000u);
  // The container over the inner clip's span, which brings the sibling's sound in.
  const std::vector<float> expected = Render({track}, 5000, 8000, 2);
  ASSERT_EQ(f.samples.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(float(f.samples[i]), expected[i]) << i;
}

}  // namespace
