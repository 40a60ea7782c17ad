/*
 * Encodes short runs of one still picture with stereo sound into a DV file and probes the result
 * to see what a reader would find in it. The sink is opened first and handed to the encoder, which
 * writes through it, so the encoder is closed before the sink and probing waits for both. Further
 * cases cover refused sound rates, null picture and sound, and paths the sink must not open.
 */
#include "Platform/Capture/QTDVStreamEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "DVProbe.h"
#include "Platform/Capture/QTDVFileSink.h"
#include "support/TestFolder.h"

namespace {

// One row of the table: the system and sound rate to ask for, then what the finished stream must
// show. The frame rate is a fraction, so 30000/1001 stays exact.
struct ModeCase {
  const char* what;
  bool pal;
  int soundRate;
  int width, height, rateNum, rateDen;
  size_t frameBytes;
};

class DVStreamTest : public testing::TestWithParam<ModeCase> {};

}  // namespace

TEST_P(DVStreamTest, FileSinkHoldsADVStreamOfTheChosenSystem) {
  const ModeCase& m = GetParam();
  TestFolder folder;
  const std::string path = folder.Path() + "/out.dv";
  QTDVFileSink sink(path);
  ASSERT_EQ(sink.Open(m.pal), kQTNoErr);
  QTDVStreamEncoder encoder;
  ASSERT_EQ(encoder.Open(sink, m.pal, m.soundRate), kQTNoErr);
  const QTImage red(64, 48, QTPixel{220, 30, 30, 255});
  constexpr int kFrames = 6;
  int64_t soundFrames = 0;
  for (int i = 0; i < kFrames; ++i) {
    // The count may differ from frame to frame, since 48000 Hz at 30000/1001 frames a second gives
    // 1601.6 sound frames per picture. The buffer is sized afresh for each picture, with two
    // samples per sound frame.
    const int64_t n = encoder.SoundFramesForFrame(i);
    soundFrames += n;
    std::vector<float> sound(size_t(n) * 2);
    for (size_t k = 0; k < sound.size(); ++k)
      sound[k] = 0.25f * std::sin(float(k) * 0.01f);
    ASSERT_EQ(encoder.WriteFrame(red, sound.data()), kQTNoErr) << i;
  }
  ASSERT_EQ(encoder.Close(), kQTNoErr);
  ASSERT_EQ(sink.Close(), kQTNoErr);
  // The sound keeps step with the pictures to within a frame's rounding.
  const double seconds = double(kFrames) * m.rateDen / m.rateNum;
  // Six NTSC frames last 0.2002 s, or 9609.6 sound frames at 48 kHz, so totals of 9609 and 9610
  // both pass.
  EXPECT_LE(std::abs(double(soundFrames) - seconds * m.soundRate), 1.0) << m.what;

  EXPECT_EQ(std::filesystem::file_size(path), kFrames * m.frameBytes) << m.what;
  const DVProbe probe = ProbeDV(path);
  ASSERT_TRUE(probe.opened) << m.what;
  EXPECT_EQ(probe.format, "dv") << m.what;
  EXPECT_EQ(probe.videoCodec, "dvvideo") << m.what;
  EXPECT_EQ(probe.width, m.width) << m.what;
  EXPECT_EQ(probe.height, m.height) << m.what;
  // Cross-multiplying compares the two rates exactly and accepts a fraction that is not in lowest
  // terms.
  EXPECT_EQ(probe.rateNum * m.rateDen, m.rateNum * probe.rateDen) << m.what;
  EXPECT_EQ(probe.soundCodec, "pcm_s16le") << m.what;
  EXPECT_EQ(probe.soundRate, m.soundRate) << m.what;
  EXPECT_EQ(probe.channels, 2) << m.what;
  // DV is lossy and stores luma and chroma, so the colour comes back close to the source but not
  // equal.
  EXPECT_NEAR(probe.r, 220, 16) << m.what;
  EXPECT_NEAR(probe.g, 30, 16) << m.what;
  EXPECT_NEAR(probe.b, 30, 16) << m.what;
}

INSTANTIATE_TEST_SUITE_P(Systems, DVStreamTest,
                         testing::Values(ModeCase{"PAL", true, 48000, 720, 576, 25, 1, 144000},
                                         ModeCase{"NTSC", false, 48000, 720, 480, 30000, 1001, 120000},
                                         ModeCase{"PAL at 32 kHz", true, 32000, 720, 576, 25, 1, 144000},
                                         ModeCase{"PAL at 44.1 kHz", true, 44100, 720, 576, 25, 1, 144000}));

TEST(DVStream, RefusesASoundRateTheSystemCannotCarry) {
  TestFolder folder;
  QTDVFileSink sink(folder.Path() + "/out.dv");
  ASSERT_EQ(sink.Open(false), kQTNoErr);
  const struct {
    bool pal;
    // 32000 and 44100 are refused for NTSC alone; the table above encodes both under PAL.
    int rate;
  } refused[] = {{true, 22050}, {false, 32000}, {false, 44100}, {false, 96000}};
  for (const auto& r : refused) {
    QTDVStreamEncoder encoder;
    EXPECT_FALSE(QTDVStreamEncoder::CarriesSoundRate(r.pal, r.rate)) << r.rate;
    EXPECT_EQ(encoder.Open(sink, r.pal, r.rate), kQTParamErr) << r.rate;
    EXPECT_FALSE(encoder.IsOpen());
  }
  EXPECT_EQ(sink.Close(), kQTNoErr);
}

TEST(DVStream, NullPictureAndNoSoundGiveBlackSilentFrames) {
  TestFolder folder;
  const std::string path = folder.Path() + "/black.dv";
  QTDVFileSink sink(path);
  ASSERT_EQ(sink.Open(true), kQTNoErr);
  QTDVStreamEncoder encoder;
  ASSERT_EQ(encoder.Open(sink, true, 48000), kQTNoErr);
  ASSERT_EQ(encoder.WriteFrame(QTImage(), nullptr), kQTNoErr);
  ASSERT_EQ(encoder.Close(), kQTNoErr);
  ASSERT_EQ(sink.Close(), kQTNoErr);
  const DVProbe probe = ProbeDV(path);
  EXPECT_LE(probe.r + probe.g + probe.b, 12);
}

TEST(DVFileSink, MissingFolderAndSymbolicLinkAreRefused) {
  TestFolder folder;
  QTDVFileSink missing(folder.Path() + "/no/such/out.dv");
  EXPECT_EQ(missing.Open(true), kQTFileNotFoundErr);
  const std::string target = folder.Path() + "/target";
  // The link dangles on purpose: if the sink followed it, opening would create the target, which
  // the last check would notice.
  std::filesystem::create_symlink(target, folder.Path() + "/link.dv");
  QTDVFileSink link(folder.Path() + "/link.dv");
  EXPECT_NE(link.Open(true), kQTNoErr);
  EXPECT_FALSE(std::filesystem::exists(target));
}
