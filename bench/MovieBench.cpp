// Movie layer benchmarks. The sources are made once with the ffmpeg command line from its
// built-in test patterns: two different DV PAL streams and two different 1920×1080 Motion
// JPEG movies, so that the two layers of a cross-fade never share a decoded frame.
//
// The DV export's peer is libavcodec itself in this process: the same source file read,
// decoded with its DV decoder and encoded with its DV encoder into a DV stream file, as the
// ffmpeg command line does, but without a process start-up; for the cross-fade, both sources
// decoded, faded in their YUV planes and encoded. "ratio_vs_libavcodec" is our processor
// time divided by the peer's on the same frames (below 1 is faster): on a shared machine
// processor time holds where wall time swings with the load. Opening and probing the sources
// is left out of both times: our movie is loaded (its files probed) once before the rounds,
// and the peer opens and probes its files before each round, outside its timing.
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieExporter.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "bench/BenchMovieSources.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 50;

movie_bench::Sources& Shared()
{
  static movie_bench::Sources sources("strovane-movie-bench", 25, kFrames);
  return sources;
}

// The shared sources' movie, or null when the sources could not be made.
std::unique_ptr<QTMovie> MovieOfSources(const std::vector<std::string>& paths)
{
  return Shared().ready ? movie_bench::MovieOfSources(paths) : nullptr;
}

// The two sources with a cross-fade from the first to the second over their whole length.
std::unique_ptr<QTMovie> CrossFadeMovie(const std::string& a, const std::string& b)
{
  auto movie = MovieOfSources({a, b});
  if (!movie)
    return nullptr;
  const QTTrack* first = movie->GetIndTrack(1);
  QTTrack* effect = movie->NewTrack(first->GetWidth(), first->GetHeight(), 0);
  QTMedia* media = effect->NewMedia(kQTVideoMediaType, 600);
  const uint32_t desc = media->AddSampleDescription({QTMakeFourCC("dslv"), media->AddDataRef("")});
  media->AddMediaSample(movie_bench::TransitionDescription(QTMakeFourCC("dslv")), 24 * kFrames, desc);
  effect->InsertMedia(0, 0, 24 * kFrames);
  const uint32_t refA = effect->AddReference(kQTSourceReference, movie->GetIndTrack(1)->GetID());
  const uint32_t refB = effect->AddReference(kQTSourceReference, movie->GetIndTrack(2)->GetID());
  effect->SetInputMap(
      {{refA, kQTVideoMediaType, QTMakeFourCC("srcA")}, {refB, kQTVideoMediaType, QTMakeFourCC("srcB")}});
  return movie;
}

