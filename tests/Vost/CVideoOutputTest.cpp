// Output of a movie to an external device, through the file output that receives the same
// DV stream a FireWire device would.
#include "Source/Vost/CVideoOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/BigEndian.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using vout::CVideoOutput;
using vout::CVideoOutputComponent;
using vout::DisplayModeAtomRecord;

namespace {

// A length-prefixed string: the first byte, 0x0e, is 14, the number of letters after it, and must
// change with the name. The hex escape ends at the S because S is not a hex digit; a name starting
// with A to F would be swallowed by the escape.
const uint8_t kClientName[] = "\x0eSimpleVideoOut";

// What a demuxer finds in a written file. Fields keep their empty or zero defaults when the file
// does not open or has no stream of that kind, so the format and size checks then fail.
struct StreamFacts {
  std::string format, codec;
  int width = 0, height = 0, rateNum = 0, rateDen = 0, soundRate = 0;
};

// Opens the file with FFmpeg rather than with the code under test, so the result is judged by an
// independent reader. If there are several streams of one kind, the last one's values remain.
StreamFacts Probe(const std::string& path) {
  StreamFacts facts;
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return facts;
  // Reads ahead into the packets; the frame rate used below is worked out here and not by the open
  // call.
  avformat_find_stream_info(format, nullptr);
  facts.format = format->iformat->name;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      facts.codec = avcodec_get_name(par->codec_id);
      facts.width = par->width;
      facts.height = par->height;
      facts.rateNum = format->streams[i]->r_frame_rate.num;
      facts.rateDen = format->streams[i]->r_frame_rate.den;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      facts.soundRate = par->sample_rate;
    }
  }
  // Frees the context and everything reached through it, which is why the names were copied into
  // strings first.
  avformat_close_input(&format);
  return facts;
}

// Looks from the start of the component list by type alone. The machine running the tests may have
// an output of its own, so the test without devices asks this before expecting an error.
bool AnyOutputInstalled() {
  QTComponentDescription looking;
  looking.componentType = kQTVideoOutputComponentType;
  return QTFindNextComponent(nullptr, looking) != nullptr;
}

// A sound track whose first sample description is at `rate`.
void AddSoundTrack(QTMovie& movie, uint32_t rate) {
  QTTrack* track = movie.NewTrack(0, 0, 1);
  // The media's time scale equals the sample rate, so one time unit is one sample frame. No
  // samples are added: the tests need only the track and the rate in its description.
  QTMedia* media = track->NewMedia(kQTSoundMediaType, QTTimeScale(rate));
  QTSampleDescription description;
  description.dataFormat = QTMakeFourCC("fl32");
  description.channels = 2;
  description.sampleRate = rate;
  media->AddSampleDescription(description);
}

// Registers file outputs for the length of a scope. Declare it after the TestFolder and before any
// CVideoOutput: destruction runs in reverse, so the output goes first, then the registrations,
// then the folder.
class FileOutputs {
public:
  FileOutputs(const std::string& folder, int count) {
    // With a count of 2 this registers "Output 0" writing to out0.dv and "Output 1" writing to
    // out1.dv.
    for (int i = 0; i < count; ++i)
      fComponents.push_back(
          QTVideoOutputRegisterFile("Output " + std::to_string(i), folder + "/out" + std::to_string(i) + ".dv"));
  }
  ~FileOutputs() {
    for (QTComponent c : fComponents)
      QTVideoOutputUnregister(c);
  }

private:
  std::vector<QTComponent> fComponents;
};

