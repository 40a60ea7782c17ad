#pragma once
// Helpers the benchmarks share to time a peer on the same work as ours.
//
// Every benchmark with a peer reports `ratio_vs_<peer>` = our time / the peer's time on the
// same work (below 1: we are faster). A peer that cannot run makes the benchmark fail with
// SkipWithError instead of leaving its counters out.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench_peers {

inline double Median(std::vector<double> values)
{
  if (values.empty())
    return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Seconds one run of a shell command takes, or a negative value when it fails.
inline double CommandSeconds(const std::string& command)
{
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1.0;
}

// Runs a shell command line and gives its resource use (the programs it waited for
// included); false when it could not run or failed.
inline bool RunForUsage(const std::string& line, struct rusage* usage)
{
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return ::wait4(child, &status, 0, usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline double TimevalSeconds(const timeval& t)
{
  return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// The peak resident size, in MiB, of one run of a shell command (the command itself, run
// with exec in place of the shell), or a negative value when it fails.
inline double CommandPeakMiB(const std::string& command)
{
  struct rusage usage {};
  return RunForUsage("exec " + command, &usage) ? static_cast<double>(usage.ru_maxrss) / 1024.0 : -1.0;
}

// The wall seconds and the processor seconds (user and system, the programs it started
// included) of one run of a shell command line; both negative when it fails.
struct CommandUse {
  double seconds = -1.0;
  double processorSeconds = -1.0;
};

inline CommandUse MeasureCommand(const std::string& command)
{
  struct rusage usage {};
  const auto start = std::chrono::steady_clock::now();
  if (!RunForUsage(command, &usage))
    return {};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          TimevalSeconds(usage.ru_utime) + TimevalSeconds(usage.ru_stime)};
}

// The processor seconds of this process so far, every thread's, user and system.
inline double OwnProcessorSeconds()
{
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return TimevalSeconds(usage.ru_utime) + TimevalSeconds(usage.ru_stime);
}

// What a command line spends on the work itself, as `measure` (CommandSeconds) takes it: the
// median of `runs` runs on the full input less the median of as many runs of the same command
// on a tiny input, which pays the same process start-up, option parsing and file opening.
// Negative when any run fails or the difference is not positive.
template <typename Measure>
double CommandWork(Measure measure, const std::string& full, const std::string& tiny, int runs = 3)
{
  std::vector<double> fullRuns;
  std::vector<double> tinyRuns;
  for (int i = 0; i < runs; ++i) {
    fullRuns.push_back(measure(full));
    tinyRuns.push_back(measure(tiny));
    if (fullRuns.back() < 0 || tinyRuns.back() < 0)
      return -1.0;
  }
  const double work = Median(fullRuns) - Median(tinyRuns);
  return work > 0 ? work : -1.0;
}

// The seconds of wall time a command line spends on the work itself (CommandWork).
inline double CommandWorkSeconds(const std::string& full, const std::string& tiny, int runs = 3)
{
  return CommandWork(CommandSeconds, full, tiny, runs);
}

// Runs the interleaved stereo input through process(in, out, frames) in blocks of `block`
// frames, once per benchmark iteration; sets `ns_per_frame` and `realtime_x` (at `rate`)
// and answers the nanoseconds per frame.
template <typename Process>
double TimeStereoBlocks(benchmark::State& state, const std::vector<float>& input, long block, double rate,
                        Process&& process)
{
  const long frames = static_cast<long>(input.size() / 2);
  std::vector<float> output(input.size());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (long at = 0; at < frames; at += block) {
      process(input.data() + 2 * at, output.data() + 2 * at, std::min(block, frames - at));
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  const auto end = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(end - start).count() /
                    (static_cast<double>(state.iterations()) * static_cast<double>(frames));
  state.counters["ns_per_frame"] = ns;
  state.counters["realtime_x"] = 1e9 / (ns * rate);
  return ns;
}

} // namespace bench_peers