void BM_DVRandomFrameAccess(benchmark::State& state)
{
  const auto movie = MovieOfSources({Shared().dvA});
  if (!movie) {
    state.SkipWithError("no DV source (ffmpeg command line missing?)");
    return;
  }
  QTMovieRenderer renderer;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> frame(0, kFrames - 1);
  for (auto _ : state) {
    const QTImage picture = renderer.GetTrackPicture(*movie->GetIndTrack(1), 24 * frame(random));
    benchmark::DoNotOptimize(picture.Data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DVRandomFrameAccess)->Unit(benchmark::kMillisecond);

// Plays a cross-fade of two different sources through from the start, frame by frame, as
// playback does: decoding, conversion, the fade and the composition onto the movie's box,
// all on one thread (the decoders are single-threaded).
void CrossFadeRealTimeFactor(benchmark::State& state, bool hd)
{
  auto movie = hd ? CrossFadeMovie(Shared().hdA, Shared().hdB) : CrossFadeMovie(Shared().dvA, Shared().dvB);
  if (!movie) {
    state.SkipWithError("no sources (ffmpeg command line missing?)");
    return;
  }
  QTMovieRenderer renderer;
  int64_t frame = 0;
  for (auto _ : state) {
    const QTImage picture = renderer.GetMoviePicture(*movie, 24 * (frame++ % kFrames));
    benchmark::DoNotOptimize(picture.Data());
  }
  // Seconds of 25 fps movie composed per second of work: above 1 keeps up with playback.
  state.counters["realtime_factor"] = benchmark::Counter(double(state.iterations()) / 25.0, benchmark::Counter::kIsRate);
}
// Wall-clock time: a real-time factor is about the clock on the wall.
BENCHMARK_CAPTURE(CrossFadeRealTimeFactor, 720x576_DV, false)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(CrossFadeRealTimeFactor, 1920x1080_MJPEG, true)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A peer of the DV export: Open (not timed) opens and probes its sources and their decoders,
// Run (timed) writes the DV stream file. Each is used for one round; false on any failure.
class DVExportPeer {
public:
  virtual ~DVExportPeer() = default;
  virtual bool Open() = 0;
  virtual bool Run(const std::string& target) = 0;
};

// The peer of the DV export: reads `source`, decodes its first video stream and encodes every
// frame with libavcodec's DV encoder (PAL, yuv420p, one thread like our export) into a DV
// stream file.
class PeerTranscode : public DVExportPeer {
public:
  PeerTranscode() = default;
  explicit PeerTranscode(std::string source) : fSource(std::move(source)) {}
  ~PeerTranscode() override
  {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avcodec_free_context(&encoder);
    avformat_close_input(&input);
    if (output && output->pb)
      avio_closep(&output->pb);
    avformat_free_context(output);
  }

  bool Open() override
  {
    if (avformat_open_input(&input, fSource.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(input, nullptr) < 0)
      return false;
    videoStream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return videoStream >= 0 && OpenDecoder(input->streams[videoStream]->codecpar) && packet && frame;
  }

  bool Run(const std::string& target) override
  {
    if (!OpenEncoder(target))
      return false;
    int64_t pts = 0;
    while (av_read_frame(input, packet) >= 0) {
      const bool ours = packet->stream_index == videoStream;
      const int sent = ours ? avcodec_send_packet(decoder, packet) : 0;
      av_packet_unref(packet);
      if (sent < 0 || !Drain(pts))
        return false;
    }
    return avcodec_send_packet(decoder, nullptr) >= 0 && Drain(pts) && Encode(nullptr) &&
           av_write_trailer(output) >= 0;
  }

protected:
  bool OpenDecoder(const AVCodecParameters* parameters)
  {
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder || avcodec_parameters_to_context(decoder, parameters) < 0)
      return false;
    decoder->thread_count = 1;
    return avcodec_open2(decoder, codec, nullptr) >= 0;
  }

  bool OpenEncoder(const std::string& target)
  {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!codec || avformat_alloc_output_context2(&output, nullptr, "dv", nullptr) < 0)
      return false;
    AVStream* stream = avformat_new_stream(output, nullptr);
    encoder = avcodec_alloc_context3(codec);
    if (!stream || !encoder)
      return false;
    encoder->width = 720;
    encoder->height = 576;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 25};
    encoder->framerate = AVRational{25, 1};
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->thread_count = 1;
    if (avcodec_open2(encoder, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
      return false;
    stream->time_base = encoder->time_base;
    return avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(output, nullptr) >= 0;
  }

  bool Drain(int64_t& pts)
  {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      frame->pts = pts++;
      const bool encoded = Encode(frame);
      av_frame_unref(frame);
      if (!encoded)
        return false;
    }
    return true;
  }

  bool Encode(const AVFrame* picture)
  {
    if (avcodec_send_frame(encoder, picture) < 0)
      return false;
    AVPacket* out = av_packet_alloc();
    bool ok = out != nullptr;
    while (ok && avcodec_receive_packet(encoder, out) >= 0) {
      av_packet_rescale_ts(out, encoder->time_base, output->streams[0]->time_base);
      ok = av_interleaved_write_frame(output, out) >= 0;
    }
    av_packet_free(&out);
    return ok;
  }

  std::string fSource;
  int videoStream = -1;
  AVFormatContext* input = nullptr;
  AVFormatContext* output = nullptr;
  AVCodecContext* decoder = nullptr;
  AVCodecContext* encoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
};

// The peer of the cross-fade export: decodes both DV sources, fades each frame of the first
// into the second in its YUV planes with the weight of the fade effect (frame i of n weighs
// the second source i/n, in 1/32768 steps, rounded) and encodes the result with the DV
// encoder into a DV stream file, as the peer above does.
class PeerCrossFade : public PeerTranscode {
public:
  PeerCrossFade(std::string a, std::string b) : fSources{std::move(a), std::move(b)} {}
  ~PeerCrossFade() override
  {
    for (Input& in : inputs) {
      av_frame_free(&in.frame);
      avcodec_free_context(&in.decoder);
      avformat_close_input(&in.format);
    }
    av_frame_free(&faded);
  }

  bool Open() override
  {
    if (!OpenInput(inputs[0], fSources[0]) || !OpenInput(inputs[1], fSources[1]))
      return false;
    packet = av_packet_alloc();
    faded = av_frame_alloc();
    if (!packet || !faded)
      return false;
    faded->format = AV_PIX_FMT_YUV420P;
    faded->width = 720;
    faded->height = 576;
    return av_frame_get_buffer(faded, 0) >= 0;
  }

  bool Run(const std::string& target) override
  {
    if (!OpenEncoder(target))
      return false;
    for (int i = 0; i < kFrames; ++i) {
      if (!Next(inputs[0]) || !Next(inputs[1]) || av_frame_make_writable(faded) < 0)
        return false;
      const uint32_t weight = uint32_t(double(i) / kFrames * 32768.0 + 0.5);
      for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? 576 : 288;
        const int bytes = plane == 0 ? 720 : 360;
        for (int y = 0; y < rows; ++y) {
          const uint8_t* rowA = inputs[0].frame->data[plane] + y * inputs[0].frame->linesize[plane];
          const uint8_t* rowB = inputs[1].frame->data[plane] + y * inputs[1].frame->linesize[plane];
          uint8_t* out = faded->data[plane] + y * faded->linesize[plane];
          for (int x = 0; x < bytes; ++x)
            out[x] = uint8_t((rowA[x] * (32768 - weight) + rowB[x] * weight + 16384) >> 15);
        }
      }
      faded->pts = i;
      if (!Encode(faded))
        return false;
    }
    return Encode(nullptr) && av_write_trailer(output) >= 0;
  }

private:
  struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
  };

  bool OpenInput(Input& in, const std::string& path)
  {
    if (avformat_open_input(&in.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(in.format, nullptr) < 0)
      return false;
    in.stream = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (in.stream < 0 || !OpenDecoder(in.format->streams[in.stream]->codecpar))
      return false;
    in.decoder = decoder;
    decoder = nullptr;
    in.frame = av_frame_alloc();
    return in.frame != nullptr;
  }

  // The next decoded frame of an input.
  bool Next(Input& in)
  {
    av_frame_unref(in.frame);
    while (avcodec_receive_frame(in.decoder, in.frame) == AVERROR(EAGAIN)) {
      if (av_read_frame(in.format, packet) < 0)
        return false;
      const int sent = packet->stream_index == in.stream ? avcodec_send_packet(in.decoder, packet) : 0;
      av_packet_unref(packet);
      if (sent < 0)
        return false;
    }
    return in.frame->data[0] != nullptr;
  }

  std::string fSources[2];
  Input inputs[2];
  AVFrame* faded = nullptr;
};