// Polls the instance's clock every 5 ms until it has sent the wanted number of frames, and gives
// up with false after ten seconds. The output must already be open, since the instance is used
// without a null check.
bool WaitForFrames(CVideoOutput& output, int64_t frames) {
  QTVideoOutputInstance* instance = output.GetComponentWrapper()->GetInstance();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (instance->GetClock()->GetFramesSent() < frames) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

TEST(CVideoOutput, WithoutAnyDeviceTheOutputReportsNoComponent) {
  CVideoOutput output(kClientName, true, nullptr);
  EXPECT_EQ(output.GetError(), AnyOutputInstalled() ? 0 : kQTNoVideoOutputErr);
  if (!AnyOutputInstalled()) {
    EXPECT_EQ(output.GetComponentWrapper(), nullptr);
    // Open answers in 16 bits, so the expected status is narrowed the same way before the
    // comparison.
    EXPECT_EQ(output.Open(), int16_t(kQTNoVideoOutputErr));
    bool thrown = false;
    try {
      // Used directly, the wrapper throws its status, whereas CVideoOutput keeps it for GetError
      // and leaves its wrapper null. The handler must name long exactly, because exception
      // matching does no integer conversion.
      CVideoOutputComponent wrapper(true);
    } catch (long status) {
      thrown = status == kQTNoVideoOutputErr;
    }
    EXPECT_TRUE(thrown);
  }
}

TEST(CVideoOutput, OnlyTheFirstTenComponentsAreListed) {
  TestFolder folder;
  // Two more than the limit, so the count below can be reached only by cutting the list off.
  const FileOutputs outputs(folder.Path(), 12);
  CVideoOutputComponent wrapper(true);
  EXPECT_EQ(wrapper.GetComponentCount(), CVideoOutputComponent::kMaxComponents);
  const vout::VideoOutputComponentEntry& first = wrapper.GetEntry(1);
  EXPECT_EQ(first.modeCount, 2);
  ASSERT_EQ(first.modes.size(), 2u);
  EXPECT_EQ(first.modes[0].width, 720);
  EXPECT_EQ(first.modes[0].height, 576);
  EXPECT_EQ(first.modes[1].height, 480);
  // Refresh rates are 16.16 fixed point: 25 frames a second is 25 * 65536 = 1638400.
  EXPECT_EQ(first.modes[0].refreshRate, 25 << 16);
  EXPECT_EQ(first.modes[1].pixelType, QTMakeFourCC("dvc "));
  EXPECT_STREQ(first.modes[0].name, "DV PAL 720 x 576, 25 fps");
}

TEST(CVideoOutput, DisplayModeRecordsTakeWhatTheirAtomsHold) {
  QTAtomContainer modes = nullptr;
  QTNewAtomContainer(&modes);
  QTAtom other = 0;
  // An atom of another type placed ahead of the modes must not use up a record: records[0] below
  // still describes the first qdmi atom.
  QTInsertChild(modes, kParentAtomIsContainer, QTMakeFourCC("xxxx"), 1, 0, 0, nullptr, &other);
  QTAtom first = 0;
  QTInsertChild(modes, kParentAtomIsContainer, QTMakeFourCC("qdmi"), 1, 0, 0, nullptr, &first);
  uint8_t dimensions[8];
  // The dimn atom holds two big-endian 32-bit numbers, width and then height.
  StoreBE32(dimensions, 640);
  StoreBE32(dimensions + 4, 480);
  QTInsertChild(modes, first, QTMakeFourCC("dimn"), 1, 0, 8, dimensions, nullptr);
  // Longer than the record's name field. Of the 60 letters, 51 are kept and followed by a
  // terminator.
  const std::string longName(60, 'n');
  QTInsertChild(modes, first, QTMakeFourCC("name"), 1, 0, int32_t(longName.size()), longName.data(), nullptr);
  uint8_t depth[4];
  StoreBE32(depth, 32);
  // Only the child with ID 1 counts.
  QTInsertChild(modes, first, QTMakeFourCC("pixl"), 2, 0, 4, depth, nullptr);
  QTAtom second = 0;
  QTInsertChild(modes, kParentAtomIsContainer, QTMakeFourCC("qdmi"), 2, 0, 0, nullptr, &second);
  QTInsertChild(modes, second, QTMakeFourCC("pixl"), 1, 0, 4, depth, nullptr);

  // Three records are asked for but only two qdmi atoms exist, so the third comes back zeroed
  // instead of being left out.
  const std::vector<DisplayModeAtomRecord> records = CVideoOutputComponent::GetFirstLevelAtoms(modes, 3);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].width, 640);
  EXPECT_EQ(records[0].height, 480);
  EXPECT_EQ(records[0].pixelType, 0u);
  EXPECT_EQ(records[0].refreshRate, 0);
  EXPECT_EQ(std::string(records[0].name), std::string(51, 'n'));
  EXPECT_EQ(records[1].pixelType, 32u);
  EXPECT_EQ(records[1].width, 0);
  EXPECT_EQ(records[2].pixelType, 0u);
  QTDisposeAtomContainer(modes);
}

