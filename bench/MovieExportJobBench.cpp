// The export menu actions' work, timed on real documents.
//
// BM_TenTracksToSoundFile: ten stereo 16-bit WAVE files of 30 s used in place as clips of a
// 48 kHz document, rendered through the mixing model and written as one 16-bit AIFF.
// `realtime_x` is seconds of sound per second of work (the goal is at least 20).
//
// BM_MovieExportJob: a document of one DV PAL clip (two seconds) and one stereo sound,
// exported by the movie export job (DV pictures and 32-bit float sound in a movie file).
// The peer, in the same process, is FFmpeg's own: its DV decoder on the same DV file, its DV
// encoder and its mov muxer writing the same kind of file (DV PAL 'dvcp' 720 × 576 and the
// same sound as 32-bit float), one thread each as ours. `ratio_vs_ffmpeg` is our time / the
// peer's time (below 1 is faster; the goal is at most 1 / 0.9). `cpu_ratio_vs_ffmpeg` is the
// same ratio of the processor time the process spent (all its threads), which a loaded
// machine disturbs far less than the time on the clock. Both share the process's heap: the
// DV frames (144,000 bytes each) sit where the C library grows and shrinks its heap, so the
// peer's processor time moves by up to a fifth with the state the export before it left
// (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=67108864
// takes that out when comparing two builds).
//
// BM_LongMovieExportJob: the same with a sound of twenty seconds, so that eighteen seconds of
// the document's background (a white still) follow the clip's pictures. The peer encodes the
// same white picture (made once) for each of them, as a movie of the clip padded to the
// sound's length would be encoded; ours encodes a picture that repeats the one before once and
// copies its packet after (`repeated_pictures` says how many of the pictures were such), so
// this case measures that shortcut more than the encoding.
// BM_LongMovieExportJobEveryPictureDiffers: twenty seconds of DV pictures, every one unlike
// the one before, and the sound: both decode and encode each picture.
//
// BM_SelectionExportJob: the movie export job exports the upper of two DV PAL clips laid
// over each other for two seconds (the selection, shown through the visibility predicate),
// and the whole of a document holding that clip alone (the same two seconds of the same
// pictures), in the same run. `throughput_ratio` = selection pictures per second /
// whole-document pictures per second (the goal is at least 0.9); `ratio_vs_whole_document`
// is the selection's time / the whole document's. `both_layers_fps`: the whole of the
// two-clip document (both layers and the cross-fade between them).
//
// BM_MovieExportPeakMemory/SECONDS: the movie export job on a document of one DV PAL clip
// (two seconds) and one stereo sound of SECONDS used in place. `peak_MiB` is the process's
// peak resident size during the job (the kernel's high-water mark, reset just before it);
// `growth_MiB` is that peak less the resident size before the job.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "Source/MI/Dialogs/MIMovieExport.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostAudioFileHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"
#include "Vost/MEMixingTestSupport.h"
#include "Zz/ZzException.h"
#include "Zz/ZzString.h"
#include "bench/BenchMovieSources.h"
#include "bench/BenchPeers.h"
#include "bench/BenchReferencingServices.h"
#include "support/TestFolder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Processor seconds of the whole process so far.
double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string Tone(const TestFolder& folder, const std::string& name, double seconds, int frequency) {
  const std::string path = folder.File(name);
  const std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=" + std::to_string(frequency) +
                              ":sample_rate=48000:duration=" + std::to_string(seconds) + "' -ac 2 '" + path + "'";
  return Run(command) ? path : std::string();
}

bool UseInPlace(TVostDoc& doc, const std::string& path, int vpos) {
  TVostAudioFileHandler handler;
  ZzArchPtrArray clips;
  const ZzString file(path.c_str());
  try {
    return handler.CreateWSObjsFromFile(&doc, &clips, &file, nullptr, {doc.GetTLC(), 0, 0, vpos}, nullptr).IsOK() &&
           clips.CountItems() >= 1;
  } catch (ZzException* e) {
    delete e;
    return false;
  }
}

