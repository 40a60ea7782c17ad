#include "MovieTestSupport.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieFile.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A sound track of `frames` stereo 'fl32' frames at `rate`: left = i / frames, right = -left.
void AddSoundTrack(QTMovie& movie, int rate, int frames)
{
  QTTrack* track = movie.NewTrack(0, 0, 1.0);
  QTMedia* media = track->NewMedia(kQTSoundMediaType, rate);
  QTSampleDescription desc;
  desc.dataFormat = QTMakeFourCC("fl32");
  desc.dataRefIndex = media->AddDataRef("");
  desc.channels = 2;
  desc.sampleRate = uint32_t(rate);
  std::vector<uint8_t> data;
  for (int i = 0; i < frames; ++i) {
    const float values[2] = {float(i) / float(frames), -float(i) / float(frames)};
    for (float v : values) {
      uint32_t bits = 0;
      std::memcpy(&bits, &v, 4);
      for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back(uint8_t(bits >> shift));
    }
  }
  const QTTimeValue at = media->AddMediaSample(std::move(data), 1, media->AddSampleDescription(desc), frames);
  ASSERT_EQ(track->InsertMedia(0, at, frames), kQTNoErr);
}

class ExporterTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    av_log_set_level(AV_LOG_ERROR);
    const std::string clip = folder.File("clip.mov");
    ASSERT_TRUE(WriteColourMovie(clip, 3, 64, 48, 25, 1));
    std::unique_ptr<QTMovie> source;
    ASSERT_EQ(QTMediaFile::LoadMovie(clip, source), kQTNoErr);
    const QTTrack* from = source->GetIndTrack(1);
    QTTrack* track = movie.NewTrack(64, 48, 0);
    track->NewMedia(kQTVideoMediaType, 600);
    ASSERT_EQ(track->InsertSegmentFrom(*from, 0, from->GetDuration(), 0), kQTNoErr);
  }

  TestFolder folder;
  QTMovie movie{600};
};

struct Probe {
  AVCodecID codec = AV_CODEC_ID_NONE;
  QTFourCC tag = 0;
  int width = 0, height = 0;
  AVRational rate{0, 1};
  AVCodecID soundCodec = AV_CODEC_ID_NONE;
  int sampleRate = 0;
  int channels = 0;
};

Probe ProbeFile(const std::string& path)
{
  Probe probe;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return probe;
  avformat_find_stream_info(format, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    const AVCodecParameters* p = stream->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      probe.codec = p->codec_id;
      probe.tag = __builtin_bswap32(p->codec_tag);
      probe.width = p->width;
      probe.height = p->height;
      probe.rate = stream->r_frame_rate;
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      probe.soundCodec = p->codec_id;
      probe.sampleRate = p->sample_rate;
      probe.channels = p->ch_layout.nb_channels;
    }
  }
  avformat_close_input(&format);
  return probe;
}

TEST_F(ExporterTest, EachWorkingCodecTypeGivesItsCodecTagSizeAndRate)
{
  struct Case {
    int type;
    AVCodecID codec;
    QTFourCC tag; // 0 where the file has no tag (DV streams)
    int width, height;
    AVRational rate;
  };
  const Case cases[] = {
      {0, AV_CODEC_ID_DVVIDEO, 0, 720, 576, {25, 1}},
      {1, AV_CODEC_ID_DVVIDEO, 0, 720, 480, {30000, 1001}},
      {2, AV_CODEC_ID_MJPEG, QTMakeFourCC("mjpa"), 320, 240, {30, 1}},
      {3, AV_CODEC_ID_MJPEG, QTMakeFourCC("mjpa"), 160, 120, {24, 1}},
      {6, AV_CODEC_ID_MJPEG, QTMakeFourCC("jpeg"), 720, 576, {30, 1}},
      {7, AV_CODEC_ID_MJPEG, QTMakeFourCC("jpeg"), 720, 480, {2997, 100}},
      {8, AV_CODEC_ID_MJPEG, QTMakeFourCC("jpeg"), 320, 240, {30, 1}},
      {9, AV_CODEC_ID_MJPEG, QTMakeFourCC("jpeg"), 160, 120, {24, 1}},
      {10, AV_CODEC_ID_DVVIDEO, QTMakeFourCC("dvcp"), 720, 576, {25, 1}},
      {11, AV_CODEC_ID_DVVIDEO, QTMakeFourCC("dvc "), 720, 480, {2997, 100}},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File("export" + std::to_string(c.type) + (c.tag ? ".mov" : ".dv"));
    ASSERT_EQ(QTMovieExporter::Export(movie, path, c.type), kQTNoErr) << "type " << c.type;
    const Probe probe = ProbeFile(path);
    EXPECT_EQ(probe.codec, c.codec) << "type " << c.type;
    if (c.tag) {
      EXPECT_EQ(probe.tag, c.tag) << "type " << c.type;
    }
    EXPECT_EQ(probe.width, c.width) << "type " << c.type;
    EXPECT_EQ(probe.height, c.height) << "type " << c.type;
    EXPECT_EQ(av_cmp_q(probe.rate, c.rate), 0) << "type " << c.type << ": " << probe.rate.num << "/" << probe.rate.den;
  }
  QTExportFormat unused;
  EXPECT_FALSE(QTMovieExporter::GetFormat(13, unused));
  EXPECT_EQ(QTMovieExporter::Export(movie, folder.File("x.mov"), -1), kQTParamErr);
}

