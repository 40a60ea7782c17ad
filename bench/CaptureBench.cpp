// Device output benchmark. A device takes 25 DV frames a second (PAL); the output keeps up
// when it makes frames faster than that. Each iteration encodes the same 100 pictures of
// 720×576 with their sound into DV frames written to a file sink; "realtime_factor" is
// frames made per second divided by 25. The peer is the ffmpeg command line encoding the
// same pictures (raw RGBA from a file) and silence to a DV stream file, in the same run;
// "ratio_vs_ffmpeg" is our time divided by its time (below 1 is faster; the peer's time
// includes its process start-up).
#include "Platform/Capture/QTDVFileSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 100;
constexpr int kWidth = 720;
constexpr int kHeight = 576;

// A moving gradient, so that no two frames are alike.
std::vector<QTImage> Pictures()
{
  std::vector<QTImage> pictures;
  for (int k = 0; k < kFrames; ++k) {
    QTImage picture = QTImage::ForOverwrite(kWidth, kHeight);
    uint8_t* p = picture.MakeWritable();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x, p += 4) {
        p[0] = uint8_t(x + k * 3);
        p[1] = uint8_t(y + k * 5);
        p[2] = uint8_t(x + y + k);
        p[3] = 255;
      }
    pictures.push_back(picture);
  }
  return pictures;
}

bool WriteRaw(const std::vector<QTImage>& pictures, const std::string& path)
{
  std::ofstream out(path, std::ios::binary);
  for (const QTImage& picture : pictures)
    out.write(reinterpret_cast<const char*>(picture.Data()), std::streamsize(picture.Stride() * kHeight));
  return bool(out);
}

bool Ours(const std::vector<QTImage>& pictures, const std::string& path)
{
  QTDVFileSink sink(path);
  QTDVStreamEncoder encoder;
  if (sink.Open(true) != kQTNoErr || encoder.Open(sink, true, 48000) != kQTNoErr)
    return false;
  std::vector<float> sound;
  for (int k = 0; k < kFrames; ++k) {
    sound.assign(size_t(encoder.SoundFramesForFrame(k)) * 2, 0.0f);
    if (encoder.WriteFrame(pictures[size_t(k)], sound.data()) != kQTNoErr)
      return false;
  }
  return encoder.Close() == kQTNoErr && sink.Close() == kQTNoErr;
}

bool Peer(const std::string& raw, const std::string& path)
{
  const std::string command = "ffmpeg -v error -y -threads 1 -f rawvideo -pix_fmt rgba -s 720x576 -r 25 -i '" + raw +
                              "' -f lavfi -t 4 -i anullsrc=r=48000:cl=stereo -frames:v " + std::to_string(kFrames) +
                              " -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -f dv '" + path + "'";
  return std::system(command.c_str()) == 0;
}

template <typename F>
double Seconds(F work, bool& ok)
{
  const auto start = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DVOutputFrames(benchmark::State& state)
{
  TestFolder folder("strovane-capture-bench");
  const std::vector<QTImage> pictures = Pictures();
  const std::string raw = folder.Path() + "/frames.rgba";
  if (!WriteRaw(pictures, raw)) {
    state.SkipWithError("cannot write the peer's input");
    return;
  }
  double ours = 0;
  double peer = 0;
  for (auto _ : state) {
    bool ok = false;
    ours += Seconds([&] { return Ours(pictures, folder.Path() + "/ours.dv"); }, ok);
    if (!ok) {
      state.SkipWithError("DV output failed");
      return;
    }
    state.PauseTiming();
    peer += Seconds([&] { return Peer(raw, folder.Path() + "/theirs.dv"); }, ok);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the ffmpeg command line (the peer) failed or is missing");
      return;
    }
  }
  const double frames = double(kFrames) * double(state.iterations());
  state.counters["ours_fps"] = frames / ours;
  state.counters["realtime_factor"] = frames / ours / 25.0;
  state.counters["ffmpeg_fps"] = frames / peer;
  state.counters["ratio_vs_ffmpeg"] = ours / peer;
}
BENCHMARK(BM_DVOutputFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