// The processor time `work` takes, all threads of this process counted (the export and the
// peer run one after the other, each on one thread).
double SecondsOf(const std::function<bool()>& work, bool& ok)
{
  timespec start{}, end{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  ok = work();
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
}

// Times our DV export of `movie` to `ours` beside a peer made for each round by `makePeer`,
// which writes the same frames with libavcodec to `theirs` once its sources are open, and
// reports frames a second of processor time on both sides.
void TimeDVExport(benchmark::State& state, const QTMovie& movie, const std::string& ours, const std::string& theirs,
                  const std::function<std::unique_ptr<DVExportPeer>()>& makePeer, const char* peerFailure)
{
  double oursSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    bool ok = false;
    const double o = SecondsOf([&] { return QTMovieExporter::Export(movie, ours, 0) == kQTNoErr; }, ok);
    if (!ok) {
      state.SkipWithError("export failed");
      return;
    }
    state.PauseTiming();
    const std::unique_ptr<DVExportPeer> peer = makePeer();
    double p = 0;
    ok = peer->Open();
    if (ok)
      p = SecondsOf([&] { return peer->Run(theirs); }, ok);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError(peerFailure);
      return;
    }
    oursSeconds += o;
    peerSeconds += p;
  }
  const double frames = double(kFrames) * double(state.iterations());
  state.counters["ours_fps"] = frames / oursSeconds;
  state.counters["libavcodec_fps"] = frames / peerSeconds;
  state.counters["ratio_vs_libavcodec"] = oursSeconds / peerSeconds;
}

void BM_DVExport(benchmark::State& state)
{
  const auto movie = MovieOfSources({Shared().dvA});
  if (!movie) {
    state.SkipWithError("no DV source (ffmpeg command line missing?)");
    return;
  }
  TimeDVExport(state, *movie, Shared().folder.File("ours.dv"), Shared().folder.File("theirs.dv"),
               [] { return std::make_unique<PeerTranscode>(Shared().dvA); },
               "libavcodec DV transcode (the peer) failed");
}
BENCHMARK(BM_DVExport)->Unit(benchmark::kMillisecond)->Iterations(10);

// DV export of a two-layer cross-fade: both sources decoded, faded and encoded, beside the
// same work done by libavcodec and a plain fade of the YUV planes.
void BM_DVExportOfCrossFade(benchmark::State& state)
{
  const auto movie = CrossFadeMovie(Shared().dvA, Shared().dvB);
  if (!movie) {
    state.SkipWithError("no DV sources (ffmpeg command line missing?)");
    return;
  }
  TimeDVExport(state, *movie, Shared().folder.File("ours-fade.dv"), Shared().folder.File("theirs-fade.dv"),
               [] { return std::make_unique<PeerCrossFade>(Shared().dvA, Shared().dvB); },
               "libavcodec DV cross-fade (the peer) failed");
}
BENCHMARK(BM_DVExportOfCrossFade)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
