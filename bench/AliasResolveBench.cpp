// Resolving a folder of 10,000 alias files to their targets' paths, the way the audio
// engine finds the chunk files of a package. The peer is the kernel resolving as many
// symbolic links (realpath and a regular-file check) in the same run;
// `ratio_vs_symlinks` is our time / the peer's time (below 1 is faster).
#include "Platform/Files/AliasManager.h"
#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/ResourceFile.h"
#include "PlatformUtilities/ZxAlias.h"
#include "tests/support/TestFolder.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;

// One folder of targets, alias files and symbolic links, made once and removed at exit.
class AliasFolder {
 public:
  AliasFolder() {
    std::filesystem::create_directories(fFolder.Path() + "/targets");
    FSRef folder;
    FSPathMakeRef(fFolder.Path().c_str(), &folder, nullptr);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "chunk" + std::to_string(i) + ".aif";
      const std::string target = fFolder.Path() + "/targets/" + name;
      TestFolder::WriteBytes(target, {0});
      FSRef targetRef;
      FSPathMakeRef(target.c_str(), &targetRef, nullptr);
      AliasHandle record;
      FSNewAlias(&folder, &targetRef, &record);
      // Written directly, without the flush of every sidecar, to keep the set-up short.
      ResourceFile fork;
      fork.add({kAliasResourceType, 0, "created by ZxAlias", true, 0, record});
      AppleDoubleFile sidecar;
      sidecar.setEntry(AppleDoubleFile::kResourceForkEntry, *fork.serialize());
      const std::string alias = fFolder.Path() + "/alias" + std::to_string(i);
      TestFolder::WriteBytes(alias, {});
      TestFolder::WriteBytes(fFolder.Path() + "/._alias" + std::to_string(i), sidecar.serialize());
      std::filesystem::create_symlink("targets/" + name, fFolder.Path() + "/link" + std::to_string(i));
      fAliases.push_back(alias);
      fLinks.push_back(fFolder.Path() + "/link" + std::to_string(i));
    }
  }
  const std::vector<std::string>& aliases() const { return fAliases; }
  const std::vector<std::string>& links() const { return fLinks; }

 private:
  TestFolder fFolder{"strovane-alias-bench"};
  std::vector<std::string> fAliases;
  std::vector<std::string> fLinks;
};

AliasFolder& folder() {
  static AliasFolder instance;
  return instance;
}

double resolveLinksSeconds() {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& link : folder().links()) {
    char* resolved = ::realpath(link.c_str(), nullptr);
    struct stat info {};
    benchmark::DoNotOptimize(resolved != nullptr && ::stat(resolved, &info) == 0 && S_ISREG(info.st_mode));
    std::free(resolved);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ResolveAliasFiles(benchmark::State& state) {
  const std::vector<std::string>& aliases = folder().aliases();
  double ourSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int resolved = 0;
    for (const std::string& alias : aliases) {
      std::unique_ptr<ZxAlias> read = ZxAlias::aliasWithContentsOfFile(alias);
      resolved += read && read->path().has_value();
    }
    benchmark::DoNotOptimize(resolved);
    ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (resolved != kFiles) state.SkipWithError("an alias did not resolve");
    peerSeconds += resolveLinksSeconds();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  const double runs = static_cast<double>(state.iterations());
  state.counters["files_per_s"] = kFiles * runs / ourSeconds;
  state.counters["symlinks_per_s"] = kFiles * runs / peerSeconds;
  // Our time over the peer's on the same files: below 1, aliases resolve faster.
  state.counters["ratio_vs_symlinks"] = ourSeconds / peerSeconds;
}
BENCHMARK(BM_ResolveAliasFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
