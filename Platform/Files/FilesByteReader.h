// Bounds-checked big-endian reading and writing shared by the sidecar, resource-fork and
// alias-record parsers. Every read checks the remaining length first; a failed read leaves
// the reader failed, so a parser may read a whole header and check once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The reader keeps only a view, so the bytes must outlive it. Parsers may chain reads and ask ok()
// at the end, as a failed integer read gives 0 and later ones fail too.
class FilesByteReader {
 public:
  explicit FilesByteReader(std::span<const std::uint8_t> bytes) : fBytes(bytes) {}

  bool ok() const { return fOk; }
  std::size_t position() const { return fPosition; }
  std::size_t size() const { return fBytes.size(); }
  // Giving 0 after a failure is what makes the failure last: the next integer read wants at least
  // one byte and finds none.
  std::size_t remaining() const { return fOk ? fBytes.size() - fPosition : 0; }

  bool seek(std::size_t position) {
    // Seeking to exactly size() is allowed and leaves nothing to read. A seek cannot revive a
    // reader that has failed.
    if (!fOk || position > fBytes.size()) return fail();
    fPosition = position;
    return true;
  }
  bool skip(std::size_t count) {
    if (count > remaining()) return fail();
    fPosition += count;
    return true;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u24() { return static_cast<std::uint32_t>(take(3)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }

  // Copies `count` bytes; fails without reading when fewer remain.
  std::vector<std::uint8_t> bytes(std::size_t count) {
    // The count is compared with what remains, not added to the position, so a huge count from a
    // damaged file cannot wrap around.
    if (count > remaining()) {
      fail();
      return {};
    }
    std::vector<std::uint8_t> out(fBytes.begin() + fPosition, fBytes.begin() + fPosition + count);
    fPosition += count;
    return out;
  }
  std::string text(std::size_t count) {
    const std::vector<std::uint8_t> raw = bytes(count);
    return std::string(raw.begin(), raw.end());
  }

 private:
  bool fail() {
    fOk = false;
    return false;
  }
  std::uint64_t take(std::size_t count) {
    if (count > remaining()) {
      fail();
      return 0;
    }
    std::uint64_t value = 0;
    // Each byte pushes the earlier ones up: 0x12 then 0x34 gives 0x12, then 0x1234.
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | fBytes[fPosition + i];
    fPosition += count;
    return value;
  }

  std::span<const std::uint8_t> fBytes;
  std::size_t fPosition = 0;
  bool fOk = true;
};

// The counterpart of the reader: integers go out with the highest byte first, and the buffer grows
// as needed.
class FilesByteWriter {
 public:
  void u8(std::uint8_t value) { fBytes.push_back(value); }
  void u16(std::uint16_t value) { put(value, 2); }
  // Only the low three bytes are written: 0x12345678 goes out as 34 56 78.
  void u24(std::uint32_t value) { put(value, 3); }
  void u32(std::uint32_t value) { put(value, 4); }
  void u64(std::uint64_t value) { put(value, 8); }
  void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
  void bytes(std::span<const std::uint8_t> data) { fBytes.insert(fBytes.end(), data.begin(), data.end()); }
  void text(const std::string& data) { fBytes.insert(fBytes.end(), data.begin(), data.end()); }
  void zeros(std::size_t count) { fBytes.insert(fBytes.end(), count, 0); }

  // Overwrites four bytes already written, for a length or offset known only later; `at` + 4 must
  // not exceed size(). It runs from the last byte back, taking the lowest eight bits each time.
  void patchU32(std::size_t at, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) {
      fBytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
  }
  std::size_t size() const { return fBytes.size(); }
  // This is the buffer itself, not a copy, so changes made through it show in the writer.
  std::vector<std::uint8_t>& data() { return fBytes; }

 private:
  void put(std::uint64_t value, int count) {
    // A count of 3 gives the shifts 16, 8 and 0.
    for (int shift = (count - 1) * 8; shift >= 0; shift -= 8)
      fBytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }

  std::vector<std::uint8_t> fBytes;
};

// No sidecar, resource fork or alias record this system reads may be larger.
inline constexpr std::size_t kFilesMaxParsedBytes = 16 * 1024 * 1024;
