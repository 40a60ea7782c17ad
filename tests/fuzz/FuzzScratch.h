#pragma once
// What the fuzz targets that work on real files share: a scratch folder for the run, removed
// when the run ends, and the writing of an input into a file there.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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
