// A private temporary folder for one test, removed with everything in it afterwards, and
// small helpers to put bytes into files and read them back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Gives each test a directory of its own and the means to fill and inspect it. The constructor
// makes the directory and keeps its resolved path in fPath, which operator/ extends to name
// entries for the free functions below. An empty fPath means that no directory was made, and the
// destructor then removes nothing.
class FilesTestFolder {
 public:
  FilesTestFolder() {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp; mkdtemp then overwrites the six X's in
    // this buffer.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/strovane-files-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) fPath = std::filesystem::canonical(pattern).string();
  }
  ~FilesTestFolder() {
    std::error_code ignored;
    if (!fPath.empty()) {
      // Locked items are made writable again so that removing them cannot fail.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(fPath, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      std::filesystem::remove_all(fPath, ignored);
    }
  }
  // A copy would remove the same folder a second time, while the other object still used it.
  FilesTestFolder(const FilesTestFolder&) = delete;
  FilesTestFolder& operator=(const FilesTestFolder&) = delete;

  const std::string& path() const { return fPath; }
  std::string operator/(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators keep whitespace bytes, which formatted reading would skip. A file that
  // cannot be opened gives an empty vector, just as an empty file does.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> FilesFixture(const std::string& name) {
  return ReadBytes(std::string(STROVANE_FIXTURES_DIR) + "/files/" + name);
}

inline bool PathExists(const std::string& path) {
  std::error_code ignored;
  // Looks at the link itself, so a link to nowhere counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}
