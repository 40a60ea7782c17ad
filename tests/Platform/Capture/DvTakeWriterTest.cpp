/*
 * Runs a generated DV stream through DvFileSource into a DvTakeWriter, closes the take and probes
 * the resulting movie for its codecs, size, rates and lengths. The stream is made once for the
 * whole suite, while each test writes into a folder of its own. Capture opens the writer and feeds
 * it but leaves Close to the test, which must call it before probing. Failures of the disk are
 * brought about by giving the writer substitute storage functions, and refused names are tried on
 * Open directly.
 */
#include "Platform/Capture/DvTakeWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "DVProbe.h"
#include "DvFixture.h"
#include "Platform/Capture/DvFileSource.h"
#include "support/TestFolder.h"

namespace {

// Four characters packed with the first in the lowest byte, the way FFmpeg holds a codec tag: 'd'
// is 0x64 and 'p' is 0x70, giving 0x70637664.
constexpr uint32_t kDvcpTag = 'd' | 'v' << 8 | 'c' << 16 | uint32_t('p') << 24;

// A five-second PAL fixture shared by the tests of this file.
class DvTakeTest : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sFolder = new TestFolder("dv-take");
    sFixture = sFolder->Path() + "/five-seconds.dv";
    ASSERT_TRUE(WriteDvFixture(sFixture, 125));
  }
  static void TearDownTestSuite()
  {
    delete sFolder;
    sFolder = nullptr;
  }

  // Captures the whole fixture from the replay source into `writer`; answers the frames the
  // writer took.
  static int64_t Capture(DvTakeWriter& writer, const std::string& take, int soundRate)
  {
    // EXPECT and not ASSERT throughout this function: a failing ASSERT returns without a value,
    // which a function answering int64_t cannot do.
    EXPECT_EQ(writer.Open(take, DvSystem::kPal, soundRate), kQTNoErr);
    DvFileSource source(sFixture, {.loop = false, .speed = 0});
    // The result of WriteFrame is ignored on purpose of the count below: the source plays on to
    // its end even when the writer has stopped taking frames, so kEnded holds in the failure cases
    // too.
    EXPECT_TRUE(source.Start([&](const DvSourceFrame& frame) { writer.WriteFrame(frame.data, frame.size, *frame.sound); }));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (source.GetState() == DvSourceState::kRunning && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    source.Stop();
    EXPECT_EQ(source.GetState(), DvSourceState::kEnded);
    return writer.GetFramesWritten();
  }

  TestFolder fFolder{"dv-take-out"};
  static TestFolder* sFolder;
  static std::string sFixture;
};

TestFolder* DvTakeTest::sFolder = nullptr;
std::string DvTakeTest::sFixture;

} // namespace

TEST_F(DvTakeTest, AFiveSecondTakeIsAQuickTimeDvMovieWithFloatSoundAtTheDocumentRate)
{
  for (const int rate : {48000, 44100}) {
    const std::string take = fFolder.Path() + "/take-" + std::to_string(rate) + ".mov";
    DvTakeWriter writer;
    EXPECT_EQ(Capture(writer, take, rate), 125);
    EXPECT_EQ(writer.Close(), kQTNoErr);
    EXPECT_EQ(writer.GetFailure(), 0);

    const DVProbe probe = ProbeDV(take);
    ASSERT_TRUE(probe.opened) << rate;
    EXPECT_NE(probe.format.find("mov"), std::string::npos) << rate;
    EXPECT_EQ(probe.videoCodec, "dvvideo") << rate;
    EXPECT_EQ(probe.videoTag, kDvcpTag) << rate;
    EXPECT_EQ(probe.width, 720) << rate;
    EXPECT_EQ(probe.height, 576) << rate;
    EXPECT_NEAR(double(probe.frames), 125, 1) << rate;
    EXPECT_EQ(probe.soundCodec, "pcm_f32be") << rate;
    EXPECT_EQ(probe.soundRate, rate);
    EXPECT_EQ(probe.channels, 2) << rate;
    // Five seconds of sound to within a frame.
    EXPECT_NEAR(double(probe.soundFrames), 5.0 * rate, rate / 25.0) << rate;
    // The last picture decodes: the fixture's frame colours survive the trip.
    EXPECT_GT(int(probe.r) + probe.g + probe.b, 0) << rate;
  }
}

