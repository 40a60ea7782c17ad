/*
 * Turns local paths and URL text into one normalised form and back again. Both ways in pass the
 * path through the same clean-up, so a folder written with or without its last slash gives the
 * same path, and the difference lives on in the directory flag. Text with a scheme other than file
 * is kept undecoded after the colon and given back as it came.
 */
#include "PlatformUtilities/ZxURL.h"

#include <cctype>
#include <filesystem>

namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::optional<std::string> percentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two hex digits after it. In "/a%4" the sign is at 2 and the size is 4, so i
    // + 2 reaches the end and the whole text is refused.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return std::nullopt;
    const char value = static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    // An encoded zero byte would cut the path short in calls that take C strings.
    if (value == '\0') return std::nullopt;
    out.push_back(value);
    i += 2;
  }
  return out;
}

// Works on the text alone, without looking at the disk or following links: "/a/./b/../c/" becomes
// "/a/c/" and then "/a/c".
std::string normalised(const std::string& path) {
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? std::string("/") : out;
}

}  // namespace

ZxURL ZxURL::fileURLWithPath(const std::string& path, bool isDirectory) {
  ZxURL url;
  url.fScheme = "file";
  std::error_code error;
  const std::string absolute = path.empty() || path.front() == '/'
                                   ? path
                                   : std::filesystem::absolute(path, error).string();
  url.fPath = normalised(absolute.empty() ? std::string("/") : absolute);
  // The slash is looked for in the path as given, because normalising has already removed it.
  url.fIsDirectory = isDirectory || (!path.empty() && path.back() == '/') || url.fPath == "/";
  return url;
}

std::optional<ZxURL> ZxURL::URLWithString(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  ZxURL url;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.fScheme.push_back(static_cast<char>(std::tolower(c)));
  }
  const std::string rest = text.substr(colon + 1);
  if (!url.isFileURL()) {
    url.fOpaque = rest;
    return url;
  }
  std::string encodedPath = rest;
  if (rest.rfind("//", 0) == 0) {
    const std::size_t slash = rest.find('/', 2);
    // For "//localhost/a" the slash is at 11, so the host is the 9 characters from 2.
    const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && host != "localhost") return std::nullopt;
    encodedPath = slash == std::string::npos ? std::string("/") : rest.substr(slash);
  }
  if (encodedPath.empty() || encodedPath.front() != '/') return std::nullopt;
  const std::optional<std::string> decoded = percentDecode(encodedPath);
  if (!decoded) return std::nullopt;
  url.fPath = normalised(*decoded);
  // The decoded text starts with a slash, so it is not empty and back() is valid.
  url.fIsDirectory = decoded->back() == '/';
  return url;
}

std::string ZxURL::path() const { return isFileURL() ? fPath : std::string(); }

std::string ZxURL::absoluteString() const {
  if (!isFileURL()) return fScheme + ":" + fOpaque;
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : fPath) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  // The root already ends in its own slash.
  if (fIsDirectory && fPath != "/") out.push_back('/');
  return out;
}

ZxURL ZxURL::URLByDeletingLastPathComponent() const {
  if (!isFileURL() || fPath == "/") return *this;
  return fileURLWithPath(std::filesystem::path(fPath).parent_path().string(), true);
}