// FFmpeg's own DV decoder, DV encoder and mov muxer, on one thread each, turning a DV file
// and a 16-bit sound file into a movie of DV PAL 'dvcp' pictures and 32-bit float sound, the
// sound written up to each picture's end before it as the export job does. Releases all it
// holds whatever happens.
class FFmpegMoviePeer {
public:
  ~FFmpegMoviePeer()
  {
    av_frame_free(&fPicture);
    av_frame_free(&fDecodedSound);
    av_frame_free(&fSoundFrame);
    av_frame_free(&fWhite);
    av_packet_free(&fPacket);
    avcodec_free_context(&fVideoDecoder);
    avcodec_free_context(&fSoundDecoder);
    avcodec_free_context(&fVideoEncoder);
    avcodec_free_context(&fSoundEncoder);
    avformat_close_input(&fVideoIn);
    avformat_close_input(&fSoundIn);
    if (fOut && fOut->pb)
      avio_closep(&fOut->pb);
    avformat_free_context(fOut);
  }

  // False when any step fails. Past the video file's pictures, white ones up to `pictures` in
  // all.
  bool Run(const std::string& video, const std::string& sound, const std::string& out, int64_t pictures)
  {
    if (!OpenInput(video, AVMEDIA_TYPE_VIDEO, fVideoIn, fVideoStream, fVideoDecoder) ||
        !OpenInput(sound, AVMEDIA_TYPE_AUDIO, fSoundIn, fSoundStream, fSoundDecoder) ||
        avformat_alloc_output_context2(&fOut, nullptr, "mov", out.c_str()) < 0 || !OpenEncoders() ||
        avio_open(&fOut->pb, out.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(fOut, nullptr) < 0)
      return false;
    fPacket = av_packet_alloc();
    fPicture = av_frame_alloc();
    fDecodedSound = av_frame_alloc();
    fSoundFrame = av_frame_alloc();
    if (!fPacket || !fPicture || !fDecodedSound || !fSoundFrame)
      return false;
    int64_t written = 0;
    while (av_read_frame(fVideoIn, fPacket) >= 0) {
      const bool ours = fPacket->stream_index == fVideoStream;
      const bool sent = !ours || avcodec_send_packet(fVideoDecoder, fPacket) >= 0;
      av_packet_unref(fPacket);
      if (!sent)
        return false;
      while (ours && avcodec_receive_frame(fVideoDecoder, fPicture) >= 0) {
        if (!WriteSoundUpTo((written + 1) * 48000 / 25))
          return false;
        fPicture->pts = written++;
        fPicture->pict_type = AV_PICTURE_TYPE_NONE;
        const bool encoded = Encode(fVideoEncoder, fOut->streams[0], fPicture);
        av_frame_unref(fPicture);
        if (!encoded)
          return false;
      }
    }
    if (written == 0 || !MakeWhite())
      return false;
    for (; written < pictures; ++written) {
      fWhite->pts = written;
      if (!WriteSoundUpTo((written + 1) * 48000 / 25) || !Encode(fVideoEncoder, fOut->streams[0], fWhite))
        return false;
    }
    return WriteSoundUpTo(INT64_MAX) && Encode(fVideoEncoder, fOut->streams[0], nullptr) &&
           Encode(fSoundEncoder, fOut->streams[1], nullptr) && av_write_trailer(fOut) >= 0;
  }

private:
  // White in the DV encoder's format and range.
  bool MakeWhite()
  {
    if (!(fWhite = av_frame_alloc()))
      return false;
    fWhite->format = AV_PIX_FMT_YUV420P;
    fWhite->width = 720;
    fWhite->height = 576;
    if (av_frame_get_buffer(fWhite, 0) < 0)
      return false;
    for (int plane = 0; plane < 3; ++plane)
      for (int y = 0; y < (plane ? 288 : 576); ++y)
        std::fill_n(fWhite->data[plane] + y * fWhite->linesize[plane], plane ? 360 : 720, plane ? 128 : 235);
    return true;
  }

  static bool OpenInput(const std::string& path, AVMediaType type, AVFormatContext*& format, int& stream,
                        AVCodecContext*& decoder)
  {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0)
      return false;
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (stream < 0 || !codec || !(decoder = avcodec_alloc_context3(codec)) ||
        avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0)
      return false;
    decoder->thread_count = 1;
    return avcodec_open2(decoder, codec, nullptr) >= 0;
  }

