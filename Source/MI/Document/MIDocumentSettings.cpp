/*
 * Keeps a document's view settings in one property-list dictionary and hands them out as typed
 * values. Loading swaps in a fresh dictionary before the file is touched; saving serialises it to
 * a temporary file that is renamed into place. Getters look the node up by key and check its type.
 * Points and rectangles are stored as strings, which the scanner parses and the number formatter
 * produces.
 */
#include "Source/MI/Document/MIDocumentSettings.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// Owns one plist node and frees it with everything below it. Nodes fetched by key are borrowed
// from this tree and must not be freed; a copy would free the tree twice, so copying is off.
struct MIDocumentSettings::Dict {
  Dict() : node(plist_new_dict()) {}
  explicit Dict(plist_t n) : node(n) {}
  ~Dict() { plist_free(node); }
  Dict(const Dict&) = delete;
  Dict& operator=(const Dict&) = delete;
  plist_t node;
};

namespace {

// Gives the shortest text that reads back as the same double, whatever the locale: 320.0 becomes
// "320". That form needs far less than 64 characters, so the result code is not checked.
std::string Number(double v) {
  if (v == 0)
    v = 0;  // no "-0"
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// A small reader over "{...}" strings: numbers, commas, braces and blanks.
class Scanner {
public:
  // Keeps pointers into the string, which must outlive the scanner.
  explicit Scanner(const std::string& s) : fP(s.data()), fEnd(s.data() + s.size()) {}
  void blanks() {
    while (fP < fEnd && (*fP == ' ' || *fP == '\t' || *fP == '\n'))
      ++fP;
  }
  bool expect(char c) {
    blanks();
    if (fP >= fEnd || *fP != c)
      return false;
    ++fP;
    return true;
  }
  // Moves on only when a finite number was read. The plus sign is skipped by hand because
  // from_chars refuses it; the finite check is needed because from_chars accepts "inf" and "nan".
  bool number(double* v) {
    blanks();
    const char* start = fP;
    if (fP < fEnd && *fP == '+')
      ++start, ++fP;
    const auto result = std::from_chars(start, fEnd, *v);
    if (result.ec != std::errc() || !std::isfinite(*v))
      return false;
    fP = result.ptr;
    return true;
  }
  bool pair(double* a, double* b) { return expect('{') && number(a) && expect(',') && number(b) && expect('}'); }
  bool atEnd() {
    blanks();
    return fP == fEnd;
  }

private:
  const char* fP;
  const char* fEnd;
};

// Reads exactly the size fstat reported. An empty file succeeds with no bytes, and after a failure
// the buffer may be partly filled, so callers must look at the result first.
bool ReadWhole(const std::string& path, std::string* bytes) {
  // A pipe or a device in a package someone sent is never waited on, and a link there is not
  // the package's settings.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0)
    return false;
  struct stat info {};
  // Checked on the open descriptor, so the file examined is the one read, and before the buffer is
  // sized from it.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MIDocumentSettings::kMaxFileSize;
  if (ok) {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (ok && done < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      // Zero bytes here means the file became shorter than its reported size.
      if (n <= 0)
        ok = false;
      else
        done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string MIStringFromPoint(const MISettingsPoint& p) { return "{" + Number(p.x) + ", " + Number(p.y) + "}"; }

std::string MIStringFromRect(const MISettingsRect& r) {
  return "{{" + Number(r.x) + ", " + Number(r.y) + "}, {" + Number(r.width) + ", " + Number(r.height) + "}}";
}

// The whole string must match: "{1, 2}" and " { 1,2 } " are taken, "{1, 2}x" is not.
std::optional<MISettingsPoint> MIPointFromString(const std::string& s) {
  Scanner scan(s);
  MISettingsPoint p;
  if (!scan.pair(&p.x, &p.y) || !scan.atEnd())
    return std::nullopt;
  return p;
}

std::optional<MISettingsRect> MIRectFromString(const std::string& s) {
  Scanner scan(s);
  MISettingsRect r;
  if (!scan.expect('{') || !scan.pair(&r.x, &r.y) || !scan.expect(',') || !scan.pair(&r.width, &r.height) ||
      !scan.expect('}') || !scan.atEnd())
    return std::nullopt;
  return r;
}

MIDocumentSettings::MIDocumentSettings() : fDict(std::make_unique<Dict>()) {}
MIDocumentSettings::~MIDocumentSettings() = default;
// Moving leaves the source without a dictionary; it may then only be destroyed, assigned to or
// loaded again.
MIDocumentSettings::MIDocumentSettings(MIDocumentSettings&&) noexcept = default;
MIDocumentSettings& MIDocumentSettings::operator=(MIDocumentSettings&&) noexcept = default;

bool MIDocumentSettings::load(const std::string& path) {
  // Done first, so that each failure below leaves an empty map rather than the previous settings.
  fDict = std::make_unique<Dict>();
  std::string bytes;
  if (!ReadWhole(path, &bytes) || bytes.empty())
    return false;
  plist_t node = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
  if (node == nullptr)
    return false;
  // No Dict owns the node yet, so a root of another type has to be freed here.
  if (plist_get_node_type(node) != PLIST_DICT) {
    plist_free(node);
    return false;
  }
  fDict = std::make_unique<Dict>(node);
  return true;
}

bool MIDocumentSettings::save(const std::string& path) const {
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(fDict->node, &xml, &length);
  if (xml == nullptr)
    return false;
  const size_t slash = path.find_last_of('/');
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  // "/a/S.plist" gives "/a/.S.plist.saving-XXXXXX", whose last six characters mkostemp replaces in
  // place.
  std::string temp = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/." +
                     (slash == std::string::npos ? path : path.substr(slash + 1)) + ".saving-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  bool ok = fd >= 0;
  for (uint32_t done = 0; ok && done < length;) {
    const ssize_t n = ::write(fd, xml + done, length - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A write of zero bytes counts as failure, otherwise the loop would never end.
    ok = n > 0;
    if (ok)
      done += static_cast<uint32_t>(n);
  }
  plist_to_xml_free(xml);
  if (fd >= 0) {
    // mkostemp creates the file with mode 0600, hence the change. The flush comes before the
    // rename so that the final name does not point at data still unwritten.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // The close stands on the left so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
      ::unlink(temp.c_str());
  }
  return ok;
}

bool MIDocumentSettings::has(const std::string& key) const {
  return plist_dict_get_item(fDict->node, key.c_str()) != nullptr;
}

void MIDocumentSettings::remove(const std::string& key) {
  if (has(key))
    plist_dict_remove_item(fDict->node, key.c_str());
}

// The library hands out a copy of each key, freed here, and signals the end with a null key.
std::vector<std::string> MIDocumentSettings::keys() const {
  std::vector<std::string> result;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(fDict->node, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(fDict->node, iter, &key, &value);
    if (key == nullptr)
      break;
    result.emplace_back(key);
    free(key);
  }
  free(iter);
  return result;
}

// A real that is not finite ends here without trying the integer route. Integers beyond 2^53 may
// be rounded.
std::optional<double> MIDocumentSettings::real(const std::string& key) const {
  plist_t item = plist_dict_get_item(fDict->node, key.c_str());
  if (item == nullptr)
    return std::nullopt;
  if (plist_get_node_type(item) == PLIST_REAL) {
    double v = 0;
    plist_get_real_val(item, &v);
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (const auto i = integer(key))
    return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<int64_t> MIDocumentSettings::integer(const std::string& key) const {
  plist_t item = plist_dict_get_item(fDict->node, key.c_str());
  if (item == nullptr)
    return std::nullopt;
  if (plist_get_node_type(item) == PLIST_UINT) {
    uint64_t v = 0;
    plist_get_uint_val(item, &v);
    // The library keeps integers in 64 bits; negative ones come back two's complement.
    return static_cast<int64_t>(v);
  }
  if (plist_get_node_type(item) == PLIST_REAL) {
    double v = 0;
    plist_get_real_val(item, &v);
    // The bounds lie just inside the int64 range (about 9.223e18); casting a double outside that
    // range is undefined. The cast drops the fraction: 2.9 gives 2, -2.9 gives -2.
    if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18)
      return std::nullopt;
    return static_cast<int64_t>(v);
  }
  return std::nullopt;
}

// Numbers go through integer, so a real is truncated before the test: 1.0 is true, 0.5 is false.
std::optional<bool> MIDocumentSettings::boolean(const std::string& key) const {
  plist_t item = plist_dict_get_item(fDict->node, key.c_str());
  if (item == nullptr)
    return std::nullopt;
  if (plist_get_node_type(item) == PLIST_BOOLEAN) {
    uint8_t v = 0;
    plist_get_bool_val(item, &v);
    return v != 0;
  }
  if (const auto i = integer(key))
    return *i != 0;
  return std::nullopt;
}

std::optional<std::string> MIDocumentSettings::string(const std::string& key) const {
  plist_t item = plist_dict_get_item(fDict->node, key.c_str());
  if (item == nullptr || plist_get_node_type(item) != PLIST_STRING)
    return std::nullopt;
  uint64_t length = 0;
  const char* s = plist_get_string_ptr(item, &length);
  // The pointer belongs to the node, so the text is copied; building a std::string from null would
  // be undefined.
  return s == nullptr ? std::string() : std::string(s, static_cast<size_t>(length));
}

std::optional<MISettingsPoint> MIDocumentSettings::point(const std::string& key) const {
  const auto s = string(key);
  return s ? MIPointFromString(*s) : std::nullopt;
}

std::optional<MISettingsRect> MIDocumentSettings::rect(const std::string& key) const {
  const auto s = string(key);
  return s ? MIRectFromString(*s) : std::nullopt;
}

// Compared in 64 bits before narrowing, so -1 or 4294967296 cannot wrap into a valid index. With a
// count of 5, 4 is used and 5 gives the fallback; a count of 0 gives the fallback for any value.
uint32_t MIDocumentSettings::indexOr(const std::string& key, uint32_t count, uint32_t fallback) const {
  const auto i = integer(key);
  return i && *i >= 0 && *i < static_cast<int64_t>(count) ? static_cast<uint32_t>(*i) : fallback;
}

// Both ends are allowed, since a position may stand right after the last frame. The range is
// tested before truncation: with length 100, 12.9 gives 12, while -0.5 and 100.5 are refused.
std::optional<int64_t> MIDocumentSettings::position(const std::string& key, int64_t length) const {
  const auto v = real(key);
  if (!v || *v < 0 || *v > static_cast<double>(length))
    return std::nullopt;
  // Truncated to a whole frame.
  return static_cast<int64_t>(*v);
}

// The dictionary takes ownership of the new node and replaces any value under the key, whatever
// its type.
void MIDocumentSettings::setReal(const std::string& key, double value) {
  plist_dict_set_item(fDict->node, key.c_str(), plist_new_real(value));
}

// The cast keeps the 64 bits: -1 is stored as the largest unsigned value, and the opposite cast in
// integer gives -1 again.
void MIDocumentSettings::setInteger(const std::string& key, int64_t value) {
  plist_dict_set_item(fDict->node, key.c_str(), plist_new_uint(static_cast<uint64_t>(value)));
}

void MIDocumentSettings::setBoolean(const std::string& key, bool value) {
  plist_dict_set_item(fDict->node, key.c_str(), plist_new_bool(value ? 1 : 0));
}

void MIDocumentSettings::setString(const std::string& key, const std::string& value) {
  plist_dict_set_item(fDict->node, key.c_str(), plist_new_string(value.c_str()));
}
