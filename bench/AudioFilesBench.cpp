// Internal audio file throughput: a sequential write and read of stereo float frames
// (1 GiB by default; STROVANE_BENCH_MTGA_MB sets the size) beside a plain write()/read()
// loop over the same bytes, and the in-place read of a 16-bit stereo WAVE to float as a
// real-time factor beside `sox` converting the same file to float. sox's start-up and set-up
// are taken out by subtracting a run on a tiny file, and its output is thrown away, so that
// both sides pay for reading and converting only.
//
// `ratio_vs_<peer>` is our time / the peer's time on the same work (below 1 is faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/AudioFile/AudioFile.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "bench/BenchPeers.h"
#include "tests/support/TestFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kBlockFrames = 65536;
constexpr int kChannels = 2;

long long TotalFrames() {
  const char* mb = std::getenv("STROVANE_BENCH_MTGA_MB");
  const long long bytes = (mb != nullptr ? std::atoll(mb) : 1024) * 1024 * 1024;
  return std::max(kBlockFrames, bytes / (kChannels * 4) / kBlockFrames * kBlockFrames);
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<float> Block() {
  std::vector<float> block(size_t(kBlockFrames) * kChannels);
  for (size_t i = 0; i < block.size(); ++i) block[i] = float(i % 1000) / 1000.0f;
  return block;
}

double PlainWrite(const std::string& path, const std::vector<float>& block, long long frames) {
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (long long done = 0; done < frames; done += kBlockFrames) {
    if (::write(fd, block.data(), block.size() * 4) < 0) break;
  }
  ::close(fd);
  return Seconds(start);
}

double PlainRead(const std::string& path, std::vector<float>& block) {
  const auto start = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  while (::read(fd, block.data(), block.size() * 4) > 0) benchmark::DoNotOptimize(block.data());
  ::close(fd);
  return Seconds(start);
}

void SetThroughputCounters(benchmark::State& state, double bytes, double ours, double peer) {
  state.counters["MBps"] = bytes / ours / 1e6;
  state.counters["posix_io_MBps"] = bytes / peer / 1e6;
  state.counters["ratio_vs_posix_io"] = ours / peer;
}

void BM_MTGASequentialWrite(benchmark::State& state) {
  TestFolder folder;
  const long long frames = TotalFrames();
  const std::vector<float> block = Block();
  const std::string path = folder.File("write.mtga");
  for (auto _ : state) {
    const auto start = Clock::now();
    MEMTGAAudioFile file;
    file.OpenSaveMTGA(path.c_str(), 48000, kChannels, kMEMTGAAudioFileFmtFloat32);
    for (long long done = 0; done < frames; done += kBlockFrames) {
      file.WriteFloat32Frames(block.data(), kBlockFrames);
    }
    file.Close();
    const double ours = Seconds(start);
    std::filesystem::remove(path);
    const double peer = PlainWrite(folder.File("plain.raw"), block, frames);
    std::filesystem::remove(folder.File("plain.raw"));
    state.SetIterationTime(ours);
    SetThroughputCounters(state, double(frames) * kChannels * 4, ours, peer);
  }
}

void BM_MTGASequentialRead(benchmark::State& state) {
  TestFolder folder;
  const long long frames = TotalFrames();
  std::vector<float> block = Block();
  const std::string path = folder.File("read.mtga");
  {
    MEMTGAAudioFile file;
    file.OpenSaveMTGA(path.c_str(), 48000, kChannels, kMEMTGAAudioFileFmtFloat32);
    for (long long done = 0; done < frames; done += kBlockFrames) {
      file.WriteFloat32Frames(block.data(), kBlockFrames);
    }
    file.Close();
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    MEMTGAAudioFile file;
    file.OpenReadMTGA(path.c_str());
    for (long long pos = 0; pos < frames; pos += kBlockFrames) {
      file.ReadFloat32ContentToFlatBuffer(block.data(), pos, kBlockFrames);
      benchmark::DoNotOptimize(block.data());
    }
    file.Close();
    const double ours = Seconds(start);
    const double peer = PlainRead(path, block);
    state.SetIterationTime(ours);
    SetThroughputCounters(state, double(frames) * kChannels * 4, ours, peer);
  }
}

// `frames` frames of 16-bit stereo at 48 kHz, a whole number of blocks.
std::string MakeWave(const TestFolder& folder, const std::string& name, long long frames) {
  const std::string path = folder.File(name);
  AudioStreamBasicDescription format;
  format.sampleRate = 48000;
  format.formatID = kAudioStreamFormatLinearPCM;
  format.formatFlags = kAudioStreamFlagSignedInteger | kAudioStreamFlagPacked;
  format.framesPerPacket = 1;
  format.channelsPerFrame = kChannels;
  format.bitsPerChannel = 16;
  format.bytesPerFrame = format.bytesPerPacket = 4;
  std::unique_ptr<AudioFile> file;
  AudioFile::Create(path, kAudioFileTypeWAVE, format, file);
  std::vector<int16_t> block(size_t(kBlockFrames) * kChannels);
  for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t((i * 37) % 20000 - 10000);
  for (long long pos = 0; pos < frames; pos += kBlockFrames) {
    file->WriteBytes(pos * 4, uint32_t(block.size() * 2), block.data());
  }
  file->Close();
  return path;
}

// sox converting a WAVE to raw 32-bit float on its standard output, thrown away. Never an
// output file of /dev/null: sox removes its output file when it fails, and as root that
// removes the device.
std::string SoxToFloat(const std::string& path) {
  return "sox '" + path + "' -t raw -e floating-point -b 32 - 2>/dev/null >/dev/null";
}

void BM_WaveReadInPlace(benchmark::State& state) {
  TestFolder folder;
  const long long frames = 48000LL * 60 / kBlockFrames * kBlockFrames;
  const long long tinyFrames = kBlockFrames;
  const std::string path = MakeWave(folder, "in-place.wav", frames);
  const std::string tiny = MakeWave(folder, "tiny.wav", tinyFrames);
  const double peer = bench_peers::CommandWorkSeconds(SoxToFloat(path), SoxToFloat(tiny));
  if (peer <= 0) {
    state.SkipWithError("sox (the peer) did not run");
    return;
  }
  const double peerPerFrame = peer / double(frames - tinyFrames);
  std::vector<float> block(size_t(kBlockFrames) * kChannels);
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = Clock::now();
    MESFPAudioFile file;
    file.OpenRead(path.c_str());
    for (long long pos = 0; pos < frames; pos += kBlockFrames) {
      file.ReadFloat32ContentToFlatBuffer(block.data(), pos, kBlockFrames);
      benchmark::DoNotOptimize(block.data());
    }
    file.Close();
    runs.push_back(Seconds(start));
    state.SetIterationTime(runs.back());
  }
  const double ours = bench_peers::Median(runs);
  state.counters["realtime_factor"] = 1.0 / 48000.0 / (ours / double(frames));
  state.counters["sox_realtime_factor"] = 1.0 / 48000.0 / peerPerFrame;
  state.counters["ratio_vs_sox"] = ours / double(frames) / peerPerFrame;
}

}  // namespace

BENCHMARK(BM_MTGASequentialWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MTGASequentialRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveReadInPlace)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
