// The door to a folder's files for tests that name the folder by its path.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Files/PackageFolder.h"
#include "Source/Vost/VostDataFileRef.h"

// The folder at `path`, held for as long as the answer lives.
inline std::shared_ptr<const PlatformPackageFolder> FolderAt(const std::string& path) {
  return PlatformPackageFolder::Hold(path);
}

// Whether the file at `path` is a placeholder the clean-up left.
inline bool IsPlaceholderAt(const std::string& path) {
  const std::filesystem::path file(path);
  const auto folder = FolderAt(file.parent_path().string());
  return VostIsPlaceholderFile(folder.get(), file.filename().string());
}
