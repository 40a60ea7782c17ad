/*
 * Tests the DV frame checks, the sound decoder, the file and FireWire sources and the preview
 * decoder. Most inputs are fixture files written into a temporary folder by the project's own
 * encoder, and some are then damaged on purpose. Sources deliver frames to a Delivery while the
 * test thread polls the state or the frame count. A test reads the collected vectors only after
 * Stop(), when no more frames may arrive.
 */
#include "Platform/Capture/DvSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <vector>

#include "DvFixture.h"
#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvFireWireSource.h"
#include "Platform/Capture/DvPreviewDecoder.h"
#include "support/TestFolder.h"

namespace {

struct SoundCase {
  const char* what;
  bool pal;
  int rate;
};

class DvSoundTest : public testing::TestWithParam<SoundCase> {};

std::vector<uint8_t> ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Collects what a source delivers.
struct Delivery {
  // Held while a frame is stored, since frames arrive while the test thread is doing something
  // else. The tests read without it, which relies on Stop() having returned first.
  std::mutex lock;
  std::vector<int64_t> indexes;
  std::vector<int64_t> timeStamps;
  std::vector<float> sound;
  int soundRate = 0;

  // The returned function captures this object by pointer, so the Delivery must stay in place
  // until the source has stopped.
  DvSource::Receiver Receiver()
  {
    return [this](const DvSourceFrame& frame) {
      std::lock_guard<std::mutex> hold(lock);
      indexes.push_back(frame.index);
      timeStamps.push_back(frame.timeStamp);
      soundRate = frame.sound->rate;
      sound.insert(sound.end(), frame.sound->samples.begin(), frame.sound->samples.end());
    };
  }
};

bool WaitUntilNotRunning(const DvSource& source)
{
  // The limit turns a source that hangs into a failed assertion instead of a test run that never
  // ends.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (source.GetState() == DvSourceState::kRunning && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return source.GetState() != DvSourceState::kRunning;
}

} // namespace

// The sound the encoder put into the frames comes back out sample for sample (to the 16-bit
// step): the shuffle of every system and rate lands each sample where it was put.
TEST_P(DvSoundTest, DecodedSoundIsTheSoundEncoded)
{
  const SoundCase& c = GetParam();
  TestFolder folder;
  const std::string path = folder.Path() + "/sound.dv";
  std::vector<float> encoded;
  ASSERT_TRUE(WriteDvFixture(path, 4, c.pal, c.rate, &encoded));
  const std::vector<uint8_t> bytes = ReadFile(path);
  const DvSystem system = c.pal ? DvSystem::kPal : DvSystem::kNtsc;
  const size_t frameSize = DvFrameSize(system);
  // A raw DV file is frames laid end to end with no header, so its size must be an exact multiple.
  ASSERT_EQ(bytes.size(), 4 * frameSize);
  std::vector<float> decoded;
  for (size_t k = 0; k < 4; ++k) {
    const uint8_t* frame = bytes.data() + k * frameSize;
    ASSERT_EQ(DvSystemOfHeader(frame, frameSize), system) << c.what;
    ASSERT_TRUE(DvIsWholeFrame(frame, frameSize, system)) << c.what;
    DvSound sound;
    ASSERT_TRUE(DvDecodeSound(frame, frameSize, system, sound)) << c.what;
    EXPECT_EQ(sound.rate, c.rate) << c.what;
    decoded.insert(decoded.end(), sound.samples.begin(), sound.samples.end());
  }
  // Checked first because the loop below indexes both vectors with one counter.
  ASSERT_EQ(decoded.size(), encoded.size()) << c.what;
  for (size_t i = 0; i < decoded.size(); ++i)
    ASSERT_NEAR(decoded[i], encoded[i], 2.0f / 32768) << c.what << " at " << i;
}

INSTANTIATE_TEST_SUITE_P(Systems, DvSoundTest,
                         testing::Values(SoundCase{"PAL 48 kHz", true, 48000}, SoundCase{"PAL 44.1 kHz", true, 44100},
                                         SoundCase{"PAL 32 kHz", true, 32000},
                                         SoundCase{"NTSC 48 kHz", false, 48000}));

