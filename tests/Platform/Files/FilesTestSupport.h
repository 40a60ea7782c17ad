// Small helpers of the file layer's tests: text files, checked-in fixtures and existence
// checks that do not follow links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestFolder.h"

inline void WriteText(const std::string& path, const std::string& text) {
  TestFolder::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::vector<std::uint8_t> FilesFixture(const std::string& name) {
  return TestFolder::ReadBytes(std::string(STROVANE_FIXTURES_DIR) + "/files/" + name);
}

inline bool PathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}
