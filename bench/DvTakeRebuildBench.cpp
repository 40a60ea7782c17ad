// The rebuild of a take killed before its movie index was written, as an open does it: an
// NTSC take with silent sound (what the take writer writes for a camera without sound, where
// every 8 bytes of silence look like the start of a frame), a PAL take with sound, and a
// file of small atoms that is no take at all. "bytes_per_second" is the take's size over the
// time; compare it with a plain read of the file ("read_bytes_per_second").
#include "Platform/Capture/DvTakeRecovery.h"
#include "Platform/Capture/DvTakeWriter.h"
#include "tests/Platform/Capture/DvFixture.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string BenchFileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A take of `frames` frames cut off before its index, as a kill leaves it, at `path`.
bool WriteKilledTake(const std::string& folder, const std::string& path, bool pal, int frames, bool silent)
{
  const std::string fixture = folder + "/fixture.dv";
  if (!WriteDvFixture(fixture, 10, pal, 48000))
    return false;
  const std::string raw = BenchFileBytes(fixture);
  const DvSystem system = pal ? DvSystem::kPal : DvSystem::kNtsc;
  const size_t size = DvFrameSize(system);
  const std::string closed = folder + "/closed.mov";
  std::filesystem::remove(closed);
  DvTakeWriter writer;
  if (writer.Open(closed, system, 48000) != kQTNoErr)
    return false;
  DvSound sound;
  for (int k = 0; k < frames; ++k) {
    const auto* frame = reinterpret_cast<const uint8_t*>(raw.data() + size * size_t(k % 10));
    if (silent)
      sound = DvSound();
    else if (!DvDecodeSound(frame, size, system, sound))
      return false;
    if (!writer.WriteFrame(frame, size, sound))
      return false;
  }
  const std::string killed = BenchFileBytes(closed);
  writer.Close();
  std::ofstream(path, std::ios::binary) << killed;
  return true;
}

double ReadRate(const std::string& path)
{
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> block(8 << 20);
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;)
    total += size_t(n);
  ::close(fd);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return double(total) / std::max(seconds, 1e-9);
}

void RunRebuild(benchmark::State& state, bool pal, int frames, bool silent)
{
  TestFolder folder("dv-take-rebuild-bench");
  const std::string take = folder.File("killed.mov");
  if (!WriteKilledTake(folder.Path(), take, pal, frames, silent)) {
    state.SkipWithError("no take could be written");
    return;
  }
  const std::string rebuilt = folder.File("rebuilt.mov");
  for (auto _ : state) {
    std::filesystem::remove(rebuilt);
    const DvTakeRebuild made = DvRebuildTake(take, rebuilt, 48000);
    if (made.status != kQTNoErr || made.frames != frames)
      state.SkipWithError("the rebuild failed");
  }
  const double bytes = double(std::filesystem::file_size(take));
  state.counters["bytes_per_second"] = benchmark::Counter(bytes * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["read_bytes_per_second"] = ReadRate(take);
}

void BM_DvTakeRebuildSilentNtsc(benchmark::State& state)
{
  RunRebuild(state, false, int(state.range(0)), true);
}
BENCHMARK(BM_DvTakeRebuildSilentNtsc)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DvTakeRebuildPal(benchmark::State& state)
{
  RunRebuild(state, true, int(state.range(0)), false);
}
BENCHMARK(BM_DvTakeRebuildPal)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();

// The open looks at every movie file: one of 8-byte atoms is walked atom by atom.
void BM_DvTakeIndexStateOfSmallAtoms(benchmark::State& state)
{
  TestFolder folder("dv-take-atoms-bench");
  const std::string path = folder.File("atoms.mov");
  {
    std::string atom("\0\0\0\x08" "free", 8), block;
    for (int i = 0; i < 8192; ++i)
      block += atom;
    std::ofstream out(path, std::ios::binary);
    for (int64_t written = 0; written < state.range(0); written += int64_t(block.size()))
      out << block;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(DvTakeIndexStateOf(path));
  state.counters["bytes_per_second"] =
      benchmark::Counter(double(std::filesystem::file_size(path)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DvTakeIndexStateOfSmallAtoms)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace


