#pragma once
// Helpers the benchmarks share to time a peer on the same work as ours.
//
// Every benchmark with a peer reports `ratio_vs_<peer>` = our time / the peer's time on the
// same work (below 1: we are faster). A peer that cannot run makes the benchmark fail with
// SkipWithError instead of leaving its counters out.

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

// The seconds a command line spends on the work itself: the median of `runs` runs on the
// full input less the median of as many runs of the same command on a tiny input, which
// pays the same process start-up, option parsing and file opening. Negative when any run
// fails or the difference is not positive.
inline double CommandWorkSeconds(const std::string& full, const std::string& tiny, int runs = 3)
{
  std::vector<double> fullRuns;
  std::vector<double> tinyRuns;
  for (int i = 0; i < runs; ++i) {
    fullRuns.push_back(CommandSeconds(full));
    tinyRuns.push_back(CommandSeconds(tiny));
    if (fullRuns.back() < 0 || tinyRuns.back() < 0)
      return -1.0;
  }
  const double work = Median(fullRuns) - Median(tinyRuns);
  return work > 0 ? work : -1.0;
}

} // namespace bench_peers
