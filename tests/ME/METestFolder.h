/*
 * Creates a uniquely named directory under the system's temporary path, builds paths inside it,
 * and deletes it with its contents on destruction.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it afterwards.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class METestFolder {
 public:
  METestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "strovane-me-XXXXXX").string();
    // mkdtemp replaces the X's in pattern's own buffer, so pattern then holds the real name; an
    // empty fPath marks failure.
    fPath = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~METestFolder() {
    std::error_code ignored;
    // Filesystem errors go to ignored so that none is thrown out of the destructor.
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  METestFolder(const METestFolder&) = delete;
  METestFolder& operator=(const METestFolder&) = delete;

  const std::string& Path() const { return fPath; }
  std::string File(const std::string& name) const { return fPath + "/" + name; }

  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

 private:
  std::string fPath;
};
