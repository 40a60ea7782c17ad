#pragma once

// Expected archive bytes built by hand, big-endian, independently of the archive writer,
// and a memory archive to write into and read from.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"

namespace quex_test {

class ArchiveBytes {
 public:
  ArchiveBytes& U32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      fBytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    return *this;
  }
  ArchiveBytes& SInt32(int32_t value) { return U32(1973).U32(static_cast<uint32_t>(value)); }
  ArchiveBytes& UInt32(uint32_t value) { return U32(1974).U32(value); }
  ArchiveBytes& Float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return U32(1982).U32(bits);
  }
  ArchiveBytes& Raw(const void* data, std::size_t size) {
    U32(1975);
    const auto* bytes = static_cast<const uint8_t*>(data);
    fBytes.insert(fBytes.end(), bytes, bytes + size);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return fBytes; }

 private:
  std::vector<uint8_t> fBytes;
};

// Writes through a memory archive and returns exactly the bytes written.
template <class Writable>
std::vector<uint8_t> ArchiveOf(const Writable& value, bool* written = nullptr) {
  std::vector<uint8_t> block(4096);
  VostMemArchiveHandler handler(block.data(), block.size(), true);
  const bool ok = value.WriteToArchive(&handler);
  if (written != nullptr) {
    *written = ok;
  }
  block.resize(handler.GetSizeWritten());
  return block;
}

// Reads from a copy of the bytes; the archive's readers throw when the bytes run out.
template <class Readable>
void ReadArchive(Readable& value, std::vector<uint8_t> bytes) {
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  value.ReadFromArchive(&handler);
}

}  // namespace quex_test
