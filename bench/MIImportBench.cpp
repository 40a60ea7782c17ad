// The drag-enter answer over a tree of 100,000 unsupported files (100 folders of 1,000),
// which must stay well under 50 ms: the walk stops after its entry and time budget. The full
// expansion of the same tree at the drop is measured beside it.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Source/MI/Model/MIFileTypeLists.h"
#include "Source/MI/Model/MIImportRules.h"

namespace {

namespace fs = std::filesystem;

MIFileTypeLists& Lists() {
  static MIFileTypeLists lists([] {
    MIFileTypeLists::Sources sources;
    sources.importerExtensions = [] { return std::vector<std::string>{"mov,mp4,m4a,avi,mkv,dv", "png,jpg,jpeg"}; };
    sources.handlerExtensions = [] { return std::vector<std::string>{"wav", "aif", "aiff", "aifc", "flac"}; };
    sources.handlerTypes = [] { return std::vector<std::string>{"WAVE", "AIFF", "AIFC"}; };
    return sources;
  }());
  return lists;
}

// Made once per run and removed at exit.
const std::string& Tree() {
  static const std::string root = [] {
    std::string pattern = (fs::temp_directory_path() / "mi-import-bench-XXXXXX").string();
    const std::string made = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    for (int folder = 0; folder < 100; ++folder) {
      const std::string dir = made + "/folder" + std::to_string(folder);
      fs::create_directory(dir);
      for (int file = 0; file < 1000; ++file) {
        const std::string path = dir + "/notes" + std::to_string(file) + ".txt";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
          close(fd);
      }
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Tree(), ignored);
    });
    return made;
  }();
  return root;
}

void BM_DragEnterAnswerOnAHugeUnsupportedTree(benchmark::State& state) {
  const std::string& root = Tree();
  const MIImportableFiles files(Lists());
  for (auto _ : state)
    benchmark::DoNotOptimize(files.canAnyFileBeImported({root}));
}
BENCHMARK(BM_DragEnterAnswerOnAHugeUnsupportedTree)->Unit(benchmark::kMillisecond);

void BM_DropExpansionOfAHugeUnsupportedTree(benchmark::State& state) {
  const std::string& root = Tree();
  const MIImportableFiles files(Lists());
  for (auto _ : state)
    benchmark::DoNotOptimize(files.discardUnsupportedFiles({root}));
}
BENCHMARK(BM_DropExpansionOfAHugeUnsupportedTree)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
