// Import benchmarks on ten minutes and one hour of stereo sound.
//
// In-place import of a 16-bit 48 kHz WAVE file of ten minutes and of one hour (691 MB,
// made on first use): the handler checks the file, makes the link
// and the table entry, and reads the whole file once for the waveform overview. The peer
// is libavformat/libavcodec in this process doing the same reading: demux the file, decode
// it to floats and take each channel's extremes over 256-frame bins.
//
// Conversion of a movie's sound track (AAC, 44.1 kHz stereo, beside a small picture track)
// into an internal file at 48 kHz. The peer decodes the same stream with libavcodec,
// resamples it to 48 kHz float with libswresample and writes the frames to a file, as the
// ffmpeg command line does when it converts the track to a float WAVE file, without a
// process start-up.
//
// "realtime_factor" is seconds of sound per second of work. For the in-place import,
// "ratio_vs_ffmpeg" is our processor time (user and system, every thread of this process)
// over the peer's on the same input (below 1 is faster): wall time swings with the machine's
// load and the page cache, processor time much less. It is also set beside libsndfile doing
// the same work ("ratio_vs_libsndfile"): read the file as floats in blocks and take each
// channel's extremes over 256-frame bins. For the track conversion "ratio_vs_ffmpeg" is wall
// time, as before.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchPeers.h"
#include "bench/BenchReferencingServices.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostAudioFileHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEQTSCAudioReader.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "tests/support/TestFolder.h"

namespace {

constexpr double kSeconds = 600.0;
constexpr int kPeerRuns = 3;

struct Sources {
  TestFolder folder{"import-bench"};
  std::string wave = folder.File("ten-minutes.wav");
  std::string movie = folder.File("ten-minutes.mp4");
  bool waveMade = false;
  bool movieMade = false;

  Sources() {
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y ";
    waveMade = std::system((ffmpeg + "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=600 -ac 2 "
                            "-c:a pcm_s16le '" + wave + "'").c_str()) == 0;
    movieMade = std::system((ffmpeg + "-f lavfi -i testsrc=size=32x32:rate=1:duration=600 "
                             "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=600 -ac 2 "
                             "-c:v mjpeg -c:a aac -b:a 128k '" + movie + "'").c_str()) == 0;
  }
};

Sources& TheSources() {
  static Sources sources;
  return sources;
}

// One hour of 16-bit 48 kHz stereo, made the first time it is asked for; empty when it
// could not be made.
std::string OneHourWave() {
  static TestFolder folder{"import-bench-hour"};
  static const std::string wave = [] {
    const std::string path = folder.File("one-hour.wav");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi "
                                "-i sine=frequency=440:sample_rate=48000:duration=3600 -ac 2 -c:a pcm_s16le '" +
                                path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
  }();
  return wave;
}

double SecondsOf(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  if (!work()) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PeerSeconds(const std::function<bool()>& work) {
  std::vector<double> runs;
  for (int i = 0; i < kPeerRuns; ++i) {
    const double seconds = SecondsOf(work);
    if (seconds < 0) return -1.0;
    runs.push_back(seconds);
  }
  return bench_peers::Median(runs);
}

// Decodes the first sound stream of a file and hands each frame to `take`.
bool DecodeSound(const std::string& path, const std::function<bool(AVCodecContext*, AVFrame*)>& take) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(format, nullptr) >= 0;
  const int stream = ok ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
  ok = ok && stream >= 0;
  const AVCodec* decoder = ok ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
  AVCodecContext* codec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
  ok = ok && codec != nullptr && avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
       avcodec_open2(codec, decoder, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&]() {
    while (avcodec_receive_frame(codec, frame) >= 0) {
      if (!take(codec, frame)) return false;
      av_frame_unref(frame);
    }
    return true;
  };
  while (ok && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) ok = avcodec_send_packet(codec, packet) >= 0 && drain();
    av_packet_unref(packet);
  }
  if (ok) ok = avcodec_send_packet(codec, nullptr) >= 0 && drain();
  ok = ok && take(codec, nullptr);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return ok;
}

