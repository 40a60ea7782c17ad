// Reading and writing an item's AppleDouble sidecar.
#pragma once

#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/FileManager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SidecarStore {
 public:
  // A missing sidecar reads as an empty one; a malformed or oversized one is -36 (ioErr),
  // so that nothing overwrites bytes it could not read.
  static OSErr read(const std::string& itemPath, AppleDoubleFile* sidecar);
  // Written to a temporary file beside it, flushed and renamed over the old one; a sidecar
  // left with nothing worth keeping is removed instead. One larger than `read` accepts is
  // refused with -34 (dskFulErr) and the old one is kept.
  static OSErr write(const std::string& itemPath, const AppleDoubleFile& sidecar);
  // Replaces the item's resource fork, keeping every other entry of its sidecar.
  static OSErr writeResourceFork(const std::string& itemPath, std::vector<std::uint8_t> fork);
  // The bytes of one resource of the item's resource fork, read straight from the sidecar
  // without opening the fork; empty when the sidecar, the fork or the resource is missing
  // or unreadable.
  static std::optional<std::vector<std::uint8_t>> readResource(const std::string& itemPath, OSType type,
                                                               std::int16_t id);
  static OSErr errorFromErrno(int error);
};