  bool OpenEncoders()
  {
    const AVCodec* dv = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_F32BE);
    AVStream* pictures = avformat_new_stream(fOut, nullptr);
    AVStream* sound = avformat_new_stream(fOut, nullptr);
    if (!dv || !pcm || !pictures || !sound || !(fVideoEncoder = avcodec_alloc_context3(dv)) ||
        !(fSoundEncoder = avcodec_alloc_context3(pcm)))
      return false;
    fVideoEncoder->width = 720;
    fVideoEncoder->height = 576;
    fVideoEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
    fVideoEncoder->time_base = AVRational{1, 25};
    fVideoEncoder->framerate = AVRational{25, 1};
    fVideoEncoder->sample_aspect_ratio = AVRational{1, 1};
    fVideoEncoder->thread_count = 1;
    fSoundEncoder->sample_fmt = AV_SAMPLE_FMT_FLT;
    fSoundEncoder->sample_rate = 48000;
    av_channel_layout_default(&fSoundEncoder->ch_layout, 2);
    fSoundEncoder->time_base = AVRational{1, 48000};
    if (avcodec_open2(fVideoEncoder, dv, nullptr) < 0 || avcodec_open2(fSoundEncoder, pcm, nullptr) < 0 ||
        avcodec_parameters_from_context(pictures->codecpar, fVideoEncoder) < 0 ||
        avcodec_parameters_from_context(sound->codecpar, fSoundEncoder) < 0)
      return false;
    pictures->codecpar->codec_tag = MKTAG('d', 'v', 'c', 'p');
    sound->codecpar->codec_tag = MKTAG('f', 'l', '3', '2');
    pictures->time_base = fVideoEncoder->time_base;
    sound->time_base = fSoundEncoder->time_base;
    return true;
  }

  bool Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame)
  {
    if (avcodec_send_frame(encoder, frame) < 0)
      return false;
    AVPacket* packet = av_packet_alloc();
    int received = 0;
    while ((received = avcodec_receive_packet(encoder, packet)) >= 0) {
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(fOut, packet) < 0)
        received = AVERROR(EIO);
    }
    av_packet_free(&packet);
    return received == AVERROR(EAGAIN) || received == AVERROR_EOF;
  }

  // Decodes the sound file until `frames` sample frames (or all) are converted to float and
  // encoded.
  bool WriteSoundUpTo(int64_t frames)
  {
    while (fSoundWritten + int64_t(fPending.size() / 2) < frames && !fSoundEnded) {
      if (avcodec_receive_frame(fSoundDecoder, fDecodedSound) >= 0) {
        const auto* in = reinterpret_cast<const int16_t*>(fDecodedSound->data[0]);
        const int channels = fDecodedSound->ch_layout.nb_channels;
        for (int i = 0; i < fDecodedSound->nb_samples; ++i)
          for (int c = 0; c < 2; ++c)
            fPending.push_back(float(in[i * channels + std::min(c, channels - 1)]) / 32768.0f);
        av_frame_unref(fDecodedSound);
        continue;
      }
      if (av_read_frame(fSoundIn, fPacket) < 0) {
        fSoundEnded = true;
        avcodec_send_packet(fSoundDecoder, nullptr);
        while (avcodec_receive_frame(fSoundDecoder, fDecodedSound) >= 0)
          av_frame_unref(fDecodedSound);
        break;
      }
      const bool sent = fPacket->stream_index != fSoundStream || avcodec_send_packet(fSoundDecoder, fPacket) >= 0;
      av_packet_unref(fPacket);
      if (!sent)
        return false;
    }
    const int64_t count = std::min<int64_t>(int64_t(fPending.size() / 2), frames - fSoundWritten);
    if (count <= 0)
      return true;
    av_frame_unref(fSoundFrame);
    fSoundFrame->format = AV_SAMPLE_FMT_FLT;
    fSoundFrame->sample_rate = 48000;
    fSoundFrame->nb_samples = int(count);
    if (av_channel_layout_copy(&fSoundFrame->ch_layout, &fSoundEncoder->ch_layout) < 0 ||
        av_frame_get_buffer(fSoundFrame, 0) < 0)
      return false;
    std::copy(fPending.begin(), fPending.begin() + count * 2, reinterpret_cast<float*>(fSoundFrame->data[0]));
    fPending.erase(fPending.begin(), fPending.begin() + count * 2);
    fSoundFrame->pts = fSoundWritten;
    fSoundWritten += count;
    return Encode(fSoundEncoder, fOut->streams[1], fSoundFrame);
  }

  AVFormatContext* fVideoIn = nullptr;
  AVFormatContext* fSoundIn = nullptr;
  AVFormatContext* fOut = nullptr;
  int fVideoStream = -1;
  int fSoundStream = -1;
  AVCodecContext* fVideoDecoder = nullptr;
  AVCodecContext* fSoundDecoder = nullptr;
  AVCodecContext* fVideoEncoder = nullptr;
  AVCodecContext* fSoundEncoder = nullptr;
  AVPacket* fPacket = nullptr;
  AVFrame* fPicture = nullptr;
  AVFrame* fDecodedSound = nullptr;
  AVFrame* fSoundFrame = nullptr;
  AVFrame* fWhite = nullptr;
  std::vector<float> fPending;
  int64_t fSoundWritten = 0;
  bool fSoundEnded = false;
};