TEST_F(ExporterTest, SoundGoesOutAsFloatFramesExactly)
{
  AddSoundTrack(movie, 44100, 4410);
  const std::string aiff = folder.File("sound.aif");
  ASSERT_EQ(QTMovieExporter::Export(movie, aiff, 12), kQTNoErr);
  const Probe probe = ProbeFile(aiff);
  EXPECT_EQ(probe.codec, AV_CODEC_ID_NONE);
  EXPECT_EQ(probe.soundCodec, AV_CODEC_ID_PCM_F32BE);
  EXPECT_EQ(probe.sampleRate, 44100);
  EXPECT_EQ(probe.channels, 2);

  // The samples come back bit for bit.
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, aiff.c_str(), nullptr, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  std::vector<float> samples;
  while (av_read_frame(format, packet) >= 0) {
    for (int i = 0; i + 4 <= packet->size; i += 4) {
      const uint32_t bits = uint32_t(packet->data[i]) << 24 | uint32_t(packet->data[i + 1]) << 16 |
                            uint32_t(packet->data[i + 2]) << 8 | packet->data[i + 3];
      float v = 0;
      std::memcpy(&v, &bits, 4);
      samples.push_back(v);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  // The sound lasts as long as the movie (three frames at 25 /s), silent after its 4410 frames.
  ASSERT_EQ(samples.size(), 2u * 5292u);
  for (int i : {0, 1, 2205, 4409}) {
    EXPECT_EQ(samples[2 * size_t(i)], float(i) / 4410.0f) << i;
    EXPECT_EQ(samples[2 * size_t(i) + 1], -float(i) / 4410.0f) << i;
  }
  EXPECT_EQ(samples[2 * 4410], 0.0f);
  EXPECT_EQ(samples.back(), 0.0f);

  const std::string dv = folder.File("with-sound.dv");
  ASSERT_EQ(QTMovieExporter::Export(movie, dv, 0), kQTNoErr);
  const Probe dvProbe = ProbeFile(dv);
  EXPECT_EQ(dvProbe.codec, AV_CODEC_ID_DVVIDEO);
  EXPECT_EQ(dvProbe.soundCodec, AV_CODEC_ID_PCM_S16LE);
  EXPECT_EQ(dvProbe.sampleRate, 48000);
  EXPECT_EQ(dvProbe.channels, 2);

  const std::string mov = folder.File("with-sound.mov");
  ASSERT_EQ(QTMovieExporter::Export(movie, mov, 2), kQTNoErr);
  const Probe withSound = ProbeFile(mov);
  EXPECT_EQ(withSound.codec, AV_CODEC_ID_MJPEG);
  EXPECT_EQ(withSound.soundCodec, AV_CODEC_ID_PCM_F32BE);
}

std::vector<std::string> Entries(const TestFolder& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Contents(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Links planted where an export or a movie write used to put its unfinished file, or at
// the target itself, are never written through: the file they point at keeps its bytes, and
// the target becomes a movie of its own.
// The types of a QuickTime file's top-level boxes, in file order.
std::vector<std::string> TopLevelBoxes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> types;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    uint64_t size = uint64_t(uint8_t(bytes[at])) << 24 | uint64_t(uint8_t(bytes[at + 1])) << 16 |
                    uint64_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    types.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 0; i < 8; ++i)
        size = size << 8 | uint8_t(bytes[at + 8 + size_t(i)]);
    }
    if (size < 8)
      break;
    at += size;
  }
  return types;
}

