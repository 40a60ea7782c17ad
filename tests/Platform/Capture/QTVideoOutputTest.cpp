/*
 * Drives a video output component through its life: register, find, open, choose a mode, begin,
 * wait for frames, end, unregister. Frames go out while the test thread merely sleeps and polls
 * the clock, so the tests wait on a frame count and compare totals after End. Most cases send to a
 * DV file in a temporary folder, and one supplies its own sink to count what arrives. Mode and
 * sound rate depend on each other, and the mode is locked while output runs.
 */
#include "Platform/Capture/QTVideoOutput.h"
#include "Platform/Capture/QTDVSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "DVProbe.h"
#include "Platform/BigEndian.h"
#include "support/TestFolder.h"

namespace {

// Searches by type and subtype; the other fields keep their defaults.
QTComponentDescription FileOutputs() {
  QTComponentDescription looking;
  looking.componentType = kQTVideoOutputComponentType;
  looking.componentSubType = kQTVideoOutputFileSubType;
  return looking;
}

// Counts the non-null pictures it is shown. The counter is atomic so that a thread other than the
// one reading it may deliver them.
class CountingPort : public QTGraphicsPort {
public:
  void ShowPicture(const QTImage& picture) override {
    if (!picture.IsNull())
      ++shown;
  }
  std::atomic<int> shown{0};
};

// Polls every 5 ms and gives up after 10 seconds, so a stalled output fails the test instead of
// hanging it. The steady clock keeps the limit unaffected by changes to the system time. The count
// is tested before the deadline, so a target already reached succeeds.
bool WaitForFrames(QTVideoOutputInstance& output, int64_t frames) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (output.GetClock()->GetFramesSent() < frames) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Registers one file output per test and removes it afterwards. The folder must stay declared
// before the path, because members are initialised in that order and the path is built from the
// folder. Outputs opened inside a test are locals, so they are destroyed before TearDown
// unregisters their component.
class VideoOutputTest : public testing::Test {
protected:
  void SetUp() override { component = QTVideoOutputRegisterFile("Test output", path); }
  void TearDown() override { QTVideoOutputUnregister(component); }
  TestFolder folder;
  std::string path = folder.Path() + "/device.dv";
  QTComponent component = nullptr;
};

}  // namespace

TEST_F(VideoOutputTest, RegisteredFileOutputIsListedUntilUnregistered) {
  EXPECT_EQ(QTFindNextComponent(nullptr, FileOutputs()), component);
  // Passing a component continues the search after it, so a null here shows that no second file
  // output is registered.
  EXPECT_EQ(QTFindNextComponent(component, FileOutputs()), nullptr);
  QTComponentDescription any;
  any.componentType = kQTVideoOutputComponentType;
  bool found = false;
  // With the subtype left at its default, the search goes by type, and other outputs may turn up
  // besides this one.
  for (QTComponent c = QTFindNextComponent(nullptr, any); c; c = QTFindNextComponent(c, any))
    found = found || c == component;
  EXPECT_TRUE(found);
  QTComponentDescription other;
  other.componentType = QTMakeFourCC("vdig");
  EXPECT_EQ(QTFindNextComponent(nullptr, other), nullptr);

  QTComponentDescription info;
  std::string name;
  ASSERT_EQ(QTGetComponentInfo(component, &info, &name), kQTNoErr);
  EXPECT_EQ(info.componentType, kQTVideoOutputComponentType);
  EXPECT_EQ(info.componentSubType, kQTVideoOutputFileSubType);
  EXPECT_EQ(name, "Test output");

  // A later registration is found after the earlier one, even though both use the same path.
  QTComponent second = QTVideoOutputRegisterFile("Second", path);
  EXPECT_EQ(QTFindNextComponent(component, FileOutputs()), second);
  QTVideoOutputUnregister(second);
  EXPECT_EQ(QTFindNextComponent(component, FileOutputs()), nullptr);
}

