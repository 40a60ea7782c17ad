/*
 * Splits, joins and renames paths as text, finds the application's folders and converts numbers
 * between bases. The char-buffer functions view the path, build the result and hand it to CopyOut
 * or ReplaceInPlace, which check that it fits with its terminator. The ZzString functions strip
 * trailing slashes first, so they treat "/a/b/" as "/a/b", while the buffer functions see an empty
 * name there. Only the folder lookups touch the system, and ZzGetLogFileFolder also creates
 * folders.
 */
#include "Zz/Zz_PathHelpers.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The length of a caller's text, never reading past its buffer.
size_t BoundedLength(const char* text, int max) {
  // A negative max would turn into a huge size in the cast below.
  if (max <= 0)
    return 0;
  return strnlen(text, static_cast<size_t>(max));
}

// Copies text and its terminator into dst; false (dst emptied when it has room for that)
// when it does not fit.
bool CopyOut(char* dst, int max, std::string_view text) {
  if (max <= 0)
    return false;
  // Equality fails too, because the terminator needs a byte: a buffer of 4 takes 3 characters.
  if (text.size() >= static_cast<size_t>(max)) {
    dst[0] = '\0';
    return false;
  }
  text.copy(dst, text.size());
  dst[text.size()] = '\0';
  return true;
}

// Replaces an in-place path only when the whole result fits.
bool ReplaceInPlace(char* path, int max, std::string_view text) {
  // Unlike CopyOut, a failure leaves the path as it was. The text must not overlap path, so
  // callers pass a separately built string.
  if (max <= 0 || text.size() >= static_cast<size_t>(max))
    return false;
  text.copy(path, text.size());
  path[text.size()] = '\0';
  return true;
}

size_t NameStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  // A path ending in a slash gives its full length, which means an empty name.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The index of the extension's dot within the path, or npos when the last component
// has none.
size_t ExtensionDot(std::string_view path) {
  const size_t dot = path.rfind('.');
  // Rejects a dot that belongs to a folder, as in "a.b/c".
  if (dot == std::string_view::npos || dot < NameStart(path))
    return std::string_view::npos;
  return dot;
}

std::string_view Extension(std::string_view path) {
  const size_t dot = ExtensionDot(path);
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

// The path without the extension, following the rule of ZzRemoveFileExtensionFromPath.
std::string_view WithoutExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos)
    return path;
  const size_t slash = path.rfind('/');
  // Without a slash, a dot at index 0 counts as part of the name, so ".rc" stays whole; "a/.rc" is
  // cut to "a/".
  const bool inLastComponent = slash == std::string_view::npos ? dot > 0 : dot > slash;
  return inLastComponent ? path.substr(0, dot) : path;
}

std::string AppendExtension(std::string_view path, std::string_view ext) {
  std::string result(path);
  // The comparison is case-sensitive and excludes the dot: "a.wav" with "wav" stays unchanged. An
  // empty ext likewise leaves a path without extension alone.
  if (Extension(path) == ext)
    return result;
  const bool pathEndsWithDot = !path.empty() && path.back() == '.';
  const bool extStartsWithDot = !ext.empty() && ext.front() == '.';
  if (!pathEndsWithDot && !extStartsWithDot)
    result += '.';
  result += ext;
  return result;
}

std::string IndexedName(std::string_view path, int index, std::string_view separator) {
  // "take.wav" with index 3 and separator "_" becomes "take_3.wav".
  std::string result(WithoutExtension(path));
  result += separator;
  result += std::to_string(index);
  result += '.';
  result += Extension(path);
  return result;
}

std::string StripTrailingSlashes(std::string path) {
  // Stops at one character so that the root "/" survives.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // A relative or empty HOME is passed over for the user's passwd entry, and "/" is the last
  // resort.
  if (home != nullptr && home[0] == '/')
    return home;
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return "/";
}

void MakeFolders(const std::string& folder) {
  // Makes the parents first: "/a/b" calls mkdir for "/a", then "/a/b". The search starts at 1 to
  // skip the leading slash. Results are ignored, since folders that already exist make mkdir fail.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    mkdir(folder.substr(0, slash).c_str(), 0700);
  mkdir(folder.c_str(), 0700);
}

}  // namespace

int ZzGetFileNameFromPath(char* dst, int max, const char* path) {
  const std::string_view p(path);
  const size_t start = NameStart(p);
  if (!CopyOut(dst, max, p.substr(start)))
    return kZzPathTruncated;
  // The index where the name begins: "/music/a.wav" copies "a.wav" and returns 7.
  return static_cast<int>(start);
}

