/*
 * Turns values into big-endian bytes and reads them back under bounds checks. Wider writes and
 * reads are composed of narrower ones, so the host's byte order plays no part. An atom opens with
 * a zero size that is patched once its content is written; on the reading side Need() guards each
 * access and holds the failure state.
 */
#include "Platform/Movie/QTByteIO.h"

#include <cstring>

void QTByteWriter::Put16(uint16_t v)
{
  Put8(uint8_t(v >> 8));
  Put8(uint8_t(v));
}

void QTByteWriter::Put32(uint32_t v)
{
  Put16(uint16_t(v >> 16));
  Put16(uint16_t(v));
}

void QTByteWriter::Put64(uint64_t v)
{
  Put32(uint32_t(v >> 32));
  Put32(uint32_t(v));
}

void QTByteWriter::PutBytes(const void* data, size_t size)
{
  const auto* bytes = static_cast<const uint8_t*>(data);
  fBytes.insert(fBytes.end(), bytes, bytes + size);
}

void QTByteWriter::PutString(const std::string& text)
{
  Put32(uint32_t(text.size()));
  PutBytes(text.data(), text.size());
}

size_t QTByteWriter::BeginAtom(QTFourCC type)
{
  const size_t start = fBytes.size();
  Put32(0);
  Put32(type);
  return start;
}

// `start` is an offset, not a pointer, so it survives the vector growing in between. The size
// includes the 8 bytes of size and type: 4 bytes of content give 12.
void QTByteWriter::EndAtom(size_t start)
{
  const uint32_t size = uint32_t(fBytes.size() - start);
  fBytes[start] = uint8_t(size >> 24);
  fBytes[start + 1] = uint8_t(size >> 16);
  fBytes[start + 2] = uint8_t(size >> 8);
  fBytes[start + 3] = uint8_t(size);
}

size_t QTByteWriter::BeginFullAtom(QTFourCC type, uint8_t version, uint32_t flags)
{
  const size_t start = BeginAtom(type);
  Put32((uint32_t(version) << 24) | (flags & 0xFFFFFF));
  return start;
}

bool QTByteReader::Need(size_t count)
{
  // Comparing with the bytes left avoids the overflow that fPos + count could have.
  if (!fOk || count > fSize - fPos) {
    fOk = false;
    return false;
  }
  return true;
}

uint8_t QTByteReader::Get8()
{
  if (!Need(1))
    return 0;
  return fData[fPos++];
}

uint16_t QTByteReader::Get16()
{
  if (!Need(2))
    return 0;
  const uint16_t v = uint16_t((fData[fPos] << 8) | fData[fPos + 1]);
  fPos += 2;
  return v;
}

uint32_t QTByteReader::Get32()
{
  // Separate statements fix the order of the two reads; within one expression it would be
  // unspecified.
  const uint32_t high = Get16();
  const uint32_t low = Get16();
  return (high << 16) | low;
}

uint64_t QTByteReader::Get64()
{
  const uint64_t high = Get32();
  const uint64_t low = Get32();
  return (high << 32) | low;
}

bool QTByteReader::Skip(size_t count)
{
  if (!Need(count))
    return false;
  fPos += count;
  return true;
}

bool QTByteReader::GetBytes(void* out, size_t count)
{
  if (!Need(count))
    return false;
  std::memcpy(out, fData + fPos, count);
  fPos += count;
  return true;
}

bool QTByteReader::GetString(std::string& out)
{
  const uint32_t length = Get32();
  if (!Need(length))
    return false;
  out.assign(reinterpret_cast<const char*>(fData + fPos), length);
  fPos += length;
  return true;
}

bool QTByteReader::GetCount(uint32_t& count, size_t minRecordSize)
{
  count = Get32();
  if (!fOk)
    return false;
  // With 100 bytes left and 8-byte records, 12 passes and 13 is refused.
  if (minRecordSize > 0 && count > Remaining() / minRecordSize) {
    fOk = false;
    return false;
  }
  return true;
}
