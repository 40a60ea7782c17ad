// A take whose writer was killed before it wrote the movie's index, read back frame by frame
// and written anew: the same DV frames and the same sound, playable.
#include "Platform/Capture/DvTakeRecovery.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "DvFixture.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "support/TestFolder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::string FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a player reads from a movie: the bytes of each video packet, and all the sound's bytes
// in a row. `opened` is false when the movie does not open.
struct PlayedTake {
  bool opened = false;
  std::vector<std::string> frames;
  std::string sound;
  int soundRate = 0;
};

PlayedTake Play(const std::string& path)
{
  PlayedTake played;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return played;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return played;
  }
  played.opened = true;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    const AVCodecParameters* par = format->streams[packet->stream_index]->codecpar;
    const std::string bytes(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
      played.frames.push_back(bytes);
    else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      played.sound += bytes;
      played.soundRate = par->sample_rate;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return played;
}

class DvTakeRecoveryTest : public testing::Test {
protected:
  // Writes the frames of a fixture into a take at the sound rate, as the capture does;
  // `killed` receives the file as it stands before Close (what a kill leaves), the take at
  // `path` is then closed.
  void Record(const std::string& path, bool pal, int frames, int fixtureRate, int takeRate, std::string* killed)
  {
    const std::string fixture = fFolder.File(std::string("fixture-") + (pal ? "pal" : "ntsc") + ".dv");
    ASSERT_TRUE(WriteDvFixture(fixture, frames, pal, fixtureRate));
    const std::string raw = FileBytes(fixture);
    const DvSystem system = pal ? DvSystem::kPal : DvSystem::kNtsc;
    const size_t size = DvFrameSize(system);
    ASSERT_EQ(raw.size(), size * size_t(frames));
    DvTakeWriter writer;
    ASSERT_EQ(writer.Open(path, system, takeRate), kQTNoErr);
    DvSound sound;
    for (int k = 0; k < frames; ++k) {
      const auto* frame = reinterpret_cast<const uint8_t*>(raw.data() + size * size_t(k));
      ASSERT_TRUE(DvDecodeSound(frame, size, system, sound));
      ASSERT_TRUE(writer.WriteFrame(frame, size, sound));
    }
    *killed = FileBytes(path);
    ASSERT_EQ(writer.Close(), kQTNoErr);
  }

  TestFolder fFolder{"dv-take-recovery"};
};

} // namespace

// PAL and NTSC, with the take's sound at the DV rate and resampled (a length per frame that
// varies): the rebuilt take plays every frame of the killed one with the same bytes, and the
// sound the closed take would have had.
TEST_F(DvTakeRecoveryTest, AKilledTakeIsRebuiltWithEveryFrameAndItsSound)
{
  struct Case {
    bool pal;
    int fixtureRate;
    int takeRate;
  };
  for (const Case& c : {Case{true, 48000, 48000}, Case{false, 48000, 48000}, Case{true, 48000, 44100}}) {
    const std::string name = std::string(c.pal ? "pal-" : "ntsc-") + std::to_string(c.takeRate);
    SCOPED_TRACE(name);
    const std::string closed = fFolder.File(name + "-closed.mov");
    std::string killed;
    Record(closed, c.pal, 40, c.fixtureRate, c.takeRate, &killed);
    const std::string cut = fFolder.File(name + "-killed.mov");
    WriteBytes(cut, killed);
    EXPECT_EQ(DvTakeIndexStateOf(closed), DvTakeIndexState::kIndexed);
    ASSERT_EQ(DvTakeIndexStateOf(cut), DvTakeIndexState::kMissingIndex);
    EXPECT_FALSE(Play(cut).opened);

    const std::string rebuilt = fFolder.File(name + "-rebuilt.mov");
    const DvTakeRebuild made = DvRebuildTake(cut, rebuilt, 0);
    ASSERT_EQ(made.status, kQTNoErr);
    EXPECT_EQ(made.frames, 40);
    EXPECT_EQ(made.system, c.pal ? DvSystem::kPal : DvSystem::kNtsc);
    EXPECT_EQ(made.soundRate, c.takeRate);
    EXPECT_EQ(DvTakeIndexStateOf(rebuilt), DvTakeIndexState::kIndexed);
    const PlayedTake want = Play(closed), got = Play(rebuilt);
    ASSERT_TRUE(got.opened);
    ASSERT_EQ(got.frames.size(), 40u);
    EXPECT_TRUE(got.frames == want.frames);
    EXPECT_EQ(got.soundRate, c.takeRate);
    EXPECT_EQ(got.sound.size(), want.sound.size());
    EXPECT_TRUE(got.sound == want.sound);
    // The killed file is left as it was; only the caller removes it.
    EXPECT_EQ(FileBytes(cut), killed);
    // Nothing of the rebuild is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
      EXPECT_EQ(entry.path().filename().string().find("rebuilding"), std::string::npos) << entry.path();
  }
}

// A kill in the middle of a frame's picture or of its sound loses that frame only; a name that
// is taken is never written over; what is no cut-short take is refused.
TEST_F(DvTakeRecoveryTest, AFrameCutShortIsLeftOutAndNothingIsReplaced)
{
  std::string killed;
  Record(fFolder.File("closed.mov"), true, 12, 48000, 48000, &killed);
  const size_t soundBytes = 1920 * 8;
  for (const size_t cutBy : {size_t(100), soundBytes + 5000}) {
    SCOPED_TRACE(cutBy);
    const std::string cut = fFolder.File("cut-" + std::to_string(cutBy) + ".mov");
    WriteBytes(cut, killed.substr(0, killed.size() - cutBy));
    const std::string rebuilt = fFolder.File("rebuilt-" + std::to_string(cutBy) + ".mov");
    const DvTakeRebuild made = DvRebuildTake(cut, rebuilt, 48000);
    ASSERT_EQ(made.status, kQTNoErr);
    EXPECT_EQ(made.frames, 11);
    EXPECT_EQ(Play(rebuilt).frames.size(), 11u);
  }

  const std::string cut = fFolder.File("cut.mov");
  WriteBytes(cut, killed);
  const std::string taken = fFolder.File("taken.mov");
  WriteBytes(taken, "somebody's");
  EXPECT_NE(DvRebuildTake(cut, taken, 48000).status, kQTNoErr);
  EXPECT_EQ(FileBytes(taken), "somebody's");
  EXPECT_NE(DvRebuildTake(fFolder.File("closed.mov"), fFolder.File("again.mov"), 48000).status, kQTNoErr);
  WriteBytes(fFolder.File("text.mov"), "not a movie at all");
  EXPECT_EQ(DvTakeIndexStateOf(fFolder.File("text.mov")), DvTakeIndexState::kNotATake);
  EXPECT_NE(DvRebuildTake(fFolder.File("text.mov"), fFolder.File("text-rebuilt.mov"), 48000).status, kQTNoErr);
  for (const char* name : {"again.mov", "text-rebuilt.mov"})
    EXPECT_FALSE(std::filesystem::exists(fFolder.File(name))) << name;
}
