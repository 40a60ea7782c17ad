#pragma once
// What the fuzz targets that work on real files share: a scratch folder for the run, removed
// when the run ends, and the writing of an input into a file there.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

// Stops the run where an oracle of the target does not hold.
inline void FuzzRequire(bool holds) {
  if (!holds)
    __builtin_trap();
}

// A folder "/tmp/<tag>-XXXXXX" made when the run starts and removed with everything in it when
// the run ends. A run that cannot make it stops at once: every input would be wasted.
class FuzzScratchFolder {
public:
  explicit FuzzScratchFolder(const std::string& tag) {
    const std::string pattern = "/tmp/" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
      __builtin_trap();
    fPath = name.data();
  }
  ~FuzzScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(fPath, error);
  }
  FuzzScratchFolder(const FuzzScratchFolder&) = delete;
  FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;
  const std::string& path() const { return fPath; }

private:
  std::string fPath;
};

// Writes the input as the whole content of `path`; false when it could not be written whole.
inline bool FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr)
    return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

// Every entry below `root` with its mode and size, links not followed: what a target compares
// before and after an input to see that nothing else changed.
inline std::map<std::string, std::string> FuzzDiskEntries(const std::string& root) {
  std::map<std::string, std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    found[it->path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
  }
  return found;
}
