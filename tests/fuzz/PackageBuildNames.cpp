// Names found beside and inside packages, from arbitrary bytes (one name a line), read as the
// clean-ups read them: a name taken for a build or a moved-aside package is exactly one the
// builders make and names the package it was made for; a name taken for a save's leftover is
// hidden and never one of the package's own files. Then the names are made as real folders and
// files, and the clean-ups run on them: only folders holding their build's marker are removed
// or put back, and only hidden, stale leftovers go from a package.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Source/MI/Document/MIFileOps.h"
#include "Source/MI/Document/MIPackage.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

constexpr const char* kSomeIdentifier = "0123ABCD-0123-4567-89AB-0123456789AB";

const std::string& Scratch() {
  static const FuzzScratchFolder folder("package-build-names-fuzz");
  return folder.path();
}

bool UsableName(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

void CheckBuildName(const std::string& name) {
  std::string finalName;
  std::string identifier;
  const MIPackageBuildKind kind = MIClassifyPackageBuildName(name, &finalName, &identifier);
  if (kind == MIPackageBuildKind::kNone)
    return;
  Require(name[0] == '.' && identifier.size() == 36 && MIIsPackagePath(finalName));
  Require(finalName.find('/') == std::string::npos);
  const bool made = kind == MIPackageBuildKind::kBuild
                        ? name == MIPackageBuildName(finalName, identifier, true) ||
                              name == MIPackageBuildName(finalName, identifier, false)
                        : name == MIPackageAsideName(finalName, identifier, true) ||
                              name == MIPackageAsideName(finalName, identifier, false);
  Require(made);
}

void CheckNamesMadeFrom(const std::string& name) {
  for (const bool saveTo : {true, false}) {
    const std::string finalName = name + "." + kMIPackageExtension;
    std::string parsedFinal;
    std::string identifier;
    Require(MIClassifyPackageBuildName(MIPackageBuildName(finalName, kSomeIdentifier, saveTo), &parsedFinal,
                                       &identifier) == MIPackageBuildKind::kBuild);
    Require(parsedFinal == finalName && identifier == kSomeIdentifier);
    Require(MIClassifyPackageBuildName(MIPackageAsideName(finalName, kSomeIdentifier, saveTo), &parsedFinal,
                                       &identifier) == MIPackageBuildKind::kAside);
    Require(parsedFinal == finalName && identifier == kSomeIdentifier);
  }
}

void CheckLeftoverName(const std::string& name) {
  if (MIClassifyPackageLeftoverName(name) == MIPackageLeftoverKind::kNone)
    return;
  Require(name[0] == '.' && name != kMIPackageBuildMarker);
  const std::vector<std::string>& own = MIPackageFileNames();
  Require(std::find(own.begin(), own.end(), name) == own.end());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names as folders beside a package, some holding their build's marker (as the input's
// bits say): the clean-up removes or puts back exactly the marked ones.
void CheckAbandonedBuilds(const std::vector<std::string>& names, uint8_t bits) {
  const std::string folder = Scratch() + "/beside";
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  Require(std::filesystem::create_directory(folder));
  std::set<std::string> marked;
  std::set<std::string> made;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (!made.insert(name).second || !std::filesystem::create_directory(folder + "/" + name, error))
      continue;
    std::ofstream(folder + "/" + name + "/project.zov") << name;
    std::string finalName;
    std::string identifier;
    if ((bits >> (i % 8) & 1) != 0 &&
        MIClassifyPackageBuildName(name, &finalName, &identifier) != MIPackageBuildKind::kNone) {
      Require(MIWritePackageBuildMarker(folder + "/" + name, identifier));
      marked.insert(name);
    }
  }
  MIPosixFileOps ops;
  const std::vector<std::string> done = MIRemoveAbandonedPackageBuilds(ops, folder);
  for (const std::string& name : done)
    Require(marked.count(name) == 1);
  for (const std::string& name : made)
    if (marked.count(name) == 0)
      Require(ReadAll(folder + "/" + name + "/project.zov") == name);
  std::filesystem::remove_all(folder, error);
}

// The names as empty, old files in a package: only hidden leftovers go.
void CheckStaleLeftovers(const std::vector<std::string>& names, uint8_t bits) {
  const std::string package = Scratch() + "/Song.ZOK";
  std::error_code error;
  std::filesystem::remove_all(package, error);
  Require(std::filesystem::create_directory(package));
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec old[2] = {{now.tv_sec - 3600, 0}, {now.tv_sec - 3600, 0}};
  std::set<std::string> made;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = package + "/" + names[i];
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
      continue;
    ::fchmod(fd, (bits >> (i % 8) & 1) != 0 ? 0600 : 0644);
    ::close(fd);
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    made.insert(names[i]);
  }
  MIPosixFileOps ops;
  for (const std::string& name : MIPackageRemoveStaleLeftovers(ops, package, now)) {
    Require(made.count(name) == 1 && name[0] == '.');
    Require(name == kMIPackageBuildMarker || MIClassifyPackageLeftoverName(name) != MIPackageLeftoverKind::kNone);
  }
  std::filesystem::remove_all(package, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t bits = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= text.size() && names.size() < 16) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> usable;
  for (const std::string& name : names) {
    CheckBuildName(name);
    CheckLeftoverName(name);
    if (UsableName(name))
      CheckNamesMadeFrom(name);
    if (UsableName(name) && usable.size() < 8)
      usable.push_back(name);
  }
  CheckAbandonedBuilds(usable, bits);
  CheckStaleLeftovers(usable, static_cast<uint8_t>(~bits));
  return 0;
}