// The peer's seconds on the clock, or a negative value when it fails; `cpu` gets its
// processor seconds.
double PeerSeconds(const std::string& video, const std::string& sound, const std::string& out, int64_t pictures,
                   double& cpu)
{
  std::remove(out.c_str());
  const double cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  FFmpegMoviePeer peer;
  const bool ok = peer.Run(video, sound, out, pictures);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = ProcessCpuSeconds() - cpuStart;
  return ok ? seconds : -1.0;
}

void BM_TenTracksToSoundFile(benchmark::State& state) {
  constexpr double kSeconds = 30.0;
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  TestFolder folder("ten-track-export-bench");
  std::vector<std::string> tracks;
  for (int i = 0; i < 10; ++i) {
    tracks.push_back(Tone(folder, "track" + std::to_string(i) + ".wav", kSeconds, 110 * (i + 1)));
    if (tracks.back().empty()) {
      state.SkipWithError("ffmpeg could not make the tracks");
      return;
    }
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  TestFolder project("ten-track-export-project");
  {
    TVostDoc doc(48000, project.Path().c_str());
    doc.CoreAudioHasChanged();
    bool ok = true;
    for (int i = 0; i < 10 && ok; ++i) ok = UseInPlace(doc, tracks[size_t(i)], i);
    ZzArchPtrArray objects;
    for (long i = 0; i < doc.GetTLC()->GetChildrenCount(); ++i) objects.AddItem(doc.GetTLC()->GetChild(i));
    if (!ok) state.SkipWithError("the tracks could not be used in place");
    const std::string output = folder.File("Mix.aiff");
    std::vector<double> times;
    for (auto _ : state) {
      if (!ok) break;
      std::remove(output.c_str());
      const auto start = std::chrono::steady_clock::now();
      try {
        MEExportToExternalFile(&objects, ZzString(output.c_str()), false, 0, 0, false, false, false, 2, 48000,
                               kMEExportFileTypeAIFF, kMEExportSample16Bit, nullptr);
      } catch (ZzException* e) {
        state.SkipWithError("the export failed");
        delete e;
        break;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      times.push_back(seconds);
      state.SetIterationTime(seconds);
    }
    if (!times.empty()) {
      const double realtime = kSeconds / bench_peers::Median(times);
      state.counters["realtime_x"] = realtime;
      std::printf("ten tracks to a sound file: %.1fx real time (goal 20x)\n", realtime);
    }
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}
BENCHMARK(BM_TenTracksToSoundFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The export job on a document of a DV clip of `clipSeconds` and a sound of `soundSeconds` (at
// least as long), against the peer.
void MovieExportJob(benchmark::State& state, int soundSeconds, int clipSeconds = 2) {
  const int clipFrames = clipSeconds * 25;
  const int frames = std::max(clipFrames, soundSeconds * 25);
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  movie_bench::Sources sources("movie-export-job-bench", 25, clipFrames);
  const std::string tone = sources.ready ? Tone(sources.folder, "tone.wav", frames / 25.0, 440) : std::string();
  if (tone.empty()) {
    state.SkipWithError("no sources (ffmpeg command line missing?)");
    return;
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  const std::string package = sources.folder.File("Bench.ZOK");
  std::filesystem::create_directory(package);
  {
    TVostDoc doc(48000, package.c_str());
    doc.CoreAudioHasChanged();
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
    new TVideoClip("picture", sources.dvA, doc.GetVideoDocument(), nullptr, &err, pos);
    const bool ok = UseInPlace(doc, tone, 1);
    if (!ok) state.SkipWithError("the sound could not be used in place");
    MIMovieExportRequest request;
    request.doc = &doc;
    const std::string target = MIMovieExportJob::TargetPathFor(package);
    const std::string peerTarget = sources.folder.File("peer.mov");
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> oursCpu;
    std::vector<double> theirsCpu;
    for (auto _ : state) {
      if (!ok) break;
      std::remove(target.c_str());
      MIMovieExportJob job;
      const double cpuStart = ProcessCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      const MIMovieExportResult result = job.run(request);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double cpu = ProcessCpuSeconds() - cpuStart;
      if (result != MIMovieExportResult::kExported) {
        state.SkipWithError("the export failed");
        break;
      }
      double peerCpu = 0;
      const double peer = PeerSeconds(sources.dvA, tone, peerTarget, frames, peerCpu);
      if (peer <= 0) {
        state.SkipWithError("the FFmpeg peer failed");
        break;
      }
      ours.push_back(seconds);
      theirs.push_back(peer);
      oursCpu.push_back(cpu);
      theirsCpu.push_back(peerCpu);
      state.SetIterationTime(seconds);
    }
    if (!ours.empty() && ours.size() == theirs.size()) {
      const double mine = bench_peers::Median(ours);
      const double peer = bench_peers::Median(theirs);
      const double mineCpu = bench_peers::Median(oursCpu);
      const double peerCpu = bench_peers::Median(theirsCpu);
      state.counters["ours_fps"] = frames / mine;
      state.counters["ffmpeg_fps"] = frames / peer;
      state.counters["ratio_vs_ffmpeg"] = mine / peer;
      state.counters["ours_cpu_ms"] = mineCpu * 1e3;
      state.counters["ffmpeg_cpu_ms"] = peerCpu * 1e3;
      state.counters["cpu_ratio_vs_ffmpeg"] = peerCpu > 0 ? mineCpu / peerCpu : 0.0;
      state.counters["repeated_pictures"] = frames - clipFrames;
      std::printf("movie export of %d pictures (%d of them repeating the one before, copied): %.0f pictures/s, "
                  "FFmpeg's encoder %.0f pictures/s: ratio_vs_ffmpeg %.2f (goal <= 1.11)\n",
                  frames, frames - clipFrames, frames / mine, frames / peer, mine / peer);
    }
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}

void BM_MovieExportJob(benchmark::State& state) { MovieExportJob(state, 2); }
BENCHMARK(BM_MovieExportJob)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_LongMovieExportJob(benchmark::State& state) { MovieExportJob(state, 20); }
BENCHMARK(BM_LongMovieExportJob)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LongMovieExportJobEveryPictureDiffers(benchmark::State& state) { MovieExportJob(state, 20, 20); }
BENCHMARK(BM_LongMovieExportJobEveryPictureDiffers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SelectionExportJob(benchmark::State& state) {
  constexpr int kFrames = 50;
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  movie_bench::Sources sources("selection-export-job-bench", 25, kFrames);
  if (!sources.ready) {
    state.SkipWithError("no sources (ffmpeg command line missing?)");
    return;
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  // Two documents: the clip over another one (the selection's), and the clip alone.
  const std::string layered = sources.folder.File("Layered.ZOK");
  const std::string alone = sources.folder.File("Alone.ZOK");
  std::filesystem::create_directory(layered);
  std::filesystem::create_directory(alone);
  {
    TVostDoc doc(48000, layered.c_str());
    TVostDoc single(48000, alone.c_str());
    doc.CoreAudioHasChanged();
    single.CoreAudioHasChanged();
    VostErr err;
    TVostWSObjPos upperPos{doc.GetTLC(), 0, 0, 1};
    auto* upper = new TVideoClip("upper", sources.dvA, doc.GetVideoDocument(), nullptr, &err, upperPos);
    TVostWSObjPos lowerPos{doc.GetTLC(), 0, 0, 0};
    new TVideoClip("lower", sources.dvB, doc.GetVideoDocument(), nullptr, &err, lowerPos);
    TVostWSObjPos alonePos{single.GetTLC(), 0, 0, 0};
    new TVideoClip("upper", sources.dvA, single.GetVideoDocument(), nullptr, &err, alonePos);
    MIMovieExportRequest selection;
    selection.doc = &doc;
    selection.setting = kMIExportSelection;
    selection.selected = {upper};
    selection.selectionHasVideo = true;
    MIMovieExportRequest whole;
    whole.doc = &single;
    MIMovieExportRequest layers;
    layers.doc = &doc;
    const MIMovieExportRequest* requests[] = {&selection, &whole, &layers};
    std::vector<double> seconds[3];
    for (auto _ : state) {
      for (int which = 0; which < 3; ++which) {
        const std::string target = MIMovieExportJob::TargetPathFor(requests[which]->doc->GetProjectFolderPath());
        std::remove(target.c_str());
        MIMovieExportJob job;
        const auto start = std::chrono::steady_clock::now();
        const MIMovieExportResult result = job.run(*requests[which]);
        seconds[which].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != MIMovieExportResult::kExported) {
          state.SkipWithError("the export failed");
          break;
        }
      }
      state.SetIterationTime(seconds[0].back());
    }
    if (seconds[0].size() == seconds[1].size() && !seconds[0].empty()) {
      const double mine = bench_peers::Median(seconds[0]);
      const double all = bench_peers::Median(seconds[1]);
      state.counters["selection_fps"] = kFrames / mine;
      state.counters["whole_document_fps"] = kFrames / all;
      state.counters["throughput_ratio"] = all / mine;
      state.counters["ratio_vs_whole_document"] = mine / all;
      if (seconds[2].size() == seconds[0].size())
        state.counters["both_layers_fps"] = kFrames / bench_peers::Median(seconds[2]);
    }
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}
BENCHMARK(BM_SelectionExportJob)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The kernel's resident high-water mark and current resident size of this process, in MiB.
double StatusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
  }
  return -1.0;
}

bool ResetPeakResidentSize() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

void BM_MovieExportPeakMemory(benchmark::State& state) {
  const double soundSeconds = static_cast<double>(state.range(0));
  VostRegisterDocumentModelClasses();
  mixing_test::UseDevice(48000, 2, 256, "Bench");
  movie_bench::Sources sources("movie-export-memory-bench", 25, 50);
  const std::string tone = sources.ready ? Tone(sources.folder, "tone.wav", soundSeconds, 440) : std::string();
  if (tone.empty()) {
    state.SkipWithError("no sources (ffmpeg command line missing?)");
    return;
  }
  ReferencingServices services;
  TVostMediaEngine::SetApplicationServices(&services);
  const std::string package = sources.folder.File("Bench.ZOK");
  std::filesystem::create_directory(package);
  {
    TVostDoc doc(48000, package.c_str());
    doc.CoreAudioHasChanged();
    VostErr err;
    TVostWSObjPos pos{doc.GetTLC(), 0, 0, 0};
    new TVideoClip("picture", sources.dvA, doc.GetVideoDocument(), nullptr, &err, pos);
    const bool ok = UseInPlace(doc, tone, 1);
    if (!ok) state.SkipWithError("the sound could not be used in place");
    MIMovieExportRequest request;
    request.doc = &doc;
    const std::string target = MIMovieExportJob::TargetPathFor(package);
    double peak = 0, growth = 0;
    for (auto _ : state) {
      if (!ok) break;
      std::remove(target.c_str());
      if (!ResetPeakResidentSize()) {
        state.SkipWithError("the peak resident size cannot be reset");
        break;
      }
      const double before = StatusMiB("VmRSS:");
      MIMovieExportJob job;
      const auto start = std::chrono::steady_clock::now();
      const MIMovieExportResult result = job.run(request);
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (result != MIMovieExportResult::kExported) {
        state.SkipWithError("the export failed");
        break;
      }
      peak = std::max(peak, StatusMiB("VmHWM:"));
      growth = std::max(growth, StatusMiB("VmHWM:") - before);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["growth_MiB"] = growth;
    std::remove(target.c_str());
    // The ffmpeg command line on the same sources: the pictures copied, the sound written as
    // the same 32-bit float samples.
    const std::string peerTarget = sources.folder.File("peer.mov");
    const double theirs = bench_peers::CommandPeakMiB("ffmpeg -v error -y -i '" + sources.dvA + "' -i '" + tone +
                                                      "' -map 0:v -map 1:a -c:v copy -c:a pcm_f32be '" + peerTarget +
                                                      "' </dev/null");
    if (theirs > 0) {
      state.counters["ffmpeg_peak_MiB"] = theirs;
      std::printf("movie export with %.0f s of sound: peak %.0f MiB (%.0f MiB more than before it), ffmpeg %.0f MiB\n",
                  soundSeconds, peak, growth, theirs);
    } else {
      state.SkipWithError("the ffmpeg peer failed");
    }
    std::remove(peerTarget.c_str());
  }
  TVostMediaEngine::SetApplicationServices(nullptr);
}
BENCHMARK(BM_MovieExportPeakMemory)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
