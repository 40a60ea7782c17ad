// Conversions between the forms in which a file is met: POSIX paths, file URLs, file
// references, colon-separated HFS-style paths and length-prefixed Mac Roman names; and a
// file's Finder information. Nothing here throws or logs: a conversion that cannot be made
// answers empty or false.
#pragma once

#include "Platform/Files/FileManager.h"
#include "PlatformUtilities/ZxURL.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// HFS-style paths start with the volume name; the whole POSIX tree is one volume here.
inline constexpr const char* kZxRootVolumeName = "Root";

// Operations on POSIX path strings.
class ZxCarbonUtilitiesPaths {
 public:
  // Empty when the reference names nothing or its path needs more than 1023 bytes.
  static std::optional<std::string> stringWithFSRef(const FSRef* ref);
  static bool getFSRef(const std::string& path, FSRef* ref);
  static bool getFSSpec(const std::string& path, FSSpec* spec);
  static std::string fileSystemPathHFSStyle(const std::string& path);
  static std::optional<std::string> pathFromFileSystemPathHFSStyle(const std::string& hfsPath);
  // The final target when the path names an alias file, else the path itself.
  static std::string resolveAliasFile(const std::string& path);
  // `pascal` holds a length byte and at least that many bytes after it.
  static std::string stringWithPascalString(const std::uint8_t* pascal);
  // False when the text needs more than `length` - 1 bytes or has a character Mac Roman
  // cannot show; the buffer is then untouched.
  static bool pascalString(const std::string& text, std::uint8_t* buffer, std::size_t length);
  static std::string trimWhitespace(const std::string& text);
};

struct ZxPoint {
  double x = 0;
  double y = 0;
};

// Operations on file URLs.
class ZxCarbonUtilities {
 public:
  static std::optional<ZxURL> URLWithFSRef(const FSRef* ref);
  static ZxURL URLWithFileSystemPathHFSStyle(const std::string& hfsPath);
  static bool getFSRef(const ZxURL& url, FSRef* ref);
  static bool getFSSpec(const ZxURL& url, FSSpec* spec);
  static ZxURL URLByDeletingLastPathComponent(const ZxURL& url);
  static std::string fileSystemPathHFSStyle(const ZxURL& url);
  // Empty when the URL names no alias file.
  static std::optional<ZxURL> resolveAliasFile(const ZxURL& url);
  static bool finderInfoFlags(const ZxURL& url, std::uint16_t* flags, OSType* type, OSType* creator);
  static ZxPoint finderLocation(const ZxURL& url);
  // Flags outside the mask keep their values.
  static bool setFinderInfoFlags(const ZxURL& url, std::uint16_t flags, std::uint16_t mask, OSType type,
                                 OSType creator);
  static bool setFinderLocation(const ZxURL& url, ZxPoint point);
};

class ZxCarbonUtilitiesInfoFlags {
 public:
  static bool hasCustomIcon(const ZxURL& url);
};