// The flag goes to the CVideoOutput constructor; the other values are the picture size and frame
// rate expected in the resulting file.
struct ModeCase {
  bool firstModeFlag;
  int width, height, rateNum, rateDen;
};

class CVideoOutputModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(CVideoOutputModeTest, MoviePlaysOutAsDVOfTheChosenMode) {
  const ModeCase& m = GetParam();
  TestFolder folder;
  const FileOutputs outputs(folder.Path(), 1);
  const std::string moviePath = folder.Path() + "/movie.mov";
  ASSERT_TRUE(WriteColourMovie(moviePath, 50, 64, 48, 25, 1));
  std::unique_ptr<QTMovie> movie;
  ASSERT_EQ(QTMediaFile::LoadMovie(moviePath, movie), kQTNoErr);

  // The order the export to a camera uses.
  CVideoOutput output(kClientName, m.firstModeFlag, nullptr);
  ASSERT_EQ(output.GetError(), 0);
  ASSERT_EQ(output.GetComponentWrapper()->DoSettingsDialog(), 0);
  ASSERT_EQ(output.Open(), 0);
  QTVideoOutputInstance* instance = output.GetComponentWrapper()->GetInstance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetClientName(), "SimpleVideoOut");
  // The movie can be set after Open but has to be there before Begin, which otherwise answers -50.
  output.fMovie = movie.get();
  ASSERT_EQ(output.Begin(1, 1, 0, 0), 0);
  EXPECT_TRUE(output.IsRunning());
  EXPECT_TRUE(instance->GetClock()->DrivesMovie());
  // Playing runs on its own clock, so the test waits until some frames have been sent; closing at
  // once could leave too little to probe.
  ASSERT_TRUE(WaitForFrames(output, 3));
  // Accepted only between Begin and the end of the run; at other times the same call answers
  // -2090.
  EXPECT_EQ(output.SetEchoPort(nullptr), 0);
  // Closing without a prior End also stops the run. It comes before Probe so that the file is no
  // longer being written when it is read.
  output.Close();
  EXPECT_FALSE(output.IsRunning());
  EXPECT_EQ(output.GetError(), 0);

  const StreamFacts facts = Probe(folder.Path() + "/out0.dv");
  EXPECT_EQ(facts.format, "dv");
  EXPECT_EQ(facts.codec, "dvvideo");
  EXPECT_EQ(facts.width, m.width);
  EXPECT_EQ(facts.height, m.height);
  // Compares the two rates as fractions by cross-multiplying, so an unreduced 60000/2002 would
  // still equal 30000/1001.
  EXPECT_EQ(facts.rateNum * m.rateDen, m.rateNum * facts.rateDen);
  EXPECT_EQ(facts.soundRate, 48000);
}

// True selects PAL, 576 lines at 25 frames a second; false selects NTSC, 480 lines at 30000/1001,
// about 29.97.
INSTANTIATE_TEST_SUITE_P(Modes, CVideoOutputModeTest,
                         testing::Values(ModeCase{true, 720, 576, 25, 1}, ModeCase{false, 720, 480, 30000, 1001}));