TEST(DvFrame, BytesThatAreNotAWholeFrameAreRefused)
{
  TestFolder folder;
  const std::string path = folder.Path() + "/one.dv";
  ASSERT_TRUE(WriteDvFixture(path, 1));
  std::vector<uint8_t> frame = ReadFile(path);
  DvSound sound;
  // One DIF block is 80 bytes, so this is a frame that lacks just its last block.
  EXPECT_FALSE(DvIsWholeFrame(frame.data(), frame.size() - 80, DvSystem::kPal));
  EXPECT_FALSE(DvIsWholeFrame(frame.data(), frame.size(), DvSystem::kNtsc));
  // With 79 bytes not even the header block is complete, so the system cannot be told.
  EXPECT_EQ(DvSystemOfHeader(frame.data(), 79), DvSystem::kUnknown);
  EXPECT_EQ(DvSystemOfHeader(nullptr, 0), DvSystem::kUnknown);
  // A sequence header out of place (the seventh sequence claims to be the first).
  frame[6 * kDvSequenceSize + 1] &= 0x0F;
  EXPECT_FALSE(DvIsWholeFrame(frame.data(), frame.size(), DvSystem::kPal));
  EXPECT_FALSE(DvDecodeSound(frame.data(), frame.size(), DvSystem::kPal, sound));
  EXPECT_EQ(sound.rate, 0);
}

TEST(DvFileSource, ReplaysEveryFrameInOrderWithItsTimeAndSound)
{
  TestFolder folder;
  const std::string path = folder.Path() + "/take.dv";
  std::vector<float> encoded;
  ASSERT_TRUE(WriteDvFixture(path, 12, true, 48000, &encoded));
  // Looping must be off, or the source would start over and never reach kEnded.
  DvFileSource source(path, {.loop = false, .speed = 0});
  Delivery delivery;
  ASSERT_TRUE(source.Start(delivery.Receiver()));
  ASSERT_TRUE(WaitUntilNotRunning(source));
  // The state is read before Stop(), because stopping may replace it.
  EXPECT_EQ(source.GetState(), DvSourceState::kEnded);
  EXPECT_EQ(source.GetError(), DvSourceError::kNone);
  source.Stop();
  ASSERT_EQ(delivery.indexes.size(), 12u);
  for (int64_t k = 0; k < 12; ++k) {
    EXPECT_EQ(delivery.indexes[size_t(k)], k);
    // Time stamps are in microseconds: at 25 frames a second frame 11 is stamped 440000.
    EXPECT_EQ(delivery.timeStamps[size_t(k)], k * 40000);
  }
  EXPECT_EQ(delivery.soundRate, 48000);
  ASSERT_EQ(delivery.sound.size(), encoded.size());
  EXPECT_NEAR(delivery.sound[1000], encoded[1000], 2.0f / 32768);
  EXPECT_EQ(source.GetFramesDelivered(), 12);
  EXPECT_EQ(source.GetFramesDropped(), 0);
}

TEST(DvFileSource, KeepsThePaceOfRealTimeAndStopsAtOnce)
{
  TestFolder folder;
  const std::string path = folder.Path() + "/pace.dv";
  ASSERT_TRUE(WriteDvFixture(path, 3));
  DvFileSource source(path, {.loop = true, .speed = 1.0});
  Delivery delivery;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(source.Start(delivery.Receiver()));
  const auto limit = start + std::chrono::seconds(10);
  // Six frames from a three-frame file can only be reached by looping. The count is polled because
  // the source does not end by itself.
  while (source.GetFramesDelivered() < 6 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(source.GetFramesDelivered(), 6);
  // Frame 5 is due 200 ms after the start: not a moment before.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  source.Stop();
  EXPECT_EQ(source.GetState(), DvSourceState::kIdle);
  const size_t delivered = delivery.indexes.size();
  // The pause is longer than the 40 ms between frames, so a source still running would add at
  // least one.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(delivery.indexes.size(), delivered);
  // Looping goes on past the end of the three-frame file.
  EXPECT_GE(delivered, 6u);
}

TEST(DvFileSource, BadFilesGiveAClearErrorAndDeliverNothingWrong)
{
  TestFolder folder;
  const std::string good = folder.Path() + "/good.dv";
  ASSERT_TRUE(WriteDvFixture(good, 4));
  const std::vector<uint8_t> bytes = ReadFile(good);

  // Three whole frames remain in front of the cut, yet the table below expects the file to be
  // refused at the start.
  std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1000);
  // This has the length of a good file, so only its contents can give it away.
  std::vector<uint8_t> garbage(bytes.size(), 0x5A);
  std::vector<uint8_t> badThirdFrame = bytes;
  // Frame index 2 becomes zeros while the two before it and the one after it stay good.
  std::fill(badThirdFrame.begin() + 2 * kDvPalFrameSize, badThirdFrame.begin() + 3 * kDvPalFrameSize, uint8_t(0));
  WriteFile(folder.Path() + "/truncated.dv", truncated);
  WriteFile(folder.Path() + "/garbage.dv", garbage);
  WriteFile(folder.Path() + "/empty.dv", {});
  WriteFile(folder.Path() + "/third.dv", badThirdFrame);

  // Most files fail in Start() and deliver nothing. Only third.dv starts, since its first frame is
  // good; it delivers frames 0 and 1 and then ends in the error state instead of skipping to the
  // good fourth frame.
  const struct {
    const char* file;
    bool starts;
    size_t delivered;
    DvSourceError error;
  } cases[] = {
      {"missing.dv", false, 0, DvSourceError::kOpenFailed}, {"empty.dv", false, 0, DvSourceError::kNotDV},
      {"garbage.dv", false, 0, DvSourceError::kNotDV},      {"truncated.dv", false, 0, DvSourceError::kTruncated},
      {"third.dv", true, 2, DvSourceError::kNotDV},         {"", false, 0, DvSourceError::kNotDV},
  };
  for (const auto& c : cases) {
    // The folder itself stands in for a path that is not a regular file.
    DvFileSource source(c.file[0] ? folder.Path() + "/" + c.file : folder.Path(), {.loop = false, .speed = 0});
    Delivery delivery;
    EXPECT_EQ(source.Start(delivery.Receiver()), c.starts) << c.file;
    // A source that was refused is not running, so this returns at once; for third.dv it waits
    // until the bad frame is met.
    ASSERT_TRUE(WaitUntilNotRunning(source)) << c.file;
    EXPECT_EQ(source.GetState(), DvSourceState::kError) << c.file;
    EXPECT_EQ(source.GetError(), c.error) << c.file;
    EXPECT_FALSE(source.GetMessage().empty()) << c.file;
    source.Stop();
    EXPECT_EQ(delivery.indexes.size(), c.delivered) << c.file;
  }
}