TEST_F(VideoOutputTest, DisplayModesArePALThenNTSC) {
  QTAtomContainer modes = nullptr;
  ASSERT_EQ(QTVideoOutputGetDisplayModeList(component, &modes), kQTNoErr);
  ASSERT_EQ(QTCountChildrenOfType(modes, kParentAtomIsContainer, QTMakeFourCC("qdmi")), 2);
  const struct {
    uint32_t width, height, refresh;
    QTFourCC pixel;
  } expected[] = {{720, 576, 25u << 16, QTMakeFourCC("dvcp")}, {720, 480, 0x001DF854, QTMakeFourCC("dvc ")}};
  for (int16_t i = 1; i <= 2; ++i) {
    QTAtomID id = 0;
    const QTAtom mode = QTFindChildByIndex(modes, kParentAtomIsContainer, QTMakeFourCC("qdmi"), i, &id);
    EXPECT_EQ(id, i);
    // Reads the big-endian 32-bit word at index `at` from the mode's child atom with ID 1. Index 1
    // needs at least 8 bytes of data. A missing or short atom reads as 0, which matches none of
    // the expected values and so fails the comparison.
    const auto word = [&](const char (&type)[5], int at) {
      int32_t size = 0;
      const uint8_t* data = nullptr;
      QTGetAtomDataPtr(modes, QTFindChildByID(modes, mode, QTMakeFourCC(type), 1, nullptr), &size, &data);
      return data && size >= 4 * (at + 1) ? LoadBE32(data + 4 * at) : 0u;
    };
    EXPECT_EQ(word("dimn", 0), expected[i - 1].width);
    EXPECT_EQ(word("dimn", 1), expected[i - 1].height);
    EXPECT_EQ(word("resl", 0), 72u << 16);
    EXPECT_EQ(word("refr", 0), expected[i - 1].refresh);
    EXPECT_EQ(word("pixl", 0), expected[i - 1].pixel);
  }
  QTDisposeAtomContainer(modes);
}

TEST_F(VideoOutputTest, SoundRatesFollowTheDisplayMode) {
  std::unique_ptr<QTVideoOutputInstance> output = QTOpenComponent(component);
  ASSERT_TRUE(output);
  QTVideoOutputSoundOutput* sound = output->GetIndSoundOutput(1);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(output->GetIndSoundOutput(2), nullptr);
  // Sound rates are 16.16 fixed point too. 44100 << 16 is 2890137600, which fits in 32 bits only
  // when unsigned, hence the u suffixes.
  EXPECT_EQ(sound->GetAvailableRates(), (std::vector<uint32_t>{32000u << 16, 44100u << 16, 48000u << 16}));
  // Picks a rate that PAL offers and NTSC does not, so the mode change that follows has to move
  // the current rate to 48000.
  ASSERT_EQ(sound->SetRate(32000u << 16), kQTNoErr);
  ASSERT_EQ(output->SetDisplayMode(kQTVideoOutputModeNTSC), kQTNoErr);
  EXPECT_EQ(sound->GetAvailableRates(), (std::vector<uint32_t>{48000u << 16}));
  EXPECT_EQ(sound->GetRate(), 48000u << 16);
  EXPECT_EQ(sound->SetRate(44100u << 16), kQTParamErr);
  EXPECT_EQ(output->SetDisplayMode(3), kQTParamErr);
}

TEST_F(VideoOutputTest, DevicePictureStreamsAsDVOfTheChosenMode) {
  std::unique_ptr<QTVideoOutputInstance> output = QTOpenComponent(component);
  ASSERT_TRUE(output);
  ASSERT_EQ(output->SetDisplayMode(kQTVideoOutputModeNTSC), kQTNoErr);
  ASSERT_EQ(output->Begin(), kQTNoErr);
  // A running output refuses both a second Begin and a mode change, and the stream goes on in NTSC
  // as the probe below confirms.
  EXPECT_EQ(output->Begin(), kQTVideoOutputInUseErr);
  EXPECT_EQ(output->SetDisplayMode(kQTVideoOutputModePAL), kQTVideoOutputInUseErr);
  QTGraphicsPort* device = nullptr;
  ASSERT_EQ(output->GetGWorld(&device), kQTNoErr);
  // The picture is in place before the echo port is attached, so the echo has something non-null
  // to count.
  device->ShowPicture(QTImage(32, 32, QTPixel{30, 30, 220, 255}));
  CountingPort echo;
  ASSERT_EQ(output->SetEchoPort(&echo), kQTNoErr);
  ASSERT_TRUE(WaitForFrames(*output, 4));
  ASSERT_EQ(output->End(), kQTNoErr);
  // Read after End, when the count has settled; taken earlier, it could fall behind the file. Four
  // frames sent, for example, must leave exactly 480000 bytes.
  const int64_t sent = output->GetClock()->GetFramesSent();
  EXPECT_GE(echo.shown.load(), 1);

  EXPECT_EQ(std::filesystem::file_size(path), uint64_t(sent) * 120000u);
  const DVProbe probe = ProbeDV(path);
  EXPECT_EQ(probe.format, "dv");
  EXPECT_EQ(probe.videoCodec, "dvvideo");
  EXPECT_EQ(probe.width, 720);
  EXPECT_EQ(probe.height, 480);
  EXPECT_EQ(probe.rateNum * 1001, probe.rateDen * 30000);
  EXPECT_EQ(probe.soundRate, 48000);
  EXPECT_NEAR(probe.b, 220, 16);
  EXPECT_NEAR(probe.r, 30, 16);
}