TEST(CVideoOutput, CallsOutOfOrderGiveTheirErrors) {
  TestFolder folder;
  const FileOutputs outputs(folder.Path(), 1);
  QTMovie movie(600);
  CVideoOutput output(kClientName, true, nullptr);
  ASSERT_EQ(output.GetError(), 0);
  // Both the movie and the open instance are missing here. The movie is checked first, so -50 is
  // the answer.
  EXPECT_EQ(output.Begin(1, 1, 0, 0), -50);
  output.fMovie = &movie;
  // With a movie but no Open, the 16-bit result is 0x8001, or -32767 as a signed number, while
  // GetError holds the full status.
  EXPECT_EQ(output.Begin(1, 1, 0, 0), int16_t(0x8001));
  EXPECT_EQ(output.GetError(), vout::kVideoOutputNoInstanceErr);
  // Not running: answered, not stored.
  EXPECT_EQ(output.SetEchoPort(nullptr), -2090);
  EXPECT_EQ(output.SetSoundDevice(1), -2090);
  EXPECT_EQ(output.GetError(), vout::kVideoOutputNoInstanceErr);

  ASSERT_EQ(output.Open(), 0);
  ASSERT_EQ(output.Begin(0, 0, 0, 1), 0);
  // A second Open or Begin during a run is refused and leaves the run going.
  EXPECT_EQ(output.Open(), -2090);
  EXPECT_EQ(output.Begin(0, 0, 0, 0), -2090);
  EXPECT_TRUE(output.IsRunning());
  output.End();
  EXPECT_FALSE(output.IsRunning());
  EXPECT_EQ(output.SetEchoPort(nullptr), -2090);
}

TEST(CVideoOutput, OnlyTheFirstFiveSoundTracksGoToTheDevice) {
  TestFolder folder;
  const FileOutputs outputs(folder.Path(), 1);
  QTMovie movie(600);
  for (int i = 0; i < 7; ++i)
    AddSoundTrack(movie, 48000);
  // Here the movie is given to the constructor, which replaces setting fMovie later.
  CVideoOutput output(kClientName, true, &movie);
  ASSERT_EQ(output.Open(), 0);
  ASSERT_EQ(output.Begin(1, 0, 0, 0), 0);
  EXPECT_EQ(output.GetSoundMediaCount(), 5);
  QTVideoOutputInstance* instance = output.GetComponentWrapper()->GetInstance();
  EXPECT_EQ(instance->GetIndSoundOutput(1)->GetRoutedTrackCount(), 5u);
  // Device 0 takes the tracks off the output again; the sound media stay counted until End clears
  // them.
  EXPECT_EQ(output.SetSoundDevice(0), 0);
  EXPECT_EQ(instance->GetIndSoundOutput(1)->GetRoutedTrackCount(), 0u);
  output.End();
  EXPECT_EQ(output.GetSoundMediaCount(), 0);
}

TEST(CVideoOutput, SoundRateIsTheWantedOneOrTheLastTheDeviceLists) {
  // The wanted rate and the device's rate are 16.16 fixed point, and a wanted rate of 0 means the
  // highest rate among the tracks. A rate missing from the mode's list falls back to the last one
  // listed, 48000 in these cases. Shifting 48000 by 16 gives 3145728000, which fits only in an
  // unsigned 32-bit number.
  struct Case {
    const char* what;
    bool pal;
    std::vector<uint32_t> trackRates;
    vout::AudioRate wanted;
    uint32_t chosen;
  } cases[] = {
      {"highest track rate, listed", true, {32000, 44100}, 0, 44100},
      {"wanted rate, listed", true, {48000}, 32000u << 16, 32000},
      {"wanted rate missing", true, {}, 22050u << 16, 48000},
      {"highest track rate missing in NTSC", false, {44100}, 0, 48000},
      {"no sound at all", true, {}, 0, 48000},
  };
  for (const Case& c : cases) {
    // Folder, registration and movie are made anew for each case, so no rate or routing carries
    // over from the one before.
    TestFolder folder;
    const FileOutputs outputs(folder.Path(), 1);
    QTMovie movie(600);
    for (const uint32_t rate : c.trackRates)
      AddSoundTrack(movie, rate);
    CVideoOutput output(kClientName, c.pal, &movie);
    ASSERT_EQ(output.GetComponentWrapper()->DoSettingsDialog(), 0) << c.what;
    ASSERT_EQ(output.Open(), 0) << c.what;
    ASSERT_EQ(output.Begin(1, 1, c.wanted, 0), 0) << c.what;
    EXPECT_EQ(output.GetComponentWrapper()->GetInstance()->GetIndSoundOutput(1)->GetRate(), c.chosen << 16)
        << c.what;
    output.Close();
  }
}