bool ZzGetDirectory(char* dst, int max, const char* path) {
  const std::string_view p(path);
  // The last slash stays in the result, and a path without one gives an empty string.
  return CopyOut(dst, max, p.substr(0, NameStart(p)));
}

int ZzGetFileTitleFromPath(char* dst, int max, const char* path) {
  const std::string_view p(path);
  const size_t start = NameStart(p);
  const size_t dot = ExtensionDot(p);
  const size_t end = dot == std::string_view::npos ? p.size() : dot;
  if (!CopyOut(dst, max, p.substr(start, end - start)))
    return kZzPathTruncated;
  return static_cast<int>(start);
}

int ZzGetFileExtensionFromPath(char* dst, int max, const char* path) {
  const std::string_view p(path);
  if (!CopyOut(dst, max, Extension(p)))
    return kZzPathTruncated;
  // Returns the dot's index. Without an extension it returns the index of the last slash, so "a/b"
  // gives 1, or -1 when there is no slash.
  const size_t dot = ExtensionDot(p);
  if (dot == std::string_view::npos)
    return static_cast<int>(NameStart(p)) - 1;
  return static_cast<int>(dot);
}

int ZzGetUpperCaseFileExtensionFromPath(char* dst, int max, const char* path) {
  const int result = ZzGetFileExtensionFromPath(dst, max, path);
  // Must come before the loop: with a max of 0 or less dst was never written and may not be read.
  if (result == kZzPathTruncated)
    return result;
  for (char* c = dst; *c != '\0'; ++c) {
    // Changes ASCII letters only, whatever the locale, so the bytes of multi-byte characters stay
    // intact.
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  }
  return result;
}

int ZzFindCharacterIndexFromEnd(const char* s, char c) {
  const size_t index = std::string_view(s).rfind(c);
  return index == std::string_view::npos ? -1 : static_cast<int>(index);
}

void ZzRemoveFileExtensionFromPath(char* path, int max) {
  const std::string_view p(path, BoundedLength(path, max));
  const size_t kept = WithoutExtension(p).size();
  if (kept < p.size())
    path[kept] = '\0';
}

bool ZzAppendFileNameToPath(char* dst, int max, const char* dir, const char* name) {
  // Built in its own string, so dst may be the same buffer as dir or name. "/a" and "/a/" both
  // lead to "/a/b".
  std::string result(dir);
  if (result.empty() || result.back() != '/')
    result += '/';
  result += name;
  return CopyOut(dst, max, result);
}

bool ZzAppendExtension(char* path, int max, const char* ext) {
  const std::string_view p(path, BoundedLength(path, max));
  return ReplaceInPlace(path, max, AppendExtension(p, ext));
}

// Steps a trailing "_<number>" or adds "_2": "take_9.wav" becomes "take_10.wav", while "take.wav"
// and "take9.wav" become "take_2.wav" and "take9_2.wav". The disk is not consulted, so the caller
// has to test whether the new name is free.
bool ZzGenerateAlternativePath(char* path, int max) {
  const std::string_view p(path, BoundedLength(path, max));
  const std::string ext(Extension(p));
  std::string stem(WithoutExtension(p));

  size_t i = stem.size();
  while (i > 1 && std::isdigit(static_cast<unsigned char>(stem[i - 1])))
    --i;
  // i - 1 is the character reached by walking back over the trailing digits.
  long long number = 0;
  const bool hasCounter = i >= 1 && stem[i - 1] == '_';
  const char* digits = stem.data() + i;
  // With no digits after the underscore number stays 0, so "take_" becomes "take_1".
  const auto parsed = std::from_chars(digits, stem.data() + stem.size(), number);
  // A counter too large to step on gets a new one instead of wrapping around.
  const bool counterFits = parsed.ec != std::errc::result_out_of_range && number < INT_MAX;
  if (hasCounter && counterFits) {
    // Keeps the underscore and drops the old digits; leading zeros are lost, so "take_007" becomes
    // "take_8".
    stem.resize(i);
    stem += std::to_string(number + 1);
  } else {
    stem += "_2";
  }
  return ReplaceInPlace(path, max, AppendExtension(stem, ext));
}

bool ZzAddIndexToFileName(char* path, int max, int index) {
  const std::string_view p(path, BoundedLength(path, max));
  return ReplaceInPlace(path, max, IndexedName(p, index, "_"));
}

bool ZzAddIndexToFileNameUsingSeparator(char* path, int max, int index, char sep) {
  const std::string_view p(path, BoundedLength(path, max));
  return ReplaceInPlace(path, max, IndexedName(p, index, std::string_view(&sep, 1)));
}

