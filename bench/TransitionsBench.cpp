// Two-layer transitions, a cross-fade and a wipe, over two seconds of two different sources
// at 720×576 (DV) and at 1920×1080 (Motion JPEG).
//
// TransitionRealTimeFactor renders them frame by frame as playback and export do: both
// sources decoded, converted to RGB, and the effect applied. The peer does the same work
// in this process with FFmpeg's libraries: the same two files decoded with libavcodec and
// joined by libavfilter's xfade filter (transition "fade" or "wiperight") after conversion
// to planar RGB. Both sides run on one thread, decoders included.
//
// TransitionOnDecodedFrames times the effect alone on the same decoded frames, converted
// to RGB beforehand: the effect catalogue on RGBA pictures against xfade on planar RGB.
//
// "realtime_factor" is seconds of movie per second of our work; "ratio_vs_ffmpeg" is our
// time divided by the peer's on the same frames (below 1 is faster).
#include "Platform/Movie/QTEffectCatalog.h"
#include "Platform/Movie/QTMediaFile.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "bench/BenchMovieSources.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 50;
constexpr int kRate = 25;

movie_bench::Sources& Shared()
{
  static movie_bench::Sources sources("strovane-transitions-bench", kRate, kFrames);
  return sources;
}

using movie_bench::TransitionDescription;

// A movie at scale 600 showing source A and source B joined by the effect over their
// whole length, as the working movie lays out a transition.
std::unique_ptr<QTMovie> TransitionMovie(const std::string& a, const std::string& b, QTFourCC code)
{
  std::unique_ptr<QTMovie> movie = movie_bench::MovieOfSources({a, b});
  if (!movie)
    return nullptr;
  const QTTrack* first = movie->GetIndTrack(1);
  QTTrack* effect = movie->NewTrack(first->GetWidth(), first->GetHeight(), 0);
  QTMedia* media = effect->NewMedia(kQTVideoMediaType, 600);
  const uint32_t desc = media->AddSampleDescription({code, media->AddDataRef("")});
  const int64_t duration = int64_t(600 / kRate) * kFrames;
  media->AddMediaSample(TransitionDescription(code), duration, desc);
  effect->InsertMedia(0, 0, duration);
  const uint32_t refA = effect->AddReference(kQTSourceReference, movie->GetIndTrack(1)->GetID());
  const uint32_t refB = effect->AddReference(kQTSourceReference, movie->GetIndTrack(2)->GetID());
  effect->SetInputMap({{refA, kQTVideoMediaType, QTMakeFourCC("srcA")}, {refB, kQTVideoMediaType, QTMakeFourCC("srcB")}});
  return movie;
}

// Ours: every frame of the transition composed, with decoders opened afresh.
bool RenderOurs(const QTMovie& movie)
{
  QTMovieRenderer renderer;
  for (int i = 0; i < kFrames; ++i) {
    const QTImage picture = renderer.GetMoviePicture(movie, int64_t(600 / kRate) * i);
    if (picture.IsNull())
      return false;
    benchmark::DoNotOptimize(picture.Data());
  }
  return true;
}

// One source file decoded frame by frame on one thread.
class PeerDecoder {
public:
  ~PeerDecoder()
  {
    av_frame_free(&fFrame);
    av_packet_free(&fPacket);
    avcodec_free_context(&fCodec);
    avformat_close_input(&fFormat);
  }

