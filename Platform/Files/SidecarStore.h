// Reading and writing an item's AppleDouble sidecar.
#pragma once

#include "Platform/Files/AppleDoubleFile.h"
#include "Platform/Files/FileManager.h"

#include <string>

class SidecarStore {
 public:
  // A missing sidecar reads as an empty one; a malformed or oversized one is -36 (ioErr),
  // so that nothing overwrites bytes it could not read.
  static OSErr read(const std::string& itemPath, AppleDoubleFile* sidecar);
  // Written to a temporary file beside it, flushed and renamed over the old one; a sidecar
  // left with nothing worth keeping is removed instead.
  static OSErr write(const std::string& itemPath, const AppleDoubleFile& sidecar);
  static OSErr errorFromErrno(int error);
};