// Expects a bare name, since the slashes of a path would become dashes. Replacements are one for
// one, so the length returned is also the original one.
int ZzRemoveBadFileNameCharacters(char* name) {
  int length = 0;
  for (char* c = name; *c != '\0'; ++c, ++length) {
    if (*c == '*')
      *c = 'x';
    else if (*c == '/')
      *c = '-';
  }
  return length;
}

ZzString ZzGetFileNameFromPath(const ZzString& path) {
  return ZzLastPathComponent(path);
}

ZzString ZzLastPathComponent(ZzString path) {
  const std::string p = StripTrailingSlashes(path.getUTF8String());
  // The root has no name after its slash, so it is returned as its own last component.
  if (p == "/")
    return ZzString(p.c_str());
  return ZzString(p.substr(NameStart(p)).c_str());
}

ZzString ZzDeleteLastPathComponent(ZzString path) {
  const std::string p = StripTrailingSlashes(path.getUTF8String());
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos)
    return ZzString("");
  if (slash == 0)
    return ZzString("/");
  // Stripping again handles doubled slashes: "/a//b" is cut to "/a/" and then to "/a".
  return ZzString(StripTrailingSlashes(p.substr(0, slash)).c_str());
}

ZzString ZzGetLogFileFolder() {
  std::string folder;
  const char* state = std::getenv("XDG_STATE_HOME");
  // The base directory rules ignore a relative setting.
  if (state != nullptr && state[0] == '/')
    folder = StripTrailingSlashes(state);
  else
    folder = StripTrailingSlashes(HomeFolder()) + "/.local/state";
  // Avoids a doubled slash when the next folder is appended to the root.
  if (folder == "/")
    folder.clear();
  folder += "/Strovane-AV";
  MakeFolders(folder);
  // The trailing slash lets a caller append a file name directly. The path is returned even if the
  // folders could not be made.
  folder += '/';
  return ZzString(folder.c_str());
}

ZzString ZzGetHomeFolder() {
  return ZzString(StripTrailingSlashes(HomeFolder()).c_str());
}

ZzString ZzGetMainBundlePath() {
  std::string exe(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
  if (length <= 0)
    return ZzString("");
  // readlink writes no terminator, so its count sets the length.
  exe.resize(static_cast<size_t>(length));
  return ZzDeleteLastPathComponent(ZzString(exe.c_str()));
}

long ZzBaseConversionDigitToValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  // Must precede the letter ranges, which would give W the value 32. Here it reads as 24, the same
  // as O.
  if (c == 'w' || c == 'W')
    return 'o' - 'a' + 10;
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  return -1;
}

char ZzBaseConversionValueToDigit(long value) {
  if (value >= 0 && value <= 9)
    return static_cast<char>('0' + value);
  // Mirrors the reading side: 24 is written as W and reads back as 24.
  if (value == 'o' - 'a' + 10)
    return 'W';
  if (value >= 10 && value <= 35)
    return static_cast<char>('A' + value - 10);
  return '0';
}

bool ZzConvertNumberStringToDecimalNumber(long long* value, const ZzString& text, long base) {
  *value = 0;
  if (base < 2 || base > kZzMaxNumberBase)
    return false;
  const std::string digits = text.getUTF8String();
  long long sum = 0;
  long long power = 1;
  bool powerOverflowed = false;
  // Works from the lowest digit up: "1F" in base 16 adds 15 * 1 and 1 * 16 to give 31. A sign, a
  // space or a digit not below the base returns false with the value still 0; empty text gives 0
  // and true.
  for (auto c = digits.rbegin(); c != digits.rend(); ++c) {
    const long digit = ZzBaseConversionDigitToValue(*c);
    if (digit < 0 || digit >= base)
      return false;
    long long term = 0;
    // Leading zeros may stand beyond the range; any other digit there overflows.
    if (digit != 0 && (powerOverflowed || __builtin_mul_overflow(power, digit, &term)))
      return false;
    if (__builtin_add_overflow(sum, term, &sum))
      return false;
    // An overflow here is not yet an error, because the power may exceed the range just after the
    // last digit that counts.
    if (!powerOverflowed && __builtin_mul_overflow(power, base, &power))
      powerOverflowed = true;
  }
  *value = sum;
  return true;
}

ZzString ZzConvertDecimalNumberToNumberString(long long value, long base) {
  if (value < 0 || base < 2 || base > kZzMaxNumberBase)
    return ZzString("");
  std::string digits;
  // Runs at least once so that 0 gives "0". Remainders come lowest first and go in at the front:
  // 31 in base 16 yields F, then 1, for "1F".
  do {
    digits.insert(digits.begin(), ZzBaseConversionValueToDigit(value % base));
    value /= base;
  } while (value > 0);
  return ZzString(digits.c_str());
}
