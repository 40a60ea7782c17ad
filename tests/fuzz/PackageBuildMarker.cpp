// The marker a package build writes into the folders it makes and moves aside, on arbitrary
// bytes, in a folder a replace of a package with the longest name moved aside: the marker is
// taken only as a builder writes it (the build's identifier, then perhaps the name of the
// package it was made for), and the open of the missing package and the clean-up of the
// folder put that folder back only under a name of that folder, only the name it was moved
// aside from, and never touch anything else.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "Source/MI/Document/MIFileOps.h"
#include "Source/MI/Document/MIPackage.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

constexpr const char* kMarkerIdentifier = "0123ABCD-0123-4567-89AB-0123456789AB";

// What a builder writes: its identifier's line, then perhaps a folder entry's name and a newline.
bool IsWrittenMarker(const std::string& text, std::string* name)
{
  const std::string line = std::string("Strovane-AV package build ") + kMarkerIdentifier + "\n";
  if (text.compare(0, line.size(), line) != 0)
    return false;
  *name = text.substr(line.size());
  if (name->empty())
    return true;
  if (name->back() != '\n')
    return false;
  name->pop_back();
  return !name->empty() && name->size() <= 255 && *name != "." && *name != ".." &&
         name->find('/') == std::string::npos && name->find('\0') == std::string::npos &&
         name->find('\n') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const FuzzScratchFolder scratch("package-build-marker-fuzz");
  const std::string root = scratch.path() + "/folder";
  std::error_code error;
  std::filesystem::remove_all(root, error);
  std::filesystem::create_directories(root, error);
  std::filesystem::create_directories(scratch.path() + "/beside", error);
  // A name as long as a folder entry allows: the aside name keeps only its start.
  const std::string wanted = std::string(230, 'n') + ".ZOK";
  const std::string aside = root + "/" + MIPackageAsideName(wanted, kMarkerIdentifier, true);
  std::filesystem::create_directories(aside, error);
  FuzzWriteFile(aside + "/mine.txt", reinterpret_cast<const uint8_t*>("kept"), 4);
  if (!FuzzWriteFile(aside + "/" + kMIPackageBuildMarker, data, size))
    return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string marked;
  const bool written = IsWrittenMarker(text, &marked);
  FuzzRequire(MIHasPackageBuildMarker(aside, kMarkerIdentifier) == written);

  const auto beside = FuzzDiskEntries(scratch.path() + "/beside");
  MIFileOps& ops = MIPosixFileOps::Shared();
  const bool putBack = MIPutBackPackageMovedAside(ops, root + "/" + wanted);
  // Only the folder it was moved aside from, under the whole name its marker gives.
  FuzzRequire(!putBack || (written && marked == wanted));
  MIRemoveAbandonedPackageBuilds(ops, root);
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().string() == aside)
      continue;
    // What stands now under another name is the package put back, whole, under a name its
    // marker or its aside name gives.
    FuzzRequire(written && (name == wanted || name == marked ||
                                MIPackageAsideName(name, kMarkerIdentifier, true) ==
                                    std::filesystem::path(aside).filename().string()));
    FuzzRequire(std::filesystem::exists(entry.path() / "mine.txt"));
  }
  FuzzRequire(FuzzDiskEntries(scratch.path() + "/beside") == beside);
  return 0;
}
