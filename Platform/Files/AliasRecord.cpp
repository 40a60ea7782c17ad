/*
 * Converts an alias record between its struct and its bytes. parse checks the total size first,
 * then the header, then the strings, and ends with rules on the form of the paths; a failure at
 * one step gives no record. serialize writes the fields in the order parse reads them, so a change
 * to one must be matched in the other. Both hold the strings to the same caps.
 */
#include "Platform/Files/AliasRecord.h"

#include "Platform/BigEndian.h"

namespace {

constexpr std::size_t kFixedSize = 4 + 2 + 2 + 4 + 8 + 8 + 8 + 8 + 4;
// Each string adds a 2-byte length and up to 4096 bytes: 48 + 4 * 4098 = 16440. The name is
// counted at the path cap, so this is a coarse limit and readString applies the exact ones.
constexpr std::size_t kMaxRecordSize = kFixedSize + 4 * (2 + AliasRecord::kMaxPathBytes);

bool readString(BigEndianReader& reader, std::size_t cap, std::string* out) {
  const std::size_t length = reader.Get16();
  if (!reader.Ok() || length > cap) return false;
  *out = reader.GetText(length);
  // A NUL inside would cut the text short in a C path call.
  return reader.Ok() && out->find('\0') == std::string::npos;
}

bool fits(const AliasRecord& r) {
  return r.absolutePath.size() <= AliasRecord::kMaxPathBytes && r.basePath.size() <= AliasRecord::kMaxPathBytes &&
         r.relativePath.size() <= AliasRecord::kMaxPathBytes && r.name.size() <= AliasRecord::kMaxNameBytes;
}

}  // namespace

std::optional<AliasRecord> AliasRecord::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFixedSize || bytes.size() > kMaxRecordSize) return std::nullopt;
  BigEndianReader reader(bytes);
  AliasRecord record;
  const std::uint32_t signature = reader.Get32();
  const std::uint16_t version = reader.Get16();
  const std::uint16_t flags = reader.Get16();
  const std::size_t recordSize = reader.Get32();
  if (signature != kSignature || version != kVersion || recordSize != bytes.size()) return std::nullopt;
  if ((flags & ~(kFlagFolder | kFlagIdentity)) != 0) return std::nullopt;
  record.isFolder = (flags & kFlagFolder) != 0;
  record.hasIdentity = (flags & kFlagIdentity) != 0;
  record.device = reader.Get64();
  record.inode = reader.Get64();
  record.size = reader.Get64();
  record.modificationSeconds = static_cast<std::int64_t>(reader.Get64());
  record.modificationNanoseconds = reader.Get32();
  if (!readString(reader, kMaxPathBytes, &record.absolutePath) || !readString(reader, kMaxPathBytes, &record.basePath) ||
      !readString(reader, kMaxPathBytes, &record.relativePath) || !readString(reader, kMaxNameBytes, &record.name))
    return std::nullopt;
  if (reader.Remaining() != 0) return std::nullopt;
  if (record.absolutePath.empty() || record.absolutePath.front() != '/') return std::nullopt;
  if (!record.basePath.empty() && record.basePath.front() != '/') return std::nullopt;
  if (!record.relativePath.empty() && record.relativePath.front() == '/') return std::nullopt;
  if (record.name.find('/') != std::string::npos) return std::nullopt;
  return record;
}

std::optional<std::vector<std::uint8_t>> AliasRecord::serialize() const {
  // Caps of 4096 and 255 also keep the 16-bit length casts below from losing bits.
  if (!fits(*this)) return std::nullopt;
  BigEndianWriter writer;
  writer.Put32(kSignature);
  writer.Put16(kVersion);
  writer.Put16(static_cast<std::uint16_t>((isFolder ? kFlagFolder : 0) | (hasIdentity ? kFlagIdentity : 0)));
  // Placeholder for the record size, patched at offset 8 (4 + 2 + 2) once the strings are written.
  writer.Put32(0);
  writer.Put64(device);
  writer.Put64(inode);
  writer.Put64(size);
  writer.Put64(static_cast<std::uint64_t>(modificationSeconds));
  writer.Put32(modificationNanoseconds);
  for (const std::string* s : {&absolutePath, &basePath, &relativePath, &name}) {
    writer.Put16(static_cast<std::uint16_t>(s->size()));
    writer.PutText(*s);
  }
  writer.Patch32(8, static_cast<std::uint32_t>(writer.Size()));
  return std::move(writer.Bytes());
}
