#pragma once
// Big-endian values over memory: plain loads and stores for fixed buffers, a checked reader
// for outside input and an appending writer. Every file format and record this system
// reads or writes byte by byte goes through here, so there is one place that gets the
// bounds right.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t LoadBE16(const uint8_t* p) { return uint16_t((uint32_t(p[0]) << 8) | p[1]); }

constexpr uint32_t LoadBE24(const uint8_t* p) {
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

constexpr uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(LoadBE16(p)) << 16) | LoadBE16(p + 2);
}

constexpr uint64_t LoadBE64(const uint8_t* p) {
  return (uint64_t(LoadBE32(p)) << 32) | LoadBE32(p + 4);
}

inline float LoadBEFloat(const uint8_t* p) { return std::bit_cast<float>(LoadBE32(p)); }

constexpr void StoreBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

constexpr void StoreBE24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}

constexpr void StoreBE32(uint8_t* p, uint32_t v) {
  StoreBE16(p, uint16_t(v >> 16));
  StoreBE16(p + 2, uint16_t(v));
}

constexpr void StoreBE64(uint8_t* p, uint64_t v) {
  StoreBE32(p, uint32_t(v >> 32));
  StoreBE32(p + 4, uint32_t(v));
}

inline void StoreBEFloat(uint8_t* p, float v) { StoreBE32(p, std::bit_cast<uint32_t>(v)); }

// Reads outside input. Every read is checked against the end; the first one that does not
// fit fails the reader without moving it, answers zero, and so does every later read, so a
// parser may read a whole record and check Ok() once.
class BigEndianReader {
public:
  explicit BigEndianReader(std::span<const uint8_t> bytes) : fBytes(bytes) {}
  BigEndianReader(const uint8_t* data, size_t size) : fBytes(data, size) {}

  bool Ok() const { return fOk; }
  void Fail() { fOk = false; }
  size_t Position() const { return fPos; }
  size_t Size() const { return fBytes.size(); }
  size_t Remaining() const { return fOk ? fBytes.size() - fPos : 0; }

  bool Seek(size_t position) {
    if (!fOk || position > fBytes.size())
      return Refuse();
    fPos = position;
    return true;
  }

  bool Skip(size_t count) {
    if (!Need(count))
      return false;
    fPos += count;
    return true;
  }

  uint8_t Get8() { return Need(1) ? fBytes[fPos++] : 0; }
  uint16_t Get16() { return Take<2>(LoadBE16); }
  uint32_t Get24() { return Take<3>(LoadBE24); }
  uint32_t Get32() { return Take<4>(LoadBE32); }
  uint64_t Get64() { return Take<8>(LoadBE64); }
  int16_t GetSigned16() { return int16_t(Get16()); }
  int64_t GetSigned64() { return int64_t(Get64()); }

  // Copies `count` bytes; on a short read `out` is left as it was.
  bool GetBytes(void* out, size_t count) {
    if (!Need(count))
      return false;
    if (count > 0)
      std::memcpy(out, fBytes.data() + fPos, count);
    fPos += count;
    return true;
  }

  // `count` bytes, or none on a short read.
  std::vector<uint8_t> GetBytes(size_t count) {
    if (!Need(count))
      return {};
    std::vector<uint8_t> out(fBytes.begin() + std::ptrdiff_t(fPos),
                             fBytes.begin() + std::ptrdiff_t(fPos + count));
    fPos += count;
    return out;
  }

  // `count` bytes as text, or none on a short read.
  std::string GetText(size_t count) {
    if (!Need(count))
      return {};
    std::string out(reinterpret_cast<const char*>(fBytes.data() + fPos), count);
    fPos += count;
    return out;
  }

  // A 32-bit length, then that many bytes; the length must fit what remains. On failure
  // `out` is left as it was.
  bool GetString(std::string& out) {
    const uint32_t length = Get32();
    if (!Need(length))
      return false;
    out = GetText(length);
    return true;
  }

  // A 32-bit count of records of at least `minRecordSize` bytes each: refused when the rest
  // of the input cannot hold them.
  bool GetCount(uint32_t& count, size_t minRecordSize) {
    count = Get32();
    if (!fOk)
      return false;
    if (minRecordSize > 0 && count > Remaining() / minRecordSize)
      return Refuse();
    return true;
  }

private:
  bool Refuse() {
    fOk = false;
    return false;
  }

  bool Need(size_t count) {
    if (!fOk || count > fBytes.size() - fPos)
      return Refuse();
    return true;
  }

  template <size_t kCount, typename Value>
  Value Take(Value (*load)(const uint8_t*)) {
    if (!Need(kCount))
      return 0;
    const Value value = load(fBytes.data() + fPos);
    fPos += kCount;
    return value;
  }

  std::span<const uint8_t> fBytes;
  size_t fPos = 0;
  bool fOk = true;
};

// Builds a record or file in memory, appending big-endian values.
class BigEndianWriter {
public:
  std::vector<uint8_t>& Bytes() { return fBytes; }
  const std::vector<uint8_t>& Bytes() const { return fBytes; }
  size_t Size() const { return fBytes.size(); }

  void Put8(uint8_t v) { fBytes.push_back(v); }
  void Put16(uint16_t v) { Append<2>(StoreBE16, v); }
  void Put24(uint32_t v) { Append<3>(StoreBE24, v); }
  void Put32(uint32_t v) { Append<4>(StoreBE32, v); }
  void Put64(uint64_t v) { Append<8>(StoreBE64, v); }
  void PutSigned16(int16_t v) { Put16(uint16_t(v)); }
  void PutZeros(size_t count) { fBytes.insert(fBytes.end(), count, 0); }

  void PutBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    fBytes.insert(fBytes.end(), bytes, bytes + size);
  }
  void PutBytes(std::span<const uint8_t> data) { fBytes.insert(fBytes.end(), data.begin(), data.end()); }
  // The bytes of the text alone, no length.
  void PutText(std::string_view text) { fBytes.insert(fBytes.end(), text.begin(), text.end()); }
  // A 32-bit length, then the bytes: what BigEndianReader::GetString reads.
  void PutString(std::string_view text) {
    Put32(uint32_t(text.size()));
    PutText(text);
  }

  // Overwrite a value already written, such as a size known only at the end; `at` plus the
  // value's width must lie within what was written.
  void Patch16(size_t at, uint16_t v) { StoreBE16(fBytes.data() + at, v); }
  void Patch32(size_t at, uint32_t v) { StoreBE32(fBytes.data() + at, v); }

private:
  template <size_t kCount, typename Value>
  void Append(void (*store)(uint8_t*, Value), Value v) {
    const size_t at = fBytes.size();
    fBytes.resize(at + kCount);
    store(fBytes.data() + at, v);
  }

  std::vector<uint8_t> fBytes;
};