// Prepared for streaming, the movie's index comes before its media data; otherwise after.
TEST_F(ExporterTest, PreparedForStreamingTheIndexComesFirst)
{
  AddSoundTrack(movie, 48000, 4800);
  for (const bool fastStart : {false, true}) {
    SCOPED_TRACE(fastStart);
    QTExportFormat format;
    ASSERT_TRUE(QTMovieExporter::GetFormat(2, format));
    format.fastStart = fastStart;
    const std::string path = folder.File(fastStart ? "streaming.mov" : "plain.mov");
    ASSERT_EQ(QTMovieExporter::Export(movie, path, format), kQTNoErr);
    const std::vector<std::string> boxes = TopLevelBoxes(path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_EQ(moov < mdat, fastStart);
    const Probe probe = ProbeFile(path);
    EXPECT_EQ(probe.codec, AV_CODEC_ID_MJPEG);
    EXPECT_EQ(probe.soundCodec, AV_CODEC_ID_PCM_F32BE);
  }
  // No temporary file of the second pass is left beside the exports and the source.
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"clip.mov", "plain.mov", "streaming.mov"}));
}

TEST_F(ExporterTest, AWriteNeverGoesThroughALinkBesideOrAtItsTarget)
{
  const std::string other = folder.File("other.txt");
  std::ofstream(other) << "the user's own file";
  struct Case {
    const char* name;
    const char* link;  // a link to `other`, beside the target or at it
    bool exporter;     // QTMovieExporter, else QTMovieFile::Write
  };
  const Case cases[] = {
      {"export.mov", "export.mov.exporting", true},
      {"linked.mov", "linked.mov", true},
      {"written.mov", "written.mov.writing", false},
      {"linkedwrite.mov", "linkedwrite.mov", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = folder.File(c.name);
    ASSERT_EQ(::symlink(other.c_str(), folder.File(c.link).c_str()), 0);
    ASSERT_EQ(c.exporter ? QTMovieExporter::Export(movie, target, 8) : QTMovieFile::Write(movie, target), kQTNoErr);
    EXPECT_EQ(Contents(other), "the user's own file");
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    if (c.exporter)
      EXPECT_EQ(ProbeFile(target).codec, AV_CODEC_ID_MJPEG);
    else {
      std::unique_ptr<QTMovie> read;
      EXPECT_EQ(QTMovieFile::Read(target, read), kQTNoErr);
    }
    if (std::string(c.link) != c.name)
      EXPECT_TRUE(std::filesystem::is_symlink(folder.File(c.link)));
  }
}

TEST_F(ExporterTest, CancelStopsTheExportAndRemovesThePartialFile)
{
  std::vector<double> reports;
  movie.SetProgressProc([&reports](double fraction) {
    reports.push_back(fraction);
    return fraction >= 0.5 ? kQTUserCanceledErr : kQTNoErr;
  });
  const std::string path = folder.File("cancelled.mov");
  EXPECT_EQ(QTMovieExporter::Export(movie, path, 8), kQTProgressProcAborted);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Nothing of the unfinished file is left beside it either.
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"clip.mov"});
  // An earlier export of that name survives a cancelled one.
  movie.SetProgressProc(nullptr);
  ASSERT_EQ(QTMovieExporter::Export(movie, path, 8), kQTNoErr);
  const auto size = std::filesystem::file_size(path);
  movie.SetProgressProc([](double fraction) { return fraction > 0.5 ? kQTUserCanceledErr : kQTNoErr; });
  EXPECT_EQ(QTMovieExporter::Export(movie, path, 0), kQTProgressProcAborted);
  EXPECT_EQ(std::filesystem::file_size(path), size);
  ASSERT_FALSE(reports.empty());
  EXPECT_GE(reports.back(), 0.5);
  EXPECT_EQ(QTMovieExporter::Export(movie, "concat:a.mov|b.mov", 8), kQTUnsupportedPathErr);
}

