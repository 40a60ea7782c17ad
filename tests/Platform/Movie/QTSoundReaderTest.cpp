#include "MovieTestSupport.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieSound.h"
#include "Platform/Movie/QTSoundReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

namespace {

constexpr int kRate = 44100;
constexpr int kReaderFrames = 8820;

float Ramp(int i)
{
  return float(i % 1000) / 1000.0f - 0.5f;
}

// Frame i of a stereo test signal, left and right.
struct StereoFrame {
  float left;
  float right;
};

// An AIFF-C float file of kReaderFrames frames of `signal`, written by the exporter.
std::string WriteStereoFile(const TestFolder& folder, const std::string& name, StereoFrame (*signal)(int))
{
  QTMovie movie(600);
  QTTrack* track = movie.NewTrack(0, 0, 1.0);
  QTMedia* media = track->NewMedia(kQTSoundMediaType, kRate);
  QTSampleDescription desc{QTMakeFourCC("fl32"), media->AddDataRef("")};
  desc.channels = 2;
  desc.sampleRate = kRate;
  std::vector<uint8_t> data;
  for (int i = 0; i < kReaderFrames; ++i) {
    const StereoFrame frame = signal(i);
    for (float v : {frame.left, frame.right}) {
      uint32_t bits = 0;
      std::memcpy(&bits, &v, 4);
      for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back(uint8_t(bits >> shift));
    }
  }
  media->AddMediaSample(std::move(data), 1, media->AddSampleDescription(desc), kReaderFrames);
  track->InsertMedia(0, 0, kReaderFrames);
  const std::string path = folder.File(name);
  EXPECT_EQ(QTMovieExporter::Export(movie, path, 12), kQTNoErr);
  return path;
}

// A ramp (left) and its negation (right).
std::string WriteRampFile(const TestFolder& folder)
{
  return WriteStereoFile(folder, "ramp.aif", [](int i) { return StereoFrame{Ramp(i), -Ramp(i)}; });
}

// Two tones that share no harmonic: 441 Hz at 0.5 on the left, 1102.5 Hz at 0.25 on the right.
constexpr double kLeftTone = 441.0;
constexpr double kLeftLevel = 0.5;
constexpr double kRightTone = 1102.5;
constexpr double kRightLevel = 0.25;

std::string WriteTwoToneFile(const TestFolder& folder)
{
  return WriteStereoFile(folder, "tones.aif", [](int i) {
    const double t = double(i) / kRate;
    return StereoFrame{float(kLeftLevel * std::sin(2 * std::numbers::pi * kLeftTone * t)),
                       float(kRightLevel * std::sin(2 * std::numbers::pi * kRightTone * t))};
  });
}

// The level of the tone of `frequency` in samples at `rate`, whatever its phase: the length of
// its projection on a sine and a cosine over a whole number of its periods.
double ToneLevel(const std::vector<float>& samples, size_t first, size_t count, double frequency, int rate)
{
  double onSine = 0;
  double onCosine = 0;
  for (size_t i = first; i < first + count; ++i) {
    const double phase = 2 * std::numbers::pi * frequency * double(i) / rate;
    onSine += samples[i] * std::sin(phase);
    onCosine += samples[i] * std::cos(phase);
  }
  return 2 * std::hypot(onSine, onCosine) / double(count);
}

TEST(QTSoundReaderTest, ReadsFramesAtTheFileRateExactlyAndSeeks)
{
  TestFolder folder;
  const std::string path = WriteRampFile(folder);
  std::unique_ptr<QTSoundReader> reader;
  ASSERT_EQ(QTSoundReader::Open(path, 1, kRate, 2, reader), kQTNoErr);
  EXPECT_EQ(reader->DurationFrames(), kReaderFrames);
  std::vector<float> frames(2 * kReaderFrames + 20);
  ASSERT_EQ(reader->Read(frames.data(), kReaderFrames + 10), kReaderFrames);
  for (int i : {0, 1, 999, 1000, 4321, kReaderFrames - 1}) {
    EXPECT_EQ(frames[2 * size_t(i)], Ramp(i)) << i;
    EXPECT_EQ(frames[2 * size_t(i) + 1], -Ramp(i)) << i;
  }
  EXPECT_EQ(reader->Read(frames.data(), 10), 0);
  ASSERT_EQ(reader->Seek(5000), kQTNoErr);
  ASSERT_EQ(reader->Read(frames.data(), 2), 2);
  EXPECT_EQ(frames[0], Ramp(5000));
  EXPECT_EQ(frames[2], Ramp(5001));
}

TEST(QTSoundReaderTest, ResamplesAndMixesDownOnRequest)
{
  TestFolder folder;
  const std::string path = WriteTwoToneFile(folder);
  std::unique_ptr<QTSoundReader> reader;
  ASSERT_EQ(QTSoundReader::Open(path, 1, 22050, 1, reader), kQTNoErr);
  std::vector<float> frames(kReaderFrames);
  const int64_t read = reader->Read(frames.data(), kReaderFrames);
  EXPECT_NEAR(double(read), kReaderFrames / 2.0, 64.0);
  // Away from the ends, over 3800 frames: a whole number of periods of both tones at 22050/s.
  constexpr size_t kFirst = 300;
  constexpr size_t kCount = 3800;
  ASSERT_GE(read, int64_t(kFirst + kCount));
  // Both channels reach the mono mix at the same gain, each at -3 dB.
  const double left = ToneLevel(frames, kFirst, kCount, kLeftTone, 22050);
  const double right = ToneLevel(frames, kFirst, kCount, kRightTone, 22050);
  EXPECT_NEAR(left, kLeftLevel / std::numbers::sqrt2, 0.005);
  EXPECT_NEAR(right, kRightLevel / std::numbers::sqrt2, 0.005);
  // And nothing else: the two tones carry all the energy of the mix.
  double energy = 0;
  for (size_t i = kFirst; i < kFirst + kCount; ++i)
    energy += double(frames[i]) * frames[i];
  EXPECT_NEAR(energy / kCount, (left * left + right * right) / 2, 1e-4);

  EXPECT_EQ(QTSoundReader::Open(path, 2, kRate, 2, reader), kQTInvalidTrackErr);
  EXPECT_EQ(QTSoundReader::Open(path, 1, 0, 2, reader), kQTParamErr);
  EXPECT_EQ(QTSoundReader::Open("http://example.com/a.aif", 1, kRate, 2, reader), kQTUnsupportedPathErr);
}

TEST(QTSoundReaderTest, LoadedSoundFileBecomesOneSoundTrack)
{
  TestFolder folder;
  const std::string path = WriteRampFile(folder);
  std::unique_ptr<QTMovie> movie;
  ASSERT_EQ(QTMediaFile::LoadMovie(path, movie), kQTNoErr);
  ASSERT_EQ(movie->GetTrackCount(), 1u);
  const QTTrack* track = movie->GetIndTrack(1);
  EXPECT_EQ(track->GetKind(), QTTrackKind::Sound);
  EXPECT_EQ(track->GetMedia()->GetTimeScale(), kRate);
  EXPECT_EQ(track->GetMedia()->GetDuration(), kReaderFrames);
  EXPECT_EQ(track->GetMedia()->GetSampleDescription(1)->dataFormat, QTMakeFourCC("fl32"));
}

// A sound track whose samples live in `path` (one source run over the whole file).
QTTrack* AddSourceSoundTrack(QTMovie& movie, const std::string& path, double volume)
{
  QTTrack* track = movie.NewTrack(0, 0, volume);
  QTMedia* media = track->NewMedia(kQTSoundMediaType, kRate);
  QTSampleDescription desc{QTMakeFourCC("sowt"), media->AddDataRef(path)};
  desc.channels = 2;
  desc.sampleRate = kRate;
  QTSampleRun run;
  run.count = kReaderFrames;
  run.descIndex = media->AddSampleDescription(desc);
  run.sourceStep = 1;
  run.sourceScale = kRate;
  media->AddSampleRun(run);
  return track;
}

TEST(QTSoundReaderTest, MovieSoundMixesSourceSamplesThroughEditsAndSeeksBack)
{
  TestFolder folder;
  const std::string path = WriteRampFile(folder);
  QTMovie movie(kRate);
  QTTrack* track = AddSourceSoundTrack(movie, path, 0.5);
  ASSERT_EQ(track->InsertMedia(0, 0, 4410), kQTNoErr);
  ASSERT_EQ(track->InsertMedia(4410, 6000, 1000), kQTNoErr);
  // A track whose file is gone adds silence and nothing else.
  ASSERT_EQ(AddSourceSoundTrack(movie, folder.File("gone.aif"), 1.0)->InsertMedia(0, 0, 5410), kQTNoErr);

  QTMovieSound sound(movie, kRate, 2);
  ASSERT_TRUE(sound.HasSound());
  const auto expectFrames = [&sound](int64_t first, int64_t count, int64_t mediaOfFirst) {
    std::vector<float> out(2 * size_t(count));
    sound.Mix(first, count, out.data());
    for (int64_t i = 0; i < count; ++i) {
      const int at = int(mediaOfFirst + i);
      ASSERT_EQ(out[2 * size_t(i)], Ramp(at) * 0.5f) << first + i;
      ASSERT_EQ(out[2 * size_t(i) + 1], -Ramp(at) * 0.5f) << first + i;
    }
  };
  expectFrames(0, 4410, 0);
  expectFrames(4410, 1000, 6000);
  expectFrames(100, 50, 100);
  std::vector<float> past(4, 1.0f);
  sound.Mix(5410, 2, past.data());
  EXPECT_EQ(past, std::vector<float>(4, 0.0f));
}

// Consecutive frames of a source run are mixed as one stretch: the stretch stops where its
// run does (the next run starts elsewhere in the file), and an edit that plays its media at
// half speed still gives each frame its own source frame.
TEST(QTSoundReaderTest, MovieSoundFollowsEachRunAndEachEditRate)
{
  TestFolder folder;
  const std::string path = WriteRampFile(folder);
  QTMovie movie(kRate);
  QTTrack* track = movie.NewTrack(0, 0, 0.5);
  QTMedia* media = track->NewMedia(kQTSoundMediaType, kRate);
  QTSampleDescription desc{QTMakeFourCC("sowt"), media->AddDataRef(path)};
  desc.channels = 2;
  desc.sampleRate = kRate;
  const uint32_t index = media->AddSampleDescription(desc);
  for (const auto& [start, count] : {std::pair{100, 3000}, std::pair{5000, 2000}}) {
    QTSampleRun run;
    run.count = count;
    run.descIndex = index;
    run.sourceStart = start;
    run.sourceStep = 1;
    run.sourceScale = kRate;
    media->AddSampleRun(run);
  }
  ASSERT_EQ(track->InsertMedia(0, 0, 5000), kQTNoErr);
  ASSERT_EQ(track->InsertMedia(5000, 0, 1000), kQTNoErr);
  ASSERT_EQ(track->ScaleSegment(5000, 1000, 2000), kQTNoErr);

  QTMovieSound sound(movie, kRate, 2);
  std::vector<float> out(2 * 7000);
  for (int64_t at = 0; at < 7000; at += 1234)
    sound.Mix(at, std::min<int64_t>(1234, 7000 - at), out.data() + 2 * at);
  for (int f = 0; f < 7000; ++f) {
    const int source = f < 3000 ? 100 + f : f < 5000 ? 5000 + (f - 3000) : 100 + (f - 5000) / 2;
    ASSERT_EQ(out[2 * size_t(f)], Ramp(source) * 0.5f) << f;
    ASSERT_EQ(out[2 * size_t(f) + 1], -Ramp(source) * 0.5f) << f;
  }
}

} // namespace

