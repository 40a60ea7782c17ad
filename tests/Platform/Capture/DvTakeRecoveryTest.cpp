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
  // `path` is then closed. `soundCounts` receives the sample frames of each frame's sound;
  // with a `gain`, the sound is made that much louder and clipped to full scale, as a loud
  // capture is (its clipped peaks are exactly -1 and 1).
  void Record(const std::string& path, bool pal, int frames, int fixtureRate, int takeRate, std::string* killed,
              std::vector<int>* soundCounts = nullptr, float gain = 1.0f)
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
      for (float& sample : sound.samples)
        sample = std::clamp(sample * gain, -1.0f, 1.0f);
      if (soundCounts)
        soundCounts->push_back(sound.frames);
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
    float gain;
  };
  for (const Case& c : {Case{true, 48000, 48000, 1.0f}, Case{false, 48000, 48000, 1.0f},
                        Case{true, 48000, 44100, 1.0f}, Case{false, 48000, 48000, 4.0f}}) {
    const std::string name =
        std::string(c.pal ? "pal-" : "ntsc-") + std::to_string(c.takeRate) + (c.gain > 1.0f ? "-clipped" : "");
    SCOPED_TRACE(name);
    const std::string closed = fFolder.File(name + "-closed.mov");
    std::string killed;
    Record(closed, c.pal, 40, c.fixtureRate, c.takeRate, &killed, nullptr, c.gain);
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
    EXPECT_TRUE(got.sound == want.sound) << "the rebuilt take's sound is not the closed take's";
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

// The sound the rebuild gives the frames kept of a damaged take, sample for sample: a frame
// whose next frame is whole has its own sound (the next frame shows where it ends). Where the
// next frame lost its start (its first sequence is damaged) the end is not known: the frame
// has as much of its own sound as every sound delimited before it had (the shortest), then
// silence up to their mean length, rounded; before any sound was delimited, silence for the
// frame's duration. The last frame has its own sound, at most that mean length.
// `sound` is the closed take's, `counts` the sample frames of each of its frames.
std::vector<float> RebuiltSound(const std::vector<float>& sound, const std::vector<int>& counts,
                                const std::vector<int>& damaged, bool pal)
{
  const auto isDamaged = [&damaged](int k) { return std::find(damaged.begin(), damaged.end(), k) != damaged.end(); };
  std::vector<size_t> starts{0};
  for (const int count : counts)
    starts.push_back(starts.back() + size_t(count) * 2);
  std::vector<float> rebuilt;
  int64_t delimited = 0, total = 0, shortest = 0, written = 0;
  const int last = int(counts.size()) - 1;
  for (int k = 0; k <= last; ++k) {
    if (isDamaged(k))
      continue;
    const auto own = [&](int64_t frames) {
      rebuilt.insert(rebuilt.end(), sound.begin() + ptrdiff_t(starts[size_t(k)]),
                     sound.begin() + ptrdiff_t(starts[size_t(k)] + size_t(frames) * 2));
    };
    const int64_t mean = delimited > 0 ? std::llround(double(total) / double(delimited)) : 0;
    if (k == last) {
      own(std::min<int64_t>(counts[size_t(k)], mean));
    } else if (!isDamaged(k + 1)) {
      own(counts[size_t(k)]);
      total += counts[size_t(k)];
      shortest = delimited > 0 ? std::min<int64_t>(shortest, counts[size_t(k)]) : counts[size_t(k)];
      ++delimited;
    } else if (delimited > 0) {
      own(std::min<int64_t>(counts[size_t(k)], shortest));
      rebuilt.resize(rebuilt.size() + size_t(mean - std::min<int64_t>(counts[size_t(k)], shortest)) * 2, 0.0f);
    } else {
      const int64_t num = pal ? 25 : 30000, den = pal ? 1 : 1001;
      rebuilt.resize(rebuilt.size() + size_t((written + 1) * 48000 * den / num - written * 48000 * den / num) * 2,
                     0.0f);
    }
    ++written;
  }
  return rebuilt;
}

// Damaged frames whose start is gone hide where the sound before them ends: that sound is
// never read from the damaged picture, nor is a sample of it lost. The frame after the first
// whole one, every other frame, or a few apart, the damage at the frame's start or just
// after its header block: the rebuilt sound is exactly what RebuiltSound tells, so every
// kept frame's sound lies under its picture (NTSC's frames of 1601 and 1602 samples too).
TEST_F(DvTakeRecoveryTest, ASoundCutByADamagedFrameStartStaysInStepAndIsNeverPicture)
{
  struct Case {
    bool pal;
    std::vector<int> damaged;
    size_t damagedAt;
  };
  std::vector<int> everyOther;
  for (int k = 1; k < 24; k += 2)
    everyOther.push_back(k);
  // NTSC's frames hold 1600 or 1602 sample frames (1600, then four of 1602): the sounds before
  // frame 5 last 1601.5 on average, those before frame 12 about 1601.56.
  for (const Case& c : {Case{true, {1}, 0}, Case{false, {1}, 0}, Case{true, everyOther, 0}, Case{false, everyOther, 0},
                        Case{true, {1, 2, 10, 17}, 0}, Case{false, {3, 10}, 0}, Case{false, {5, 12}, 0},
                        Case{false, {5, 12}, 80}, Case{false, everyOther, 80}, Case{true, {1, 2, 10, 17}, 80}}) {
    const std::string name = std::string(c.pal ? "pal" : "ntsc") + "-" + std::to_string(c.damaged.size()) + "-" +
                             std::to_string(c.damaged.back()) + "-at-" + std::to_string(c.damagedAt);
    SCOPED_TRACE(name);
    std::string killed;
    std::vector<int> counts;
    Record(fFolder.File(name + "-closed.mov"), c.pal, 24, 48000, 48000, &killed, &counts);
    const PlayedTake closed = Play(fFolder.File(name + "-closed.mov"));
    ASSERT_EQ(closed.frames.size(), 24u);
    std::string damaged = killed;
    for (const int k : c.damaged) {
      const size_t at = killed.find(closed.frames[size_t(k)]);
      ASSERT_NE(at, std::string::npos);
      damaged.replace(at + c.damagedAt, 4096, std::string(4096, '\0'));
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
    const std::vector<float> want = RebuiltSound(SamplesOf(closed.sound), counts, c.damaged, c.pal);
    ASSERT_EQ(samples.size() / 2, want.size() / 2) << "sample frames";
    size_t first = 0;
    while (first < want.size() && samples[first] == want[first])
      ++first;
    EXPECT_EQ(first, want.size()) << "the sound differs from sample frame " << first / 2 << " on: "
                                  << samples[first] << " where " << want[first] << " belongs";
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
