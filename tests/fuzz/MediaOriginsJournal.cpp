// The journal of the media files a package's program made (".media-origins"), on arbitrary
// bytes, alone or after enough entries to reach past the reader's 64 KiB block: the reader
// takes only well-formed entries, and the prune that rewrites it keeps the entries of files
// that are there, whatever the journal held.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Files/PackageFolder.h"
#include "Source/Vost/VostDataFileRef.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

const std::string& JournalFolder()
{
  static const FuzzScratchFolder scratch("media-origins-fuzz");
  static const std::string folder = [] {
    const std::string& path = scratch.path();
    // One file the journal may name that is there.
    if (std::FILE* present = std::fopen((path + "/present.wav").c_str(), "wb"))
      std::fclose(present);
    return path;
  }();
  return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string folder = JournalFolder();
  const std::string journal = folder + "/" + kVostOriginsJournal;
  // The input lies after entries of a file that is gone filling the journal to near its 64 KiB
  // read block, by as much as its first byte says, so that its lines also meet the block's
  // end; a first byte of 0 takes the input alone.
  std::vector<uint8_t> bytes;
  if (size > 0 && data[0] != 0) {
    const std::string filler = "import gone.wav\n";
    const size_t before = 64 * 1024 - 512 + size_t(data[0]) * 4;
    while (bytes.size() + filler.size() <= before)
      bytes.insert(bytes.end(), filler.begin(), filler.end());
    bytes.resize(before, '\n');
    bytes.insert(bytes.end(), data + 1, data + size);
  } else {
    bytes.assign(data, data + size);
  }
  if (!FuzzWriteFile(journal, bytes.data(), bytes.size()))
    return 0;
  const auto package = PlatformPackageFolder::Hold(folder);
  const std::map<std::string, VostFileOrigin> origins = VostReadFileOrigins(package.get());
  for (const auto& [name, origin] : origins)
    if (name.empty() || name.find('/') != std::string::npos || name.find('\n') != std::string::npos ||
        origin == VostFileOrigin::kUnknown)
      std::abort();
  VostPruneFileOrigins(package.get());
  const std::map<std::string, VostFileOrigin> pruned = VostReadFileOrigins(package.get());
  // What the prune keeps: entries the journal held, of files that are there; present.wav's.
  struct stat st {};
  for (const auto& [name, origin] : pruned) {
    const auto before = origins.find(name);
    if (before == origins.end() || before->second != origin || ::lstat((folder + "/" + name).c_str(), &st) != 0)
      std::abort();
  }
  if (origins.count("present.wav") != pruned.count("present.wav"))
    std::abort();
  ::unlink(journal.c_str());
  return 0;
}
