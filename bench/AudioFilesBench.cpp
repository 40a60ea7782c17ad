// Internal audio file throughput: a sequential write and read of stereo float frames
// (1 GiB by default; STROVANE_BENCH_MTGA_MB sets the size) beside a plain write()/read()
// loop over the same bytes, and the in-place read of a 16-bit stereo WAVE as a real-time
// factor beside `sox` converting the same file to float.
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
  state.counters["plain_MBps"] = bytes / peer / 1e6;
  state.counters["ratio_to_plain"] = peer / ours;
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

// One minute of 16-bit stereo at 48 kHz.
std::string MakeWave(const TestFolder& folder, long long frames) {
  const std::string path = folder.File("in-place.wav");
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

void BM_WaveReadInPlace(benchmark::State& state) {
  TestFolder folder;
  const long long frames = 48000LL * 60 / kBlockFrames * kBlockFrames;
  const std::string path = MakeWave(folder, frames);
  const double audioSeconds = double(frames) / 48000.0;
  std::vector<float> block(size_t(kBlockFrames) * kChannels);
  const std::string sox = "sox '" + path + "' -t raw -e floating-point -b 32 '" +
                          folder.File("sox.raw") + "' 2>/dev/null";
  for (auto _ : state) {
    const auto start = Clock::now();
    MESFPAudioFile file;
    file.OpenRead(path.c_str());
    for (long long pos = 0; pos < frames; pos += kBlockFrames) {
      file.ReadFloat32ContentToFlatBuffer(block.data(), pos, kBlockFrames);
      benchmark::DoNotOptimize(block.data());
    }
    file.Close();
    const double ours = Seconds(start);
    const auto soxStart = Clock::now();
    const int soxStatus = std::system(sox.c_str());
    const double peer = Seconds(soxStart);
    state.SetIterationTime(ours);
    state.counters["realtime_factor"] = audioSeconds / ours;
    if (soxStatus == 0) {
      state.counters["sox_realtime_factor"] = audioSeconds / peer;
      state.counters["ratio_to_sox"] = peer / ours;
    }
  }
}

}  // namespace

BENCHMARK(BM_MTGASequentialWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MTGASequentialRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveReadInPlace)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