TEST(DvFireWireSource, WithoutADeviceItSaysSoAndNeverStarts)
{
  DvFireWireSource source(std::nullopt);
  EXPECT_EQ(source.GetState(), DvSourceState::kError);
  EXPECT_EQ(source.GetError(), DvSourceError::kNoDevice);
  EXPECT_EQ(source.GetMessage(), "No FireWire device");
  bool called = false;
  EXPECT_FALSE(source.Start([&](const DvSourceFrame&) { called = true; }));
  source.Stop();
  EXPECT_FALSE(called);
  // A refused Start() and a Stop() leave the reason in place, so a caller can still show it
  // afterwards.
  EXPECT_EQ(source.GetError(), DvSourceError::kNoDevice);

  // Whatever this machine has, the default source either has a device or says it has none.
  std::unique_ptr<DvSource> chosen = MakeDvSource();
  ASSERT_TRUE(chosen);
  // The error is only checked when there is no device, since this test must pass on machines with
  // and without one.
  if (!DvFireWireSource::FirstDevice()) {
    EXPECT_EQ(chosen->GetError(), DvSourceError::kNoDevice);
  }
  // Only the type of the source matters: giving a path chooses the file source, and the file is
  // not expected to exist.
  EXPECT_NE(dynamic_cast<DvFileSource*>(MakeDvSource("/some/file.dv").get()), nullptr);
}

TEST(DvPreviewDecoder, DecodesAFrameIntoTheSmallPictureAndRefusesOtherBytes)
{
  TestFolder folder;
  const std::string path = folder.Path() + "/two.dv";
  ASSERT_TRUE(WriteDvFixture(path, 2));
  const std::vector<uint8_t> bytes = ReadFile(path);
  DvPreviewDecoder decoder;
  QTImage picture;
  ASSERT_TRUE(decoder.Decode(bytes.data(), kDvPalFrameSize, picture));
  // The preview is half the 720 pixel width, and 270 rows give it the 4:3 shape.
  EXPECT_EQ(picture.Width(), 360);
  EXPECT_EQ(picture.Height(), 270);
  // Frame 0 of the fixture is green, frame 1 mostly red.
  const QTPixel first = picture.At(180, 135);
  EXPECT_GT(first.g, 200);
  EXPECT_LT(first.r, 60);
  ASSERT_TRUE(decoder.Decode(bytes.data() + kDvPalFrameSize, kDvPalFrameSize, picture));
  // The fixture paints frame 1 with red 37 and green 244. Green under 252 and red over 20 tell it
  // from frame 0, which has 255 and 0, and leave room for coding loss.
  EXPECT_LT(picture.At(180, 135).g, 255 - 11 + 8);
  EXPECT_GT(picture.At(180, 135).r, 20);

  const std::vector<uint8_t> zeros(kDvPalFrameSize, 0);
  // Two refusals follow, zeros of the right size and a good frame cut to 1000 bytes. Neither may
  // disturb the picture decoded last, so a caller can go on showing it.
  QTImage untouched = picture;
  EXPECT_FALSE(decoder.Decode(zeros.data(), zeros.size(), picture));
  EXPECT_FALSE(decoder.Decode(bytes.data(), 1000, picture));
  EXPECT_EQ(picture.Data(), untouched.Data());
}
