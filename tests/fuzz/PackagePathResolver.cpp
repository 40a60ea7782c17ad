// Paths as a package's archive stores them, from arbitrary bytes, resolved against a real
// package folder that holds files, links into itself, links out of it (upwards, to an outside
// folder, to another package, to folders of other folders that ".." after them leaves for
// their parents), a loop and a link to nothing, beside outside files and a user's link
// outside it. The first byte picks the folders an old archive was saved in; the
// rest is the stored path, a leading "@" standing for the scratch folder.
// It fails when a path classified as lying in the package does not (by the system's own
// resolution), when the resolution disagrees with the system's, when a path is redirected to
// anything but a file of the package, when a link of the package comes to lead to itself or
// out of it, and when anything outside the package changes.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Source/Vost/Archive/VostFolderMove.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) == nullptr ? std::string() : std::string(buffer);
}

bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The scratch folder of the run: root/Pkg.ZOK is the package, the rest lies outside it.
struct Scratch {
  Scratch() : folder("package-path-resolver") {
    root = Resolved(folder.path());
    Require(!root.empty());
    package = root + "/Pkg.ZOK";
    namespace fs = std::filesystem;
    fs::create_directories(root + "/Outside/Music");
    fs::create_directories(root + "/Other.ZOK/Recovered Recordings");
    std::ofstream(root + "/Outside/secret.wav") << "secret";
    std::ofstream(root + "/Other.ZOK/take.wav") << "other take";
    std::ofstream(root + "/Other.ZOK/Recovered Recordings/take.wav") << "other recording";
    fs::create_symlink(root + "/Other.ZOK/take.wav", root + "/Outside/Music/current.wav");
    fs::create_symlink("../secret.wav", root + "/Outside/Music/relative.wav");
    outside = Tree(root, package);
    MakePackage();
    pristine = Tree(package, "");
  }

  // The package as every input finds it.
  void MakePackage() const {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::remove_all(package, error);
    fs::create_directories(package + "/Recovered Recordings");
    std::ofstream(package + "/take.wav") << "own take";
    std::ofstream(package + "/Recovered Recordings/take.wav") << "own recording";
    fs::create_directory_symlink("..", package + "/Up");
    fs::create_directory_symlink(root + "/Outside", package + "/Abs");
    fs::create_directory_symlink(".", package + "/Self");
    fs::create_directory_symlink("Recovered Recordings", package + "/Inner");
    fs::create_symlink("Loop", package + "/Loop");
    fs::create_symlink("nothing.wav", package + "/Dangling.wav");
    fs::create_symlink(root + "/Other.ZOK/take.wav", package + "/imported.wav");
    fs::create_symlink(root + "/Gone.ZOK/Recovered Recordings/take.wav", package + "/moved.wav");
    fs::create_symlink(root + "/Other.ZOK/take.wav", package + "/Recovered Recordings/deep.wav");
    fs::create_symlink(root + "/Other.ZOK/take.wav", package + "/take.wav.link");
    // Folders of other folders, at another depth than the links' own: ".." after them leads
    // where the system takes it, never back by the text.
    fs::create_directory_symlink(root + "/Outside/Music", package + "/Music");
    fs::create_directory_symlink("../../Other.ZOK/Recovered Recordings", package + "/Recovered Recordings/Theirs");
  }

  // Every entry below `top` but `skipped`: its kind and a link's target or a file's bytes.
  static std::map<std::string, std::string> Tree(const std::string& top, const std::string& skipped) {
    std::map<std::string, std::string> tree;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string();
      if (path == skipped) {
        it.disable_recursion_pending();
        continue;
      }
      struct stat st {};
      Require(::lstat(path.c_str(), &st) == 0);
      if (S_ISLNK(st.st_mode)) {
        tree[path] = "link " + fs::read_symlink(it->path()).string();
      } else if (S_ISREG(st.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        tree[path] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
      } else {
        tree[path] = "folder " + std::to_string(st.st_mode);
      }
    }
    return tree;
  }

  FuzzScratchFolder folder;
  std::string root, package;
  std::map<std::string, std::string> outside, pristine;
};

const Scratch& TheScratch() {
  static const Scratch scratch;
  return scratch;
}