// The peer of the in-place import: decoded floats and their extremes per 256-frame bin.
bool PeerOverview(const std::string& path) {
  std::vector<float> extremes;
  SwrContext* converter = nullptr;
  std::vector<float> floats;
  float low[2] = {0, 0}, high[2] = {0, 0};
  long inBin = 0;
  const bool ok = DecodeSound(path, [&](AVCodecContext* codec, AVFrame* frame) {
    if (frame == nullptr) return true;
    if (converter == nullptr) {
      if (swr_alloc_set_opts2(&converter, &codec->ch_layout, AV_SAMPLE_FMT_FLT, codec->sample_rate, &codec->ch_layout,
                              codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
          swr_init(converter) < 0)
        return false;
    }
    const int channels = std::min(codec->ch_layout.nb_channels, 2);
    floats.resize(size_t(frame->nb_samples) * size_t(codec->ch_layout.nb_channels));
    uint8_t* out = reinterpret_cast<uint8_t*>(floats.data());
    const int made = swr_convert(converter, &out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                 frame->nb_samples);
    for (int f = 0; f < made; ++f) {
      for (int c = 0; c < channels; ++c) {
        const float v = floats[size_t(f) * size_t(codec->ch_layout.nb_channels) + size_t(c)];
        low[c] = std::min(low[c], v);
        high[c] = std::max(high[c], v);
      }
      if (++inBin == 256) {
        extremes.insert(extremes.end(), {low[0], high[0], low[1], high[1]});
        low[0] = low[1] = high[0] = high[1] = 0;
        inBin = 0;
      }
    }
    return true;
  });
  swr_free(&converter);
  benchmark::DoNotOptimize(extremes.data());
  return ok && !extremes.empty();
}

// The peer of the track conversion: decode, resample to 48 kHz stereo float, write.
bool PeerConversion(const std::string& path, const std::string& destination) {
  std::FILE* out = std::fopen(destination.c_str(), "wb");
  if (out == nullptr) return false;
  SwrContext* converter = nullptr;
  std::vector<float> floats;
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  const bool ok = DecodeSound(path, [&](AVCodecContext* codec, AVFrame* frame) {
    if (converter == nullptr) {
      if (swr_alloc_set_opts2(&converter, &stereo, AV_SAMPLE_FMT_FLT, 48000, &codec->ch_layout, codec->sample_fmt,
                              codec->sample_rate, 0, nullptr) < 0 ||
          swr_init(converter) < 0)
        return false;
    }
    const int count = frame == nullptr ? 0 : frame->nb_samples;
    const int room = swr_get_out_samples(converter, count);
    floats.resize(size_t(std::max(room, 0)) * 2);
    uint8_t* target = reinterpret_cast<uint8_t*>(floats.data());
    const int made = swr_convert(converter, &target, room,
                                 frame == nullptr ? nullptr : const_cast<const uint8_t**>(frame->extended_data), count);
    return made < 0 ? false : std::fwrite(floats.data(), sizeof(float) * 2, size_t(made), out) == size_t(made);
  });
  swr_free(&converter);
  av_channel_layout_uninit(&stereo);
  return std::fclose(out) == 0 && ok;
}

// The median processor time of a few runs of a peer in this process; negative when it fails.
double PeerProcessorSeconds(const std::function<bool()>& work) {
  std::vector<double> runs;
  for (int i = 0; i < kPeerRuns; ++i) {
    const double before = bench_peers::OwnProcessorSeconds();
    if (!work()) return -1.0;
    runs.push_back(bench_peers::OwnProcessorSeconds() - before);
  }
  return bench_peers::Median(runs);
}

// The libsndfile peer of the in-place import: the file read as floats in blocks, each
// channel's extremes over 256-frame bins.
bool SndfileOverview(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  const int channels = info.channels;
  std::vector<float> block(size_t(256) * 64 * size_t(channels));
  std::vector<float> extremes;
  extremes.reserve(size_t(info.frames / 256 + 1) * 4);
  sf_count_t got = 0;
  while ((got = sf_readf_float(file, block.data(), 256 * 64)) > 0) {
    for (sf_count_t bin = 0; bin < got; bin += 256) {
      const sf_count_t end = std::min<sf_count_t>(got, bin + 256);
      for (int c = 0; c < std::min(channels, 2); ++c) {
        float low = 0, high = 0;
        for (sf_count_t f = bin; f < end; ++f) {
          const float v = block[size_t(f) * size_t(channels) + size_t(c)];
          low = std::min(low, v);
          high = std::max(high, v);
        }
        extremes.push_back(low);
        extremes.push_back(high);
      }
    }
  }
  sf_close(file);
  benchmark::DoNotOptimize(extremes.data());
  return !extremes.empty();
}

bool ImportInPlace(const std::string& wave, const std::string& folder) {
  TVostDoc doc(48000, folder.c_str());
  TVostAudioFileHandler handler;
  ZzArchPtrArray objects;
  const ZzString path(wave.c_str());
  bool ok = false;
  try {
    ok = handler.CreateWSObjsFromFile(&doc, &objects, &path, nullptr, TVostWSObjPos{}, nullptr).IsOK();
  } catch (ZzException* e) {
    delete e;
  }
  for (long i = 0; i < objects.count; ++i) delete static_cast<TVostWSObj*>(objects[i]);
  return ok;
}

void RunInPlaceImport(benchmark::State& state, const std::string& wave, double soundSeconds) {
  av_log_set_level(AV_LOG_QUIET);
  VostRegisterDocumentModelClasses();
  if (wave.empty()) {
    state.SkipWithError("no WAVE source (ffmpeg command line missing?)");
    return;
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  std::vector<double> ours;
  std::vector<double> oursProcessor;
  for (auto _ : state) {
    TestFolder project("import-bench-project");
    const double processorBefore = bench_peers::OwnProcessorSeconds();
    const double seconds = SecondsOf([&] { return ImportInPlace(wave, project.Path()); });
    if (seconds < 0) {
      state.SkipWithError("the import failed");
      break;
    }
    oursProcessor.push_back(bench_peers::OwnProcessorSeconds() - processorBefore);
    ours.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
  const double peer = PeerProcessorSeconds([&] { return PeerOverview(wave); });
  if (peer <= 0) {
    state.SkipWithError("the ffmpeg libraries could not read the WAVE file");
    return;
  }
  const double sndfile = PeerProcessorSeconds([&] { return SndfileOverview(wave); });
  if (sndfile <= 0) {
    state.SkipWithError("libsndfile could not read the WAVE file");
    return;
  }
  const double mean = ours.empty() ? 0.0 : bench_peers::Median(ours);
  const double processor = oursProcessor.empty() ? 0.0 : bench_peers::Median(oursProcessor);
  state.counters["realtime_factor"] = mean > 0 ? soundSeconds / mean : 0.0;
  state.counters["cpu_seconds"] = processor;
  state.counters["ffmpeg_cpu_seconds"] = peer;
  state.counters["libsndfile_cpu_seconds"] = sndfile;
  state.counters["ratio_vs_ffmpeg"] = processor / peer;
  state.counters["ratio_vs_libsndfile"] = processor / sndfile;
}

void BM_InPlaceImportTenMinuteWave(benchmark::State& state) {
  const Sources& sources = TheSources();
  RunInPlaceImport(state, sources.waveMade ? sources.wave : std::string(), kSeconds);
}
BENCHMARK(BM_InPlaceImportTenMinuteWave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_InPlaceImportOneHourWave(benchmark::State& state) { RunInPlaceImport(state, OneHourWave(), 3600.0); }
BENCHMARK(BM_InPlaceImportOneHourWave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_ConvertTenMinuteMovieSoundTrack(benchmark::State& state) {
  av_log_set_level(AV_LOG_QUIET);
  const Sources& sources = TheSources();
  if (!sources.movieMade) {
    state.SkipWithError("no movie source (ffmpeg command line missing?)");
    return;
  }
  TestFolder project("import-bench-convert");
  const std::string destination = project.File("track.mtga");
  std::vector<double> ours;
  for (auto _ : state) {
    std::filesystem::remove(destination);
    const double seconds = SecondsOf([&] {
      try {
        // Track 1 is the picture, track 2 the sound.
        ME_ConvertQTAudioTrackToMTGAFile(ZzString(sources.movie.c_str()), 2, ZzString(destination.c_str()), 48000,
                                         nullptr);
        return true;
      } catch (ZzException* e) {
        delete e;
        return false;
      }
    });
    if (seconds < 0) {
      state.SkipWithError("the conversion failed");
      break;
    }
    ours.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  const std::string peerDestination = project.File("peer.raw");
  const double peer = PeerSeconds([&] { return PeerConversion(sources.movie, peerDestination); });
  if (peer <= 0) {
    state.SkipWithError("the ffmpeg libraries could not convert the sound track");
    return;
  }
  const double mean = ours.empty() ? 0.0 : bench_peers::Median(ours);
  state.counters["realtime_factor"] = mean > 0 ? kSeconds / mean : 0.0;
  state.counters["ffmpeg_realtime_factor"] = kSeconds / peer;
  state.counters["ratio_vs_ffmpeg"] = mean / peer;
}
BENCHMARK(BM_ConvertTenMinuteMovieSoundTrack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