TEST(VideoOutput, UnreachableFileMakesBeginFail) {
  TestFolder folder;
  // Registration accepts a path whose folder does not exist; the failure comes from Begin, which
  // is what tries to open the file.
  QTComponent component = QTVideoOutputRegisterFile("Nowhere", folder.Path() + "/missing/device.dv");
  std::unique_ptr<QTVideoOutputInstance> output = QTOpenComponent(component);
  EXPECT_EQ(output->Begin(), kQTFileNotFoundErr);
  EXPECT_FALSE(output->IsRunning());
  // End on an output that did not start counts as success, so a caller can clean up without
  // checking first.
  EXPECT_EQ(output->End(), kQTNoErr);
  QTVideoOutputUnregister(component);
}

TEST_F(VideoOutputTest, EndForgetsThePortsItWasGiven) {
  std::unique_ptr<QTVideoOutputInstance> output = QTOpenComponent(component);
  auto echo = std::make_unique<CountingPort>();
  auto drawn = std::make_unique<CountingPort>();
  ASSERT_EQ(output->Begin(), kQTNoErr);
  QTGraphicsPort* device = nullptr;
  ASSERT_EQ(output->GetGWorld(&device), kQTNoErr);
  device->ShowPicture(QTImage(8, 8, QTPixel{1, 2, 3, 255}));
  // The output is given bare pointers and the test keeps ownership, so they may be used only until
  // End returns.
  output->SetEchoPort(echo.get());
  output->SetMovieGWorld(nullptr, drawn.get());
  ASSERT_TRUE(WaitForFrames(*output, 2));
  ASSERT_EQ(output->End(), kQTNoErr);
  EXPECT_GE(echo->shown.load(), 1);
  // The ports are gone; output begun again must not reach them.
  echo.reset();
  drawn.reset();
  ASSERT_EQ(output->Begin(), kQTNoErr);
  // Two more frames give the second run the chance to call a stale port. A pointer kept across End
  // would lead to a destroyed object here.
  ASSERT_TRUE(WaitForFrames(*output, 2));
  EXPECT_EQ(output->End(), kQTNoErr);
}

TEST(VideoOutput, AnOutputWithASinkOfItsOwnSendsItWholeFrames) {
  // Holds the tallies outside the sink, because the sink is handed over to the component and the
  // test keeps no pointer to it. The record is declared before the output, so it outlives any sink
  // the output owns.
  struct Record {
    std::atomic<int> opened{0}, closed{0}, frames{0}, wrongSizes{0};
  };
  class RecordingSink : public QTDVSink {
  public:
    explicit RecordingSink(Record& record) : fRecord(record) {}
    QTStatus Open(bool pal) override {
      // One PAL opening adds 1 and an NTSC one adds 100, so a total of exactly 1 proves both a
      // single opening and the system used.
      fRecord.opened += pal ? 1 : 100;
      return kQTNoErr;
    }
    QTStatus WriteFrame(const uint8_t*, size_t size) override {
      ++fRecord.frames;
      // No display mode is chosen in this test, so the PAL frame size also checks the default
      // mode.
      fRecord.wrongSizes += size == 144000 ? 0 : 1;
      return kQTNoErr;
    }
    QTStatus Close() override {
      ++fRecord.closed;
      return kQTNoErr;
    }

  private:
    Record& fRecord;
  };
  Record record;
  QTComponent component =
      QTVideoOutputRegisterSink("Recorder", [&record] { return std::make_unique<RecordingSink>(record); });
  std::unique_ptr<QTVideoOutputInstance> output = QTOpenComponent(component);
  ASSERT_TRUE(output);
  ASSERT_EQ(output->Begin(), kQTNoErr);
  ASSERT_TRUE(WaitForFrames(*output, 3));
  ASSERT_EQ(output->End(), kQTNoErr);
  EXPECT_EQ(record.opened.load(), 1);
  EXPECT_EQ(record.closed.load(), 1);
  // Each frame the clock counts must have reached the sink once, with none dropped or repeated at
  // shutdown.
  EXPECT_EQ(record.frames.load(), output->GetClock()->GetFramesSent());
  EXPECT_EQ(record.wrongSizes.load(), 0);
  QTVideoOutputUnregister(component);

  // A maker that gives no sink gives no instance.
  QTComponent broken = QTVideoOutputRegisterSink("Broken", [] { return std::unique_ptr<QTDVSink>(); });
  EXPECT_EQ(QTOpenComponent(broken), nullptr);
  QTVideoOutputUnregister(broken);
}