// An MPEG audio stream is a run of frames that each say how many channels they carry: one
// second of a stereo tone followed by one second of a mono one, at 48 kHz. The reader reads
// both, the mono half mixed up to the stereo the caller asked for, and seeks into either.
TEST(QTSoundReaderTest, AStreamWhoseFramesChangeChannelCountReadsWhole)
{
  TestFolder folder;
  const std::string stereo = folder.File("stereo.mp2");
  const std::string mono = folder.File("mono.mp2");
  const std::string joined = folder.File("joined.mp2");
  for (const auto& [path, channels] : {std::pair{stereo, 2}, std::pair{mono, 1}}) {
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:r=48000:d=1 -ac " +
                                std::to_string(channels) + " -c:a mp2 -f mp2 '" + path + "' </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  ASSERT_EQ(std::system(("cat '" + stereo + "' '" + mono + "' > '" + joined + "'").c_str()), 0);

  std::unique_ptr<QTSoundReader> reader;
  ASSERT_EQ(QTSoundReader::Open(joined, 1, 48000, 2, reader), kQTNoErr);
  std::vector<float> frames(2 * 48000 * 3);
  const int64_t read = reader->Read(frames.data(), 48000 * 3);
  EXPECT_NEAR(double(read), 2 * 48000.0, 2 * 1152.0);
  // The tone (of amplitude 1/8, at -3 dB on each channel) is there in the second half, on both.
  double left = 0;
  double right = 0;
  for (int64_t i = 60000; i < 90000; ++i) {
    left += double(frames[size_t(2 * i)]) * frames[size_t(2 * i)];
    right += double(frames[size_t(2 * i + 1)]) * frames[size_t(2 * i + 1)];
  }
  EXPECT_GT(left / 30000, 0.002);
  EXPECT_NEAR(left, right, left * 0.01);
  ASSERT_EQ(reader->Seek(72000), kQTNoErr);
  EXPECT_EQ(reader->Read(frames.data(), 1000), 1000);
  ASSERT_EQ(reader->Seek(1000), kQTNoErr);
  EXPECT_EQ(reader->Read(frames.data(), 1000), 1000);

  // A reader that has only read the stereo half seeks straight into the mono half: the first
  // frame there is converted as the mono frame it is, the tone on both channels alike.
  for (const int64_t target : {int64_t{72000}, int64_t{60000}}) {
    std::unique_ptr<QTSoundReader> fresh;
    ASSERT_EQ(QTSoundReader::Open(joined, 1, 48000, 2, fresh), kQTNoErr);
    ASSERT_EQ(fresh->Read(frames.data(), 4800), 4800);
    ASSERT_EQ(fresh->Seek(target), kQTNoErr);
    ASSERT_EQ(fresh->Read(frames.data(), 4800), 4800) << target;
    double l = 0;
    double r = 0;
    for (size_t i = 0; i < 4800; ++i) {
      l += double(frames[2 * i]) * frames[2 * i];
      r += double(frames[2 * i + 1]) * frames[2 * i + 1];
    }
    EXPECT_GT(l / 4800, 0.002) << target;
    EXPECT_NEAR(l, r, l * 0.01) << target;
  }
}