// The video packets of a file in order, each as its bytes.
std::vector<std::vector<uint8_t>> VideoPackets(const std::string& path)
{
  std::vector<std::vector<uint8_t>> packets;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return packets;
  const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  while (video >= 0 && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == video)
      packets.emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return packets;
}

// A movie whose pictures repeat at the export rate: a 5-frames-a-second source of two frames
// (each shown for five export pictures), then black until its one-second sound ends.
std::unique_ptr<QTMovie> HeldFramesThenBlack(const std::string& source)
{
  std::unique_ptr<QTMovie> loaded;
  if (QTMediaFile::LoadMovie(source, loaded) != kQTNoErr)
    return nullptr;
  const QTTrack* from = loaded->GetIndTrack(1);
  auto movie = std::make_unique<QTMovie>(600);
  QTTrack* track = movie->NewTrack(from->GetWidth(), from->GetHeight(), 0);
  track->NewMedia(kQTVideoMediaType, 600);
  if (track->InsertSegmentFrom(*from, 0, from->GetDuration(), 0) != kQTNoErr)
    return nullptr;
  AddSoundTrack(*movie, 48000, 48000);
  return movie;
}

// A picture the encoder was given just before goes out as a copy of its encoded frame: held
// source frames (handed over decoded, converted from another pixel format, or composed) and
// the black after the last picture. The file is byte for byte the one that encoding every
// picture writes, for each intra-only encoder and container the exporter uses.
TEST_F(ExporterTest, RepeatedPicturesWriteTheSameFileAsEncodingEachOne)
{
  struct Source {
    const char* name;
    std::string path;
  };
  // Lossless sources at 5 frames a second: 720 × 576 in the DV encoder's pixel format (its
  // pictures go to the encoder as decoded), the same in full-range 4:2:2 (converted first),
  // and the small colour clip (composed, then scaled).
  const std::string plain = folder.File("plain.avi");
  const std::string full = folder.File("full.avi");
  const std::string small = folder.File("small.mov");
  const std::string lavfi = "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=5 -frames:v 2 -c:v ffv1 ";
  ASSERT_EQ(std::system((lavfi + "-pix_fmt yuv420p '" + plain + "'").c_str()), 0);
  ASSERT_EQ(std::system((lavfi + "-pix_fmt yuvj422p '" + full + "'").c_str()), 0);
  ASSERT_TRUE(WriteColourMovie(small, 2, 64, 48, 5, 1));
  const Source sources[] = {{"decoded", plain}, {"converted", full}, {"composed", small}};
  // DV stream, DV and Motion JPEG ('mjpa', 'jpeg') pictures in a movie.
  const int types[] = {0, 10, 2, 8};
  for (const Source& source : sources) {
    const std::unique_ptr<QTMovie> held = HeldFramesThenBlack(source.path);
    ASSERT_TRUE(held) << source.name;
    for (const int type : types) {
      SCOPED_TRACE(std::string(source.name) + ", type " + std::to_string(type));
      QTExportFormat format;
      ASSERT_TRUE(QTMovieExporter::GetFormat(type, format));
      const std::string extension = type == 0 ? ".dv" : ".mov";
      const std::string each = folder.File("each" + extension);
      const std::string repeated = folder.File("repeated" + extension);
      format.reuseRepeatedPictures = false;
      ASSERT_EQ(QTMovieExporter::Export(*held, each, format), kQTNoErr);
      format.reuseRepeatedPictures = true;
      ASSERT_EQ(QTMovieExporter::Export(*held, repeated, format), kQTNoErr);
      EXPECT_TRUE(Contents(each) == Contents(repeated)) << "the files differ";
      // The movie did repeat pictures: two held source frames, then black, one second long.
      // (A DV stream's frames carry their sound and time code, so differ all the same.)
      const std::vector<std::vector<uint8_t>> packets = VideoPackets(repeated);
      ASSERT_EQ(packets.size(), size_t(format.rateNum / format.rateDen)) << "one second of pictures";
      if (format.container == QTExportFormat::Container::DVStream)
        continue;
      size_t changes = 0;
      for (size_t i = 1; i < packets.size(); ++i)
        changes += packets[i] != packets[i - 1] ? 1 : 0;
      EXPECT_EQ(changes, 2u) << "second source frame, then black";
    }
  }
}

} // namespace