enum class PackageSide { kInside, kOutside, kUnknown };

// Where the entry a path names lies by the system's resolution: its folder resolved (its last
// link not followed), or the whole path where its last part names no entry of its own ("/",
// ".", ".."). Unknown where that folder does not exist.
PackageSide SideOf(const std::string& path, const std::string& package) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  const bool named = !name.empty() && name != "." && name != "..";
  const std::string folder = Resolved(named ? p.parent_path().string() : path);
  if (folder.empty())
    return PackageSide::kUnknown;
  return folder == package || IsBelow(folder, package) ? PackageSide::kInside : PackageSide::kOutside;
}

bool NameIsInPackage(const std::string& path, const std::string& package) {
  return SideOf(path, package) != PackageSide::kOutside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& s = TheScratch();
  if (size == 0)
    return 0;
  const std::vector<std::string> choices[] = {
      {},
      {s.root + "/Other.ZOK"},
      {s.root + "/Gone.ZOK"},
      {s.root + "/Gone.ZOK", s.root + "/Other.ZOK"},
      {"/x/T.ZOK"},
      {s.package + "/.."},
      {s.root},
  };
  const std::vector<std::string>& oldFolders = choices[data[0] % std::size(choices)];
  std::string stored(reinterpret_cast<const char*>(data + 1), size - 1);
  // An archive's paths are C strings.
  stored = stored.substr(0, stored.find('\0'));
  if (!stored.empty() && stored[0] == '@')
    stored = s.root + stored.substr(1);
  if (stored.size() > 2048)
    return 0;
  // The package as the last input left it, made again when that input changed it.
  static bool changed = false;
  if (std::exchange(changed, false))
    s.MakePackage();

  const PlatformFolderPath place = VostResolvePathInPackage(stored, s.package);
  const std::string joined = stored.empty() || stored[0] == '/' ? stored : s.package + "/" + stored;
  if (!stored.empty()) {
    // The resolution agrees with the system's wherever the system resolves the path.
    if (const std::string real = Resolved(joined); !real.empty())
      Require(place.resolved == real);
    if (place.targetInside)
      Require(IsBelow(place.resolved, s.package));
    if (!place.inside.empty()) {
      Require(NameIsInPackage(s.package + "/" + place.inside, s.package));
      Require(NameIsInPackage(place.path, s.package));
      for (const std::string& part : {std::string("/") + place.inside + "/"})
        Require(part.find("/../") == std::string::npos && part.find("/./") == std::string::npos &&
                part.find("//") == std::string::npos);
    } else if (stored[0] != '/') {
      // A relative path that leads out is named by where it leads, never by the package.
      Require(SideOf(place.path, s.package) != PackageSide::kInside);
    }
  }

  const std::string opened = VostOpenedPathInPackage(stored, s.package, oldFolders);
  if (opened != stored && !stored.empty() && stored[0] == '/') {
    // Only an old folder's path is redirected, and only to a name of the package.
    Require(!VostResolvePathInPackage(opened, s.package).inside.empty());
    Require(NameIsInPackage(opened, s.package));
  }
  const std::string kept = VostStoredPathInPackage(opened, s.package);
  if (!kept.empty() && kept[0] != '/')
    Require(NameIsInPackage(s.package + "/" + kept, s.package));

  const auto& before = s.pristine;
  for (const std::string& link : {opened, joined})
    if (!link.empty() && VostRelinkInsidePackage(link, s.package, oldFolders)) {
      // What was made again is a link of the package to a file of the package.
      Require(NameIsInPackage(link, s.package));
      const std::string target = Resolved(link);
      Require(IsBelow(target, s.package));
    }
  // Every link of the package that changed leads, through no loop, into the package.
  const auto after = Scratch::Tree(s.package, "");
  changed = after != s.pristine;
  for (const auto& [path, what] : after) {
    const auto was = before.find(path);
    if (was != before.end() && was->second == what)
      continue;
    Require(was != before.end() && what.rfind("link ", 0) == 0);
    Require(IsBelow(Resolved(path), s.package));
  }
  Require(Scratch::Tree(s.root, s.package) == s.outside);
  return 0;
}