  bool Open(const std::string& path)
  {
    if (avformat_open_input(&fFormat, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(fFormat, nullptr) < 0)
      return false;
    fStream = av_find_best_stream(fFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (fStream < 0)
      return false;
    const AVCodec* codec = avcodec_find_decoder(fFormat->streams[fStream]->codecpar->codec_id);
    fCodec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!fCodec || avcodec_parameters_to_context(fCodec, fFormat->streams[fStream]->codecpar) < 0)
      return false;
    fCodec->thread_count = 1;
    fPacket = av_packet_alloc();
    fFrame = av_frame_alloc();
    return fPacket && fFrame && avcodec_open2(fCodec, codec, nullptr) >= 0;
  }

  // The next decoded frame, or null at the end.
  AVFrame* Next()
  {
    while (true) {
      av_frame_unref(fFrame);
      if (avcodec_receive_frame(fCodec, fFrame) >= 0)
        return fFrame;
      if (fDrained)
        return nullptr;
      if (av_read_frame(fFormat, fPacket) < 0) {
        avcodec_send_packet(fCodec, nullptr);
        fDrained = true;
        continue;
      }
      if (fPacket->stream_index == fStream)
        avcodec_send_packet(fCodec, fPacket);
      av_packet_unref(fPacket);
    }
  }

  const AVCodecContext* Codec() const { return fCodec; }

private:
  AVFormatContext* fFormat = nullptr;
  AVCodecContext* fCodec = nullptr;
  AVPacket* fPacket = nullptr;
  AVFrame* fFrame = nullptr;
  int fStream = -1;
  bool fDrained = false;
};

// The peer: both files decoded and joined by xfade, on one thread.
class PeerTransition {
public:
  ~PeerTransition()
  {
    avfilter_graph_free(&fGraph);
    av_frame_free(&fOut);
  }

  // The number of pictures the filter gave, or -1 on a failure.
  int Run(const std::string& a, const std::string& b, const char* transition)
  {
    PeerDecoder decoders[2];
    if (!decoders[0].Open(a) || !decoders[1].Open(b) || !Build(decoders[0].Codec(), transition))
      return -1;
    fOut = av_frame_alloc();
    int pictures = 0;
    for (int64_t pts = 0;; ++pts) {
      bool ended = true;
      for (int i = 0; i < 2; ++i) {
        AVFrame* frame = decoders[i].Next();
        if (frame) {
          ended = false;
          frame->pts = pts;
          if (av_buffersrc_add_frame(fSources[i], frame) < 0)
            return -1;
        }
      }
      if (ended) {
        for (AVFilterContext* source : fSources)
          if (av_buffersrc_add_frame(source, nullptr) < 0)
            return -1;
      }
      while (av_buffersink_get_frame(fSink, fOut) >= 0) {
        benchmark::DoNotOptimize(fOut->data[0]);
        av_frame_unref(fOut);
        ++pictures;
      }
      if (ended)
        return pictures;
    }
  }

  // The same on frames decoded and converted to planar RGB beforehand: only the effect.
  int RunOnFrames(const std::vector<AVFrame*>& a, const std::vector<AVFrame*>& b, const char* transition)
  {
    if (a.empty() || !Build(a[0]->width, a[0]->height, AV_PIX_FMT_GBRP, transition))
      return -1;
    fOut = av_frame_alloc();
    int pictures = 0;
    const std::vector<AVFrame*>* inputs[2] = {&a, &b};
    for (size_t k = 0; k <= a.size(); ++k) {
      for (int i = 0; i < 2; ++i) {
        AVFrame* frame = k < inputs[i]->size() ? (*inputs[i])[k] : nullptr;
        if (frame)
          frame->pts = int64_t(k);
        if (av_buffersrc_add_frame_flags(fSources[i], frame, frame ? AV_BUFFERSRC_FLAG_KEEP_REF : 0) < 0)
          return -1;
      }
      while (av_buffersink_get_frame(fSink, fOut) >= 0) {
        benchmark::DoNotOptimize(fOut->data[0]);
        av_frame_unref(fOut);
        ++pictures;
      }
    }
    return pictures;
  }

private:
  bool Build(const AVCodecContext* codec, const char* transition)
  {
    return Build(codec->width, codec->height, codec->pix_fmt, transition);
  }

