#pragma once
// Archive bytes built by hand, big-endian, each value behind its tag, independently of the
// archive writer: what tests compare written archives with and feed to the readers.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Source/Vost/Archive/DivirizArchiveHandler.h"

namespace archive_test {

class Bytes {
public:
  Bytes& U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      fBytes.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  Bytes& U64(uint64_t v) { return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v)); }
  Bytes& SInt32(int32_t v) { return U32(1973).U32(static_cast<uint32_t>(v)); }
  Bytes& UInt32(uint32_t v) { return U32(1974).U32(v); }
  Bytes& Bool(bool v) { return U32(1979).U32(v ? 1 : 0); }
  Bytes& Time(int64_t v) { return U32(1981).U64(static_cast<uint64_t>(v)); }
  Bytes& Float(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(1982).U32(bits);
  }
  Bytes& Raw(const void* data, size_t size) {
    U32(1975);
    const auto* b = static_cast<const uint8_t*>(data);
    fBytes.insert(fBytes.end(), b, b + size);
    return *this;
  }
  Bytes& Name(const std::string& name) {
    std::vector<char> field(64, '\0');
    std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 63));
    return Raw(field.data(), field.size());
  }
  // A new record: the class id and the instance id.
  Bytes& Object(uint32_t classID, int32_t instanceID) { return U32(1976).UInt32(classID).SInt32(instanceID); }
  Bytes& Null() { return U32(1976).UInt32(0xFFFFFFFE); }
  Bytes& Ref(int32_t instanceID) { return U32(1976).UInt32(0).SInt32(instanceID); }
  // The archive's head, of the given format version.
  Bytes& Header(uint32_t version = kDivirizArchiveMaxVer) {
    return UInt32(0x564B515A).UInt32(0x00010000).UInt32(kDivirizArchiveSig).UInt32(version);
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    fBytes.insert(fBytes.end(), more.begin(), more.end());
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return fBytes; }

private:
  std::vector<uint8_t> fBytes;
};

}  // namespace archive_test
