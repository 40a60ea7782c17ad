#include "Platform/Files/AliasRecord.h"

#include "Platform/Files/FilesByteReader.h"

namespace {

constexpr std::size_t kFixedSize = 4 + 2 + 2 + 4 + 8 + 8 + 8 + 8 + 4;
constexpr std::size_t kMaxRecordSize = kFixedSize + 4 * (2 + AliasRecord::kMaxPathBytes);

bool readString(FilesByteReader& reader, std::size_t cap, std::string* out) {
  const std::size_t length = reader.u16();
  if (!reader.ok() || length > cap) return false;
  *out = reader.text(length);
  return reader.ok() && out->find('\0') == std::string::npos;
}

bool fits(const AliasRecord& r) {
  return r.absolutePath.size() <= AliasRecord::kMaxPathBytes && r.basePath.size() <= AliasRecord::kMaxPathBytes &&
         r.relativePath.size() <= AliasRecord::kMaxPathBytes && r.name.size() <= AliasRecord::kMaxNameBytes;
}

}  // namespace

std::optional<AliasRecord> AliasRecord::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kFixedSize || bytes.size() > kMaxRecordSize) return std::nullopt;
  FilesByteReader reader(bytes);
  AliasRecord record;
  const std::uint32_t signature = reader.u32();
  const std::uint16_t version = reader.u16();
  const std::uint16_t flags = reader.u16();
  const std::size_t recordSize = reader.u32();
  if (signature != kSignature || version != kVersion || recordSize != bytes.size()) return std::nullopt;
  if ((flags & ~(kFlagFolder | kFlagIdentity)) != 0) return std::nullopt;
  record.isFolder = (flags & kFlagFolder) != 0;
  record.hasIdentity = (flags & kFlagIdentity) != 0;
  record.device = reader.u64();
  record.inode = reader.u64();
  record.size = reader.u64();
  record.modificationSeconds = static_cast<std::int64_t>(reader.u64());
  record.modificationNanoseconds = reader.u32();
  if (!readString(reader, kMaxPathBytes, &record.absolutePath) || !readString(reader, kMaxPathBytes, &record.basePath) ||
      !readString(reader, kMaxPathBytes, &record.relativePath) || !readString(reader, kMaxNameBytes, &record.name))
    return std::nullopt;
  if (reader.remaining() != 0) return std::nullopt;
  if (record.absolutePath.empty() || record.absolutePath.front() != '/') return std::nullopt;
  if (!record.basePath.empty() && record.basePath.front() != '/') return std::nullopt;
  if (!record.relativePath.empty() && record.relativePath.front() == '/') return std::nullopt;
  if (record.name.find('/') != std::string::npos) return std::nullopt;
  return record;
}

std::optional<std::vector<std::uint8_t>> AliasRecord::serialize() const {
  if (!fits(*this)) return std::nullopt;
  FilesByteWriter writer;
  writer.u32(kSignature);
  writer.u16(kVersion);
  writer.u16(static_cast<std::uint16_t>((isFolder ? kFlagFolder : 0) | (hasIdentity ? kFlagIdentity : 0)));
  writer.u32(0);
  writer.u64(device);
  writer.u64(inode);
  writer.u64(size);
  writer.u64(static_cast<std::uint64_t>(modificationSeconds));
  writer.u32(modificationNanoseconds);
  for (const std::string* s : {&absolutePath, &basePath, &relativePath, &name}) {
    writer.u16(static_cast<std::uint16_t>(s->size()));
    writer.text(*s);
  }
  writer.patchU32(8, static_cast<std::uint32_t>(writer.size()));
  return std::move(writer.data());
}
