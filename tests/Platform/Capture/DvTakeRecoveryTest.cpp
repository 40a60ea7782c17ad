// A take whose writer was killed before it wrote the movie's index, read back frame by frame
// and written anew: the same DV frames and the same sound, playable.
#include "Platform/Capture/DvTakeRecovery.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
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

// A kill in the middle of a frame's picture loses that frame only (in its sound, the frame is
// kept: below); a name that is taken is never written over; what is no cut-short take is
// refused.
TEST_F(DvTakeRecoveryTest, AFrameCutShortIsLeftOutAndNothingIsReplaced)
{
  std::string killed;
  Record(fFolder.File("closed.mov"), true, 12, 48000, 48000, &killed);
  const size_t soundBytes = 1920 * 8;
  for (const size_t cutBy : {soundBytes + 5000, soundBytes + 144000 - 600}) {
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

// A kill while the last frame's sound was being written leaves that frame whole: it is kept,
// with the whole sample frames of its sound, wherever in the sound the cut falls.
TEST_F(DvTakeRecoveryTest, TheLastWholeFrameIsKeptWhenItsSoundIsCutShort)
{
  std::string killed;
  Record(fFolder.File("closed.mov"), true, 12, 48000, 48000, &killed);
  const PlayedTake closed = Play(fFolder.File("closed.mov"));
  ASSERT_EQ(closed.frames.size(), 12u);
  const size_t soundBytes = 1920 * 8;
  for (const size_t cutBy : {size_t(1), size_t(4), size_t(100), size_t(8 * 700 + 3), soundBytes / 2, soundBytes - 8}) {
    SCOPED_TRACE(cutBy);
    const std::string cut = fFolder.File("cut-" + std::to_string(cutBy) + ".mov");
    WriteBytes(cut, killed.substr(0, killed.size() - cutBy));
    const std::string rebuilt = fFolder.File("rebuilt-" + std::to_string(cutBy) + ".mov");
    const DvTakeRebuild made = DvRebuildTake(cut, rebuilt, 48000);
    ASSERT_EQ(made.status, kQTNoErr);
    EXPECT_EQ(made.frames, 12);
    EXPECT_EQ(made.framesLeftOut, 0);
    const PlayedTake got = Play(rebuilt);
    ASSERT_EQ(got.frames.size(), 12u);
    EXPECT_TRUE(got.frames == closed.frames);
    // The sound the killed file holds, to its last whole sample frame.
    const size_t lost = (cutBy + 7) / 8 * 8;
    EXPECT_EQ(got.sound.size(), closed.sound.size() - lost);
    EXPECT_TRUE(got.sound == closed.sound.substr(0, got.sound.size()));
  }
}

// A stretch of zeros inside one frame (a bad block of the disk) costs that frame only: the
// search goes on past it, every whole frame on either side is kept with its sound, and the
// rebuild says how many frames it left out. So also where the zeros take the frame's start.
TEST_F(DvTakeRecoveryTest, ADamagedFrameIsLeftOutAndTheFramesAfterItAreKept)
{
  for (const bool pal : {true, false}) {
    std::string killed;
    const std::string name = pal ? "pal" : "ntsc";
    Record(fFolder.File(name + "-closed.mov"), pal, 24, 48000, 48000, &killed);
    const PlayedTake closed = Play(fFolder.File(name + "-closed.mov"));
    ASSERT_EQ(closed.frames.size(), 24u);
    const size_t frame10 = killed.find(closed.frames[10]);
    ASSERT_NE(frame10, std::string::npos);
    for (const size_t within : {size_t(0), size_t(40000)}) {
      SCOPED_TRACE(name + " " + std::to_string(within));
      std::string damaged = killed;
      damaged.replace(frame10 + within, 4096, std::string(4096, '\0'));
      const std::string cut = fFolder.File(name + "-damaged-" + std::to_string(within) + ".mov");
      WriteBytes(cut, damaged);
      const std::string rebuilt = fFolder.File(name + "-rebuilt-" + std::to_string(within) + ".mov");
      const DvTakeRebuild made = DvRebuildTake(cut, rebuilt, 48000);
      ASSERT_EQ(made.status, kQTNoErr);
      EXPECT_EQ(made.frames, 23);
      EXPECT_EQ(made.framesLeftOut, 1);
      const PlayedTake got = Play(rebuilt);
      ASSERT_EQ(got.frames.size(), 23u);
      std::vector<std::string> want = closed.frames;
      want.erase(want.begin() + 10);
      EXPECT_TRUE(got.frames == want);
      EXPECT_EQ(FileBytes(cut), damaged);
    }
  }
}

// The samples of a take's sound as stored (32-bit float, big-endian).
std::vector<float> SamplesOf(const std::string& sound)
{
  std::vector<float> samples(sound.size() / 4);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(sound.data() + 4 * i);
    samples[i] = std::bit_cast<float>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
  }
  return samples;
}

// Damaged frames whose start is gone hide where the sound before them ends: that sound is
// never read from the damaged picture. The frame after the first whole one, every other
// frame, or a few apart: the rebuilt sound is as long as its pictures last, holds only
// samples a sound holds, and each kept frame's sound lies under its picture (silence where
// it was lost).
TEST_F(DvTakeRecoveryTest, ASoundCutByADamagedFrameStartStaysInStepAndIsNeverPicture)
{
  struct Case {
    bool pal;
    std::vector<int> damaged;
  };
  std::vector<int> everyOther;
  for (int k = 1; k < 24; k += 2)
    everyOther.push_back(k);
  for (const Case& c : {Case{true, {1}}, Case{false, {1}}, Case{true, everyOther}, Case{false, everyOther},
                        Case{true, {1, 2, 10, 17}}, Case{false, {3, 10}}}) {
    const std::string name = std::string(c.pal ? "pal" : "ntsc") + "-" + std::to_string(c.damaged.size()) + "-" +
                             std::to_string(c.damaged.back());
    SCOPED_TRACE(name);
    std::string killed;
    Record(fFolder.File(name + "-closed.mov"), c.pal, 24, 48000, 48000, &killed);
    const PlayedTake closed = Play(fFolder.File(name + "-closed.mov"));
    ASSERT_EQ(closed.frames.size(), 24u);
    std::string damaged = killed;
    for (const int k : c.damaged) {
      const size_t at = killed.find(closed.frames[size_t(k)]);
      ASSERT_NE(at, std::string::npos);
      damaged.replace(at, 4096, std::string(4096, '\0'));
    }
    const std::string cut = fFolder.File(name + "-damaged.mov");
    WriteBytes(cut, damaged);
    const std::string rebuilt = fFolder.File(name + "-rebuilt.mov");
    const DvTakeRebuild made = DvRebuildTake(cut, rebuilt, 48000);
    ASSERT_EQ(made.status, kQTNoErr);
    const int64_t kept = 24 - int64_t(c.damaged.size());
    EXPECT_EQ(made.frames, kept);
    EXPECT_EQ(made.framesLeftOut, int64_t(c.damaged.size()));
    EXPECT_EQ(made.soundRate, 48000);
    const PlayedTake got = Play(rebuilt);
    ASSERT_EQ(got.frames.size(), size_t(kept));
    const std::vector<float> samples = SamplesOf(got.sound);
    const double pictureSeconds = double(kept) * (c.pal ? 1.0 / 25.0 : 1001.0 / 30000.0);
    EXPECT_NEAR(double(samples.size() / 2), pictureSeconds * 48000.0, 4.0)
        << "the sound lasts " << double(samples.size() / 2) / 48000.0 << " s for " << pictureSeconds
        << " s of pictures";
    size_t bad = 0;
    for (const float value : samples)
      bad += !std::isfinite(value) || std::abs(value) > 1.0f;
    EXPECT_EQ(bad, 0u) << "samples that are not a number or beyond full scale";
    if (!c.pal)
      continue;
    // Frame by frame (1920 sample frames each): the closed take's sound of a kept frame that is
    // followed by a whole one, silence or that sound where it was lost.
    const size_t perFrame = 1920 * 2;
    const std::vector<float> want = SamplesOf(closed.sound);
    ASSERT_EQ(want.size(), 24 * perFrame);
    size_t written = 0;
    for (int k = 0; k < 24; ++k) {
      if (std::find(c.damaged.begin(), c.damaged.end(), k) != c.damaged.end())
        continue;
      SCOPED_TRACE("frame " + std::to_string(k));
      ASSERT_LE((written + 1) * perFrame, samples.size());
      const std::vector<float> mine(samples.begin() + ptrdiff_t(written * perFrame),
                                    samples.begin() + ptrdiff_t((written + 1) * perFrame));
      const std::vector<float> original(want.begin() + ptrdiff_t(size_t(k) * perFrame),
                                        want.begin() + ptrdiff_t(size_t(k + 1) * perFrame));
      const bool silent = std::all_of(mine.begin(), mine.end(), [](float v) { return v == 0.0f; });
      EXPECT_TRUE(silent || mine == original) << "the sound under this picture is another's";
      const bool nextIsWhole = k == 23 || std::find(c.damaged.begin(), c.damaged.end(), k + 1) == c.damaged.end();
      if (nextIsWhole)
        EXPECT_TRUE(mine == original) << "a frame's delimited sound was not kept";
      ++written;
    }
  }
}

// Sizes in the atom headers that no file holds (a 64-bit size near the largest number, a
// data atom larger than the file) are read as a take cut short, never walked past.
TEST_F(DvTakeRecoveryTest, AnAtomSizeBeyondTheFileIsACutNotAnOverflow)
{
  std::string killed;
  Record(fFolder.File("closed.mov"), true, 6, 48000, 48000, &killed);
  const size_t data = killed.find("mdat");
  ASSERT_NE(data, std::string::npos);
  ASSERT_GE(data, 4u);
  for (const uint64_t size : {uint64_t(INT64_MAX), uint64_t(INT64_MAX) - 7, ~uint64_t(0), uint64_t(1) << 62}) {
    SCOPED_TRACE(size);
    // The data atom with a 64-bit size, in the room the "wide" atom in front of it keeps.
    std::string take = killed;
    std::string header("\0\0\0\1mdat", 8);
    for (int shift = 56; shift >= 0; shift -= 8)
      header += char((size >> shift) & 0xFF);
    const bool wide = data >= 12 && killed.compare(data - 12, 4, std::string("\0\0\0\x08", 4)) == 0 &&
                      killed.compare(data - 8, 4, "wide") == 0;
    ASSERT_TRUE(wide) << "the take's data atom has no room for a 64-bit size";
    take.replace(data - 12, 16, header);
    const std::string path = fFolder.File("huge-" + std::to_string(size) + ".mov");
    WriteBytes(path, take);
    ASSERT_EQ(DvTakeIndexStateOf(path), DvTakeIndexState::kMissingIndex);
    const std::string rebuilt = fFolder.File("huge-rebuilt-" + std::to_string(size) + ".mov");
    const DvTakeRebuild made = DvRebuildTake(path, rebuilt, 48000);
    ASSERT_EQ(made.status, kQTNoErr);
    EXPECT_EQ(made.frames, 6);
  }
  // Atoms that follow one another to beyond the file, one with a size near the largest.
  std::string atoms("\0\0\0\x10" "ftypqt  \0\0\0\0", 16);
  atoms += std::string("\0\0\0\1free\x7f\xff\xff\xff\xff\xff\xff\xf0", 16);
  WriteBytes(fFolder.File("free.mov"), atoms + std::string(64, 'x'));
  EXPECT_EQ(DvTakeIndexStateOf(fFolder.File("free.mov")), DvTakeIndexState::kNotATake);
}
