#pragma once
// Big-endian byte writing and checked reading, shared by the movie file and sample codecs.

#include "Platform/Movie/QTTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QTByteWriter {
public:
  std::vector<uint8_t>& Bytes() { return fBytes; }
  size_t Size() const { return fBytes.size(); }

  void Put8(uint8_t v) { fBytes.push_back(v); }
  void Put16(uint16_t v);
  void Put32(uint32_t v);
  void Put64(uint64_t v);
  void PutZeros(size_t count) { fBytes.insert(fBytes.end(), count, 0); }
  void PutBytes(const void* data, size_t size);
  void PutString(const std::string& text); // 32-bit length, then the bytes

  // Atoms: BeginAtom writes a placeholder size, EndAtom patches it.
  size_t BeginAtom(QTFourCC type);
  void EndAtom(size_t start);
  // A full atom: version (8 bits) and flags (24 bits) after the type.
  size_t BeginFullAtom(QTFourCC type, uint8_t version, uint32_t flags);

private:
  std::vector<uint8_t> fBytes;
};

// Every read is checked against the end; the first short read sets the failure flag and
// every later read answers zero, so a parser checks Ok() once per record.
class QTByteReader {
public:
  QTByteReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

  bool Ok() const { return fOk; }
  void Fail() { fOk = false; }
  size_t Position() const { return fPos; }
  size_t Remaining() const { return fOk ? fSize - fPos : 0; }
  const uint8_t* Here() const { return fData + fPos; }

  uint8_t Get8();
  uint16_t Get16();
  uint32_t Get32();
  uint64_t Get64();
  int64_t GetSigned64() { return int64_t(Get64()); }
  bool Skip(size_t count);
  bool GetBytes(void* out, size_t count);
  // A 32-bit length, then that many bytes; the length must fit what remains.
  bool GetString(std::string& out);
  // A count of records of at least `minRecordSize` bytes each: refused when the rest of
  // the input cannot hold them.
  bool GetCount(uint32_t& count, size_t minRecordSize);

private:
  bool Need(size_t count);

  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
  bool fOk = true;
};