  bool Build(int width, int height, int format, const char* transition)
  {
    fGraph = avfilter_graph_alloc();
    if (!fGraph)
      return false;
    fGraph->nb_threads = 1;
    const std::string args = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=" + std::to_string(format) + ":time_base=1/" + std::to_string(kRate) +
                             ":pixel_aspect=1/1:frame_rate=" + std::to_string(kRate) + "/1";
    const char* names[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i)
      if (avfilter_graph_create_filter(&fSources[i], avfilter_get_by_name("buffer"), names[i], args.c_str(), nullptr,
                                       fGraph) < 0)
        return false;
    if (avfilter_graph_create_filter(&fSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, fGraph) < 0)
      return false;
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = avfilter_inout_alloc();
    inputs->name = av_strdup("out");
    inputs->filter_ctx = fSink;
    for (int i = 1; i >= 0; --i) {
      AVFilterInOut* output = avfilter_inout_alloc();
      output->name = av_strdup(names[i]);
      output->filter_ctx = fSources[i];
      output->next = outputs;
      outputs = output;
    }
    const std::string description = "[a]format=gbrp[fa];[b]format=gbrp[fb];[fa][fb]xfade=transition=" +
                                    std::string(transition) + ":duration=" + std::to_string(kFrames / kRate) +
                                    ":offset=0[out]";
    const bool parsed = avfilter_graph_parse_ptr(fGraph, description.c_str(), &inputs, &outputs, nullptr) >= 0;
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    return parsed && avfilter_graph_config(fGraph, nullptr) >= 0;
  }

