// The list of the files set aside in a package's "Recovered Recordings" folder whose notice
// the user may not have seen (".not-yet-told"), on arbitrary bytes, read against a real folder
// holding recordings, a folder, a link and a pipe: every file the reader answers is one of
// that folder's own regular files, named whole as the folder holds it, once; reading changes
// nothing on the disk.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "Platform/Files/PackageFolder.h"
#include "Source/Vost/VostDataFileRef.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

// The package folder "Song.ZOK" and, beside it, "outside.wav".
const std::string& ListPackage()
{
  static const FuzzScratchFolder scratch("set-aside-list-fuzz");
  static const std::string package = [] {
    const std::string path = scratch.path() + "/Song.ZOK";
    const std::string aside = path + "/" + kVostSetAsideFolder;
    std::error_code error;
    std::filesystem::create_directories(aside + "/folder", error);
    FuzzWriteFile(aside + "/take.wav", reinterpret_cast<const uint8_t*>("RIFF"), 4);
    FuzzWriteFile(aside + "/Take 2.mov", reinterpret_cast<const uint8_t*>("moov"), 4);
    FuzzWriteFile(aside + "/a", reinterpret_cast<const uint8_t*>("a"), 1);
    FuzzWriteFile(scratch.path() + "/outside.wav", reinterpret_cast<const uint8_t*>("mine"), 4);
    std::filesystem::create_symlink("../../outside.wav", aside + "/link.wav", error);
    ::mkfifo((aside + "/pipe").c_str(), 0600);
    return path;
  }();
  return package;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string& package = ListPackage();
  const std::string aside = package + "/" + kVostSetAsideFolder;
  const std::string list = aside + "/" + kVostUntoldList;
  if (!FuzzWriteFile(list, data, size))
    return 0;
  const std::string root = std::filesystem::path(package).parent_path().string();
  const auto before = FuzzDiskEntries(root);
  const std::string head = std::string(kVostSetAsideFolder) + "/";
  static const std::shared_ptr<const PlatformPackageFolder> held = PlatformPackageFolder::Hold(package);
  FuzzRequire(held != nullptr);
  std::set<std::string> seen;
  for (const VostRecoveredFile& file : VostUntoldSetAsideFiles(held.get())) {
    FuzzRequire(file.path.compare(0, head.size(), head) == 0);
    const std::string name = file.path.substr(head.size());
    FuzzRequire(!name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
                  name != kVostUntoldList);
    struct stat st {};
    FuzzRequire(::lstat((package + "/" + file.path).c_str(), &st) == 0 && S_ISREG(st.st_mode));
    FuzzRequire(seen.insert(file.path).second);
    FuzzRequire(int(file.origin) >= int(VostFileOrigin::kUnknown) && int(file.origin) <= int(VostFileOrigin::kRender));
  }
  FuzzRequire(FuzzDiskEntries(root) == before);
  ::unlink(list.c_str());
  return 0;
}