TEST_F(DvTakeTest, AnExistingFileOrLinkIsNeverReplaced)
{
  const std::string existing = fFolder.Path() + "/existing.mov";
  std::ofstream(existing) << "keep me";
  // The link's target does not exist. An Open that followed the link would create elsewhere.mov,
  // which the last expectation would catch.
  std::filesystem::create_symlink(fFolder.Path() + "/elsewhere.mov", fFolder.Path() + "/link.mov");
  DvTakeWriter writer;
  EXPECT_EQ(writer.Open(existing, DvSystem::kPal, 48000), kQTParamErr);
  EXPECT_EQ(writer.Open(fFolder.Path() + "/link.mov", DvSystem::kPal, 48000), kQTParamErr);
  EXPECT_EQ(writer.Open(fFolder.Path() + "/no/folder.mov", DvSystem::kPal, 48000), kQTIOErr);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(std::filesystem::file_size(existing), 7u);
  EXPECT_FALSE(std::filesystem::exists(fFolder.Path() + "/elsewhere.mov"));
}

// A disk that fills up midway, seen when room is claimed (the usual case), and a write that
// fails outright midway: either way the take stops growing, says why, and plays every whole
// frame it kept.
TEST_F(DvTakeTest, AFullDiskOrAFailingWriteLeavesAPlayableTakeOfTheWholeFrames)
{
  // The disk-full case refuses a claim ending beyond 3 * 8 MiB = 25165824 bytes. The frames with
  // their sound come to only 125 * (144000 + 1920 * 8) = 19920000 bytes, so that case depends on
  // the writer claiming room ahead of its data. The failing write comes once a write would end
  // beyond 8 MiB, roughly 52 frames in.
  constexpr off_t kRoom = 8 * 1024 * 1024;
  const struct {
    const char* what;
    // The two functions report errors differently: the first, which claims room, answers the error
    // number itself or 0, while the second follows pwrite and answers the bytes written, or -1
    // with errno set.
    DvTakeWriter::Storage storage;
    int failure;
  } cases[] = {
      {"disk full",
       {[](int, off_t offset, off_t length) { return offset + length > kRoom * 3 ? ENOSPC : 0; },
        [](int file, const void* data, size_t size, off_t offset) { return ::pwrite(file, data, size, offset); }},
       ENOSPC},
      {"write fails",
       {[](int, off_t, off_t) { return 0; },
        [failed = std::make_shared<bool>(false)](int file, const void* data, size_t size, off_t offset) -> ssize_t {
          // One write past the middle fails, as a device error would; later ones succeed.
          if (!*failed && offset + off_t(size) > kRoom) {
            *failed = true;
            errno = EIO;
            return -1;
          }
          // Writes after the single failure go through, so Close can still finish the movie. The
          // flag is held by a shared_ptr so that copies of this function share it and the failure
          // happens once.
          return ::pwrite(file, data, size, offset);
        }},
       EIO},
  };
  for (const auto& c : cases) {
    const std::string take = fFolder.Path() + "/" + c.what + ".mov";
    DvTakeWriter writer(c.storage);
    const int64_t frames = Capture(writer, take, 48000);
    EXPECT_EQ(writer.GetFailure(), c.failure) << c.what;
    EXPECT_GT(frames, 10) << c.what;
    EXPECT_LT(frames, 125) << c.what;
    // A writer that has failed takes no more frames, yet Close must still succeed.
    EXPECT_FALSE(writer.WriteFrame(nullptr, 0, DvSound())) << c.what;
    EXPECT_EQ(writer.Close(), kQTNoErr) << c.what;

    const DVProbe probe = ProbeDV(take);
    ASSERT_TRUE(probe.opened) << c.what;
    EXPECT_EQ(probe.videoCodec, "dvvideo") << c.what;
    // An exact match: a frame that was only partly stored may be neither counted by the writer nor
    // listed in the movie.
    EXPECT_EQ(probe.frames, frames) << c.what;
    EXPECT_NEAR(double(probe.soundFrames), double(frames) * 1920, 1920) << c.what;
    EXPECT_GT(int(probe.r) + probe.g + probe.b, 0) << c.what;
  }
}