  AVFilterGraph* fGraph = nullptr;
  AVFilterContext* fSources[2] = {nullptr, nullptr};
  AVFilterContext* fSink = nullptr;
  AVFrame* fOut = nullptr;
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

// Seconds of movie per second of work on both sides over all iterations, and our time
// divided by the peer's.
void ReportRealTimeFactors(benchmark::State& state, double oursSeconds, double peerSeconds)
{
  const double movieSeconds = double(kFrames) / kRate * double(state.iterations());
  state.counters["realtime_factor"] = movieSeconds / oursSeconds;
  state.counters["ffmpeg_realtime_factor"] = movieSeconds / peerSeconds;
  state.counters["ratio_vs_ffmpeg"] = oursSeconds / peerSeconds;
}

void TransitionRealTimeFactor(benchmark::State& state, bool hd, QTFourCC code, const char* peerTransition)
{
  if (!Shared().ready) {
    state.SkipWithError("no sources (ffmpeg command line missing?)");
    return;
  }
  const std::string& a = hd ? Shared().hdA : Shared().dvA;
  const std::string& b = hd ? Shared().hdB : Shared().dvB;
  const auto movie = TransitionMovie(a, b, code);
  if (!movie) {
    state.SkipWithError("the sources do not open");
    return;
  }
  double oursSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ours = RenderOurs(*movie);
    const auto t1 = std::chrono::steady_clock::now();
    const int peerPictures = PeerTransition().Run(a, b, peerTransition);
    const auto t2 = std::chrono::steady_clock::now();
    if (!ours) {
      state.SkipWithError("rendering the transition failed");
      return;
    }
    // xfade ends with the shorter input: the last source frame may not come out.
    if (peerPictures < kFrames - 1) {
      state.SkipWithError("xfade (the peer) failed");
      return;
    }
    oursSeconds += Seconds(t0, t1);
    peerSeconds += Seconds(t1, t2);
  }
  ReportRealTimeFactors(state, oursSeconds, peerSeconds);
}

// Every frame of a source, decoded and converted once: RGBA pictures for the effect
// catalogue, planar RGB frames for xfade.
struct DecodedSource {
  std::vector<QTImage> pictures;
  std::vector<AVFrame*> frames;
  ~DecodedSource()
  {
    for (AVFrame*& frame : frames)
      av_frame_free(&frame);
  }
};

bool Decode(const std::string& path, DecodedSource& source)
{
  PeerDecoder decoder;
  if (!decoder.Open(path))
    return false;
  SwsContext* rgba = nullptr;
  SwsContext* gbrp = nullptr;
  bool ok = true;
  while (AVFrame* frame = decoder.Next()) {
    const AVPixelFormat format = AVPixelFormat(frame->format);
    rgba = sws_getCachedContext(rgba, frame->width, frame->height, format, frame->width, frame->height,
                                AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    gbrp = sws_getCachedContext(gbrp, frame->width, frame->height, format, frame->width, frame->height,
                                AV_PIX_FMT_GBRP, SWS_BICUBIC, nullptr, nullptr, nullptr);
    AVFrame* planar = av_frame_alloc();
    if (!rgba || !gbrp || !planar) {
      av_frame_free(&planar);
      ok = false;
      break;
    }
    planar->format = AV_PIX_FMT_GBRP;
    planar->width = frame->width;
    planar->height = frame->height;
    if (av_frame_get_buffer(planar, 0) < 0) {
      av_frame_free(&planar);
      ok = false;
      break;
    }
    sws_scale(gbrp, frame->data, frame->linesize, 0, frame->height, planar->data, planar->linesize);
    source.frames.push_back(planar);
    QTImage picture = QTImage::ForOverwrite(frame->width, frame->height);
    uint8_t* planes[4] = {picture.MakeWritable(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(picture.Stride()), 0, 0, 0};
    sws_scale(rgba, frame->data, frame->linesize, 0, frame->height, planes, strides);
    source.pictures.push_back(picture);
  }
  sws_freeContext(rgba);
  sws_freeContext(gbrp);
  return ok && source.pictures.size() == size_t(kFrames);
}

void TransitionOnDecodedFrames(benchmark::State& state, bool hd, QTFourCC code, const char* peerTransition)
{
  DecodedSource a;
  DecodedSource b;
  if (!Shared().ready || !Decode(hd ? Shared().hdA : Shared().dvA, a) || !Decode(hd ? Shared().hdB : Shared().dvB, b)) {
    state.SkipWithError("no decoded sources (ffmpeg command line missing?)");
    return;
  }
  const std::vector<uint8_t> description = TransitionDescription(code);
  const int width = a.pictures[0].Width();
  const int height = a.pictures[0].Height();
  double oursSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      const QTImage picture = QTEffectCatalog::Render(description, double(i) / kFrames, a.pictures[size_t(i)],
                                                      b.pictures[size_t(i)], width, height);
      benchmark::DoNotOptimize(picture.Data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const int peerPictures = PeerTransition().RunOnFrames(a.frames, b.frames, peerTransition);
    const auto t2 = std::chrono::steady_clock::now();
    if (peerPictures < kFrames - 1) {
      state.SkipWithError("xfade (the peer) failed");
      return;
    }
    oursSeconds += Seconds(t0, t1);
    peerSeconds += Seconds(t1, t2);
  }
  ReportRealTimeFactors(state, oursSeconds, peerSeconds);
}

constexpr QTFourCC kCrossFade = QTMakeFourCC("dslv");
constexpr QTFourCC kWipe = QTMakeFourCC("wipe");

BENCHMARK_CAPTURE(TransitionRealTimeFactor, CrossFade_720x576_DV, false, kCrossFade, "fade")
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(TransitionRealTimeFactor, Wipe_720x576_DV, false, kWipe, "wiperight")
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(TransitionRealTimeFactor, CrossFade_1920x1080_MJPEG, true, kCrossFade, "fade")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(TransitionRealTimeFactor, Wipe_1920x1080_MJPEG, true, kWipe, "wiperight")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_CAPTURE(TransitionOnDecodedFrames, CrossFade_720x576, false, kCrossFade, "fade")
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(TransitionOnDecodedFrames, Wipe_720x576, false, kWipe, "wiperight")
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(TransitionOnDecodedFrames, CrossFade_1920x1080, true, kCrossFade, "fade")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(TransitionOnDecodedFrames, Wipe_1920x1080, true, kWipe, "wiperight")
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
