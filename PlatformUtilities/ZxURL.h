// A URL as the file utilities meet it: a scheme and, for file URLs, an absolute path. The
// string form percent-encodes every byte of the path outside the unreserved set.
#pragma once

#include <optional>
#include <string>

class ZxURL {
 public:
  ZxURL() = default;
  // A relative path is taken from the current folder; a trailing "/" marks a folder.
  static ZxURL fileURLWithPath(const std::string& path, bool isDirectory = false);
  // Empty when the text is not "scheme:..." or a file URL's path does not decode.
  static std::optional<ZxURL> URLWithString(const std::string& text);

  bool isFileURL() const { return fScheme == "file"; }
  const std::string& scheme() const { return fScheme; }
  // The POSIX path without a trailing "/" (except for the root), empty for other schemes.
  std::string path() const;
  bool hasDirectoryPath() const { return fIsDirectory; }
  std::string absoluteString() const;
  ZxURL URLByDeletingLastPathComponent() const;
  bool operator==(const ZxURL&) const = default;

 private:
  std::string fScheme;
  std::string fPath;
  std::string fOpaque;
  bool fIsDirectory = false;
};
