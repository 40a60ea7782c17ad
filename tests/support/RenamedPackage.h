// A package renamed while a document has it open, as a person does in a file manager, with a
// copy of it put back at the old name (a backup, say): the path the document last knew now
// names the copy. What the copy held is kept, so that a test sees nothing was written there.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

// Every item under `folder` by its relative name: a link as "-> target", a folder as "/",
// anything else that is no regular file as "special", a regular file by its bytes.
inline std::map<std::string, std::string> PackageTreeOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      tree[name] = "-> " + std::filesystem::read_symlink(entry.path(), error).string();
    } else if (S_ISDIR(info.st_mode)) {
      tree[name] = "/";
    } else if (!S_ISREG(info.st_mode)) {
      tree[name] = "special";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return tree;
}

class RenamedPackage {
 public:
  RenamedPackage(std::string from, std::string to) : fFrom(std::move(from)), fTo(std::move(to)) {
    std::filesystem::rename(fFrom, fTo);
    std::filesystem::copy(fTo, fFrom,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    fCopy = PackageTreeOf(fFrom);
  }

  // The renamed package.
  const std::string& Path() const { return fTo; }
  std::string File(const std::string& name) const { return fTo + "/" + name; }
  // True while the copy at the old name holds what it was made with.
  bool CopyUntouched() const { return PackageTreeOf(fFrom) == fCopy; }

 private:
  std::string fFrom, fTo;
  std::map<std::string, std::string> fCopy;
};
