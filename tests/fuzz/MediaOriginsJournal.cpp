// The journal of the media files a package's program made (".media-origins"), on arbitrary
// bytes: the reader takes only well-formed entries, and the prune that rewrites it keeps
// the entries of files that are there, whatever the journal held.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  if (!FuzzWriteFile(journal, data, size))
    return 0;
  const std::map<std::string, VostFileOrigin> origins = VostReadFileOrigins(folder);
  for (const auto& [name, origin] : origins)
    if (name.empty() || name.find('/') != std::string::npos || name.find('\n') != std::string::npos ||
        origin == VostFileOrigin::kUnknown)
      std::abort();
  VostPruneFileOrigins(folder);
  const std::map<std::string, VostFileOrigin> pruned = VostReadFileOrigins(folder);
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
