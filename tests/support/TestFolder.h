// A private temporary folder for one test, removed with everything in it afterwards, and
// small helpers to put bytes into files and read them back.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

class TestFolder {
 public:
  // Made under TMPDIR (or /tmp) with a name starting with `prefix`. When the folder cannot be
  // made this throws, which fails the test (or, from SetUpTestSuite, every test of the suite)
  // rather than leaving an empty path that would put the test's files under /.
  explicit TestFolder(const std::string& prefix = "strovane-test") {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      const int cause = errno;
      throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(cause));
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(pattern, error);
    fPath = error ? pattern : canonical.string();
  }
  ~TestFolder() {
    std::error_code ignored;
    // Locked items are made writable again so that removing them cannot fail.
    std::filesystem::permissions(fPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fPath, ignored)) {
      if (!entry.is_symlink(ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(fPath, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& Path() const { return fPath; }
  std::string File(const std::string& name) const { return fPath + "/" + name; }
  // The names of the folder's items, sorted, leaving out the files a document's working
  // movie keeps in its project folder (its white background and its movie file) and the
  // journal in which the document notes where each of its own media files came from.
  std::vector<std::string> ItemsBesideWorkingMovie() const {
    std::vector<std::string> items;
    for (const auto& entry : std::filesystem::directory_iterator(fPath)) {
      std::string name = entry.path().filename().string();
      if (name != "background.mov" && name != "background.png" && name != "WorkingMaster.mov" &&
          name != ".media-origins")
        items.push_back(std::move(name));
    }
    std::sort(items.begin(), items.end());
    return items;
  }

  static std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::string fPath;
};
