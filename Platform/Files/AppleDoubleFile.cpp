/*
 * Holds a sidecar in memory as a list of byte blocks keyed by id. parse copies each block out of
 * the input, so the result does not depend on the caller's bytes; blocks are then looked up or
 * changed by id, and serialize lays out a fresh file with new offsets. An id occurs once in the
 * list, since parse refuses duplicates and setEntry replaces in place.
 */
#include "Platform/Files/AppleDoubleFile.h"

#include "Platform/BigEndian.h"
#include "Platform/Files/FilesLimits.h"

#include <algorithm>

namespace {

constexpr std::size_t kHeaderSize = 26;
constexpr std::size_t kEntryDescriptorSize = 12;

}  // namespace

std::optional<AppleDoubleFile> AppleDoubleFile::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kFilesMaxParsedBytes) return std::nullopt;
  BigEndianReader reader(bytes);
  const std::uint32_t magic = reader.Get32();
  const std::uint32_t version = reader.Get32();
  reader.Skip(16);
  const std::size_t count = reader.Get16();
  if (!reader.Ok() || magic != kMagic || version != kVersion) return std::nullopt;
  // Bounds the count before the loop trusts it: with 30 bytes left, 30 / 12 = 2 descriptors fit,
  // so a count of 3 is refused.
  if (count > reader.Remaining() / kEntryDescriptorSize) return std::nullopt;
  const std::size_t dataStart = kHeaderSize + count * kEntryDescriptorSize;

  AppleDoubleFile file;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t id = reader.Get32();
    const std::uint64_t offset = reader.Get32();
    const std::uint64_t length = reader.Get32();
    if (!reader.Ok() || id == 0) return std::nullopt;
    // Both values are 64-bit, so their sum cannot wrap before the comparison. With two entries,
    // data may start no earlier than 26 + 2 * 12 = 50.
    if (offset < dataStart || offset + length > bytes.size()) return std::nullopt;
    if (file.entry(id) != nullptr) return std::nullopt;
    file.fEntries.push_back({id, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                                           bytes.begin() + static_cast<std::ptrdiff_t>(offset + length))});
  }
  return file;
}

std::vector<std::uint8_t> AppleDoubleFile::serialize() const {
  // Finder information first and the resource fork last, so a growing fork moves nothing.
  std::vector<const Entry*> order;
  for (const Entry& e : fEntries)
    if (e.id == kFinderInfoEntry) order.push_back(&e);
  for (const Entry& e : fEntries)
    if (e.id != kFinderInfoEntry && e.id != kResourceForkEntry) order.push_back(&e);
  for (const Entry& e : fEntries)
    if (e.id == kResourceForkEntry) order.push_back(&e);

  BigEndianWriter writer;
  writer.Put32(kMagic);
  writer.Put32(kVersion);
  writer.PutZeros(16);
  writer.Put16(static_cast<std::uint16_t>(order.size()));
  // Blocks follow the descriptors without gaps. For 32 bytes of Finder information and a 100-byte
  // fork, the offsets are 50 and 82 and the file ends at 182.
  std::uint32_t offset = static_cast<std::uint32_t>(kHeaderSize + order.size() * kEntryDescriptorSize);
  for (const Entry* e : order) {
    writer.Put32(e->id);
    writer.Put32(offset);
    writer.Put32(static_cast<std::uint32_t>(e->bytes.size()));
    offset += static_cast<std::uint32_t>(e->bytes.size());
  }
  for (const Entry* e : order) writer.PutBytes(e->bytes);
  return std::move(writer.Bytes());
}

// The pointer leads into fEntries; adding or removing an entry can invalidate it.
const std::vector<std::uint8_t>* AppleDoubleFile::entry(std::uint32_t id) const {
  for (const Entry& e : fEntries)
    if (e.id == id) return &e.bytes;
  return nullptr;
}

void AppleDoubleFile::setEntry(std::uint32_t id, std::vector<std::uint8_t> bytes) {
  for (Entry& e : fEntries) {
    if (e.id == id) {
      e.bytes = std::move(bytes);
      return;
    }
  }
  fEntries.push_back({id, std::move(bytes)});
}

void AppleDoubleFile::removeEntry(std::uint32_t id) {
  std::erase_if(fEntries, [id](const Entry& e) { return e.id == id; });
}

std::vector<std::uint8_t> AppleDoubleFile::finderInfo() const {
  std::vector<std::uint8_t> info(kFinderInfoSize, 0);
  if (const std::vector<std::uint8_t>* stored = entry(kFinderInfoEntry))
    std::copy_n(stored->begin(), std::min(stored->size(), kFinderInfoSize), info.begin());
  return info;
}

void AppleDoubleFile::setFinderInfo(std::span<const std::uint8_t> info32) {
  // A longer entry written elsewhere carries more after the first 32 bytes; keep it.
  std::vector<std::uint8_t> bytes = entry(kFinderInfoEntry) ? *entry(kFinderInfoEntry)
                                                            : std::vector<std::uint8_t>();
  // Only a short entry grows, padded with zeros; an input under 32 bytes leaves the bytes after it
  // as they were.
  if (bytes.size() < kFinderInfoSize) bytes.resize(kFinderInfoSize, 0);
  std::copy_n(info32.begin(), std::min(info32.size(), kFinderInfoSize), bytes.begin());
  setEntry(kFinderInfoEntry, std::move(bytes));
}

// An entry with another id counts as content even at zero length, so a newly created, still empty
// resource fork makes this false.
bool AppleDoubleFile::isEmpty() const {
  for (const Entry& e : fEntries) {
    if (e.id != kFinderInfoEntry) return false;
    if (std::any_of(e.bytes.begin(), e.bytes.end(), [](std::uint8_t b) { return b != 0; })) return false;
  }
  return true;
}
