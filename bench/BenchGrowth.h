/*
 * Collects CPU times while the benchmarks run and compares them at the end. ReportRuns passes
 * every run to the console output and stores the usable ones by function name and size; Finalize
 * then walks the sorted sizes pairwise. RunWithGrowth drives both.
 */
#pragma once
// A console reporter that, after the run, prints for each benchmark run at several sizes
// (its one argument) the exponent k of CPU time ~ size^k between neighbouring sizes:
// 1 is linear, 2 quadratic.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace bench_growth {

class GrowthReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as the mean would overwrite the measured time of the same size.
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
        continue;
      const std::string name = run.run_name.function_name;
      const std::string& size = run.run_name.args;
      if (size.empty())
        continue;
      // Dividing by the unit's multiplier gives seconds, so 5 ms becomes 0.005; a repeated size
      // keeps its last run.
      fSeconds[name][std::stol(size)] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, bySize] : fSeconds) {
      // No inner map is empty, since a name is only added with a size, so std::next is valid here.
      for (auto it = bySize.begin(); std::next(it) != bySize.end(); ++it) {
        const auto next = std::next(it);
        if (it->second <= 0 || next->second <= 0)
          continue;
        // From 1000 to 2000 with four times the CPU time, log 4 / log 2 gives 2.
        const double k = std::log(next->second / it->second) / std::log(double(next->first) / double(it->first));
        std::printf("growth %s %ld -> %ld: x%.1f in CPU time, exponent %.2f\n", name.c_str(), it->first,
                    next->first, next->second / it->second, k);
      }
    }
    std::fflush(stdout);
  }

private:
  std::map<std::string, std::map<long, double>> fSeconds;
};

inline int RunWithGrowth(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_growth
