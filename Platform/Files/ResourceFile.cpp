/*
 * Turns the bytes of a resource fork into a list of entries and back. Parsing checks the two areas
 * named by the header, then walks type list, reference lists, data and names, and gives up on the
 * whole fork at the first bad offset or duplicate. Serializing lays out data and names first,
 * because the references written afterwards need their offsets. Both directions and the lookups
 * work on one flat entry list, in which types are not stored separately but derived from the
 * entries.
 */
#include "Platform/Files/ResourceFile.h"

#include "Platform/BigEndian.h"
#include "Platform/Files/FilesLimits.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::size_t kForkHeaderSize = 16;
constexpr std::size_t kDataStart = 256;
// 16 bytes of header copy, 4 and 2 that parsing skips, then 2 each for attributes, type list
// offset and name list offset.
constexpr std::size_t kMapHeaderSize = 28;
constexpr std::size_t kTypeEntrySize = 8;
constexpr std::size_t kReferenceSize = 12;
constexpr std::uint16_t kNoName = 0xFFFF;

// A range counted from the start of the whole fork, even for the names, whose offset in the file
// is relative to the map.
struct Area {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Reads 12 bytes at the map's cursor and leaves it on the next reference, so repeated calls walk a
// list.
bool parseReference(BigEndianReader& map, const Area& data, const Area& names,
                    std::span<const std::uint8_t> bytes, std::uint32_t type, ResourceEntry* out) {
  out->type = type;
  out->id = map.GetSigned16();
  const std::uint16_t nameOffset = map.Get16();
  out->attributes = map.Get8();
  const std::size_t dataOffset = map.Get24();
  map.Skip(4);
  if (!map.Ok()) return false;

  // The offset is compared first so that the subtraction cannot wrap. In a 10-byte data area,
  // offset 7 leaves 3 bytes, too few for the length, and is refused.
  if (dataOffset > data.length || data.length - dataOffset < 4) return false;
  BigEndianReader dataReader(bytes.subspan(data.offset + dataOffset, data.length - dataOffset));
  const std::size_t length = dataReader.Get32();
  out->data = dataReader.GetBytes(length);
  if (!dataReader.Ok()) return false;

  // An entry without a name differs from one with a zero-length name, which still gets hasName
  // set.
  if (nameOffset == kNoName) return true;
  if (nameOffset >= names.length) return false;
  BigEndianReader nameReader(bytes.subspan(names.offset + nameOffset, names.length - nameOffset));
  const std::size_t nameLength = nameReader.Get8();
  out->name = nameReader.GetText(nameLength);
  out->hasName = true;
  return nameReader.Ok();
}

}  // namespace

std::optional<ResourceFile> ResourceFile::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return ResourceFile();
  if (bytes.size() > kFilesMaxParsedBytes) return std::nullopt;
  BigEndianReader header(bytes);
  // The header gives both offsets before both lengths, so the data area is completed only once its
  // length has been checked.
  const Area data{header.Get32(), 0};
  const Area mapArea{header.Get32(), 0};
  const std::size_t dataLength = header.Get32();
  const std::size_t mapLength = header.Get32();
  if (!header.Ok()) return std::nullopt;
  if (data.offset > bytes.size() || dataLength > bytes.size() - data.offset) return std::nullopt;
  if (mapArea.offset > bytes.size() || mapLength > bytes.size() - mapArea.offset) return std::nullopt;
  if (mapLength < kMapHeaderSize + 2) return std::nullopt;
  const Area dataArea{data.offset, dataLength};

  const std::span<const std::uint8_t> mapBytes = bytes.subspan(mapArea.offset, mapLength);
  BigEndianReader map(mapBytes);
  map.Skip(kForkHeaderSize + 4 + 2);
  ResourceFile file;
  file.mapAttributes = map.Get16();
  const std::size_t typeListOffset = map.Get16();
  const std::size_t nameListOffset = map.Get16();
  if (!map.Ok() || typeListOffset > mapLength || nameListOffset > mapLength) return std::nullopt;
  const Area names{mapArea.offset + nameListOffset, mapLength - nameListOffset};

  map.Seek(typeListOffset);
  // Counts are stored less one. The 16-bit cast wraps 0xFFFF to 0, which is how a fork without
  // types is written.
  const std::size_t typeCount = static_cast<std::uint16_t>(map.Get16() + 1);
  if (!map.Ok() || typeCount > map.Remaining() / kTypeEntrySize) return std::nullopt;
  std::vector<std::uint32_t> seenTypes;
  for (std::size_t t = 0; t < typeCount; ++t) {
    // Reading a type's references moves the cursor away, so each type entry is sought afresh.
    map.Seek(typeListOffset + 2 + t * kTypeEntrySize);
    const std::uint32_t type = map.Get32();
    if (std::find(seenTypes.begin(), seenTypes.end(), type) != seenTypes.end()) return std::nullopt;
    seenTypes.push_back(type);
    // Unlike the type count this is not wrapped: 0xFFFF means 65536, and a listed type has at
    // least one reference.
    const std::size_t count = static_cast<std::size_t>(map.Get16()) + 1;
    const std::size_t referencesOffset = typeListOffset + map.Get16();
    if (!map.Ok() || !map.Seek(referencesOffset)) return std::nullopt;
    if (count > map.Remaining() / kReferenceSize) return std::nullopt;
    for (std::size_t r = 0; r < count; ++r) {
      ResourceEntry entry;
      if (!parseReference(map, dataArea, names, bytes, type, &entry)) return std::nullopt;
      if (file.find(type, entry.id) != nullptr) return std::nullopt;
      file.fEntries.push_back(std::move(entry));
    }
  }
  return file;
}

std::optional<std::vector<std::uint8_t>> ResourceFile::serialize() const {
  const std::vector<std::uint32_t> typeOrder = types();

  BigEndianWriter dataArea;
  BigEndianWriter nameList;
  // Keyed by entry address, which holds because the entry list does not change during this call.
  std::map<const ResourceEntry*, std::pair<std::uint32_t, std::uint16_t>> placed;
  for (std::uint32_t type : typeOrder) {
    for (const ResourceEntry& e : fEntries) {
      if (e.type != type) continue;
      const auto dataOffset = static_cast<std::uint32_t>(dataArea.Size());
      dataArea.Put32(static_cast<std::uint32_t>(e.data.size()));
      dataArea.PutBytes(e.data);
      std::uint16_t nameOffset = kNoName;
      if (e.hasName) {
        nameOffset = static_cast<std::uint16_t>(nameList.Size());
        nameList.Put8(static_cast<std::uint8_t>(e.name.size()));
        nameList.PutText(e.name);
      }
      placed[&e] = {dataOffset, nameOffset};
    }
  }

  BigEndianWriter typeList;
  typeList.Put16(static_cast<std::uint16_t>(typeOrder.size() - 1));
  // Counted from the start of the type list. With two types the first list is at 2 + 16 = 18, and
  // if it holds three references the second is at 18 + 36 = 54.
  std::size_t referencesOffset = 2 + typeOrder.size() * kTypeEntrySize;
  for (std::uint32_t type : typeOrder) {
    const auto count = static_cast<std::size_t>(
        std::count_if(fEntries.begin(), fEntries.end(), [type](const ResourceEntry& e) { return e.type == type; }));
    typeList.Put32(type);
    typeList.Put16(static_cast<std::uint16_t>(count - 1));
    typeList.Put16(static_cast<std::uint16_t>(referencesOffset));
    referencesOffset += count * kReferenceSize;
  }
  for (std::uint32_t type : typeOrder) {
    for (const ResourceEntry& e : fEntries) {
      if (e.type != type) continue;
      typeList.PutSigned16(e.id);
      typeList.Put16(placed[&e].second);
      typeList.Put8(e.attributes);
      typeList.Put24(placed[&e].first);
      typeList.Put32(0);
    }
  }

  // Sizes are judged after the narrowing casts above, but before anything is returned. The name
  // limit also keeps every name offset below 0xFFFF, the mark for no name.
  if (dataArea.Size() > 0xFFFFFF || nameList.Size() > 0xFFFE) return std::nullopt;
  if (kMapHeaderSize + typeList.Size() > 0xFFFF || typeOrder.size() > 0x10000) return std::nullopt;
  const auto dataLength = static_cast<std::uint32_t>(dataArea.Size());
  const auto mapOffset = static_cast<std::uint32_t>(kDataStart + dataLength);
  const auto mapLength = static_cast<std::uint32_t>(kMapHeaderSize + typeList.Size() + nameList.Size());

  BigEndianWriter out;
  const auto writeHeader = [&] {
    out.Put32(static_cast<std::uint32_t>(kDataStart));
    out.Put32(mapOffset);
    out.Put32(dataLength);
    out.Put32(mapLength);
  };
  writeHeader();
  out.PutZeros(kDataStart - kForkHeaderSize);
  out.PutBytes(dataArea.Bytes());
  // The map begins with a copy of the header, which parsing skips.
  writeHeader();
  out.Put32(0);
  out.Put16(0);
  out.Put16(mapAttributes);
  out.Put16(static_cast<std::uint16_t>(kMapHeaderSize));
  out.Put16(static_cast<std::uint16_t>(kMapHeaderSize + typeList.Size()));
  out.PutBytes(typeList.Bytes());
  out.PutBytes(nameList.Bytes());
  return std::move(out.Bytes());
}

// The pointer leads into the entry vector, so adding or removing entries can invalidate it.
ResourceEntry* ResourceFile::find(std::uint32_t type, std::int16_t id) {
  for (ResourceEntry& e : fEntries)
    if (e.type == type && e.id == id) return &e;
  return nullptr;
}

ResourceEntry* ResourceFile::findNamed(std::uint32_t type, const std::string& name) {
  for (ResourceEntry& e : fEntries)
    if (e.type == type && e.hasName && e.name == name) return &e;
  return nullptr;
}

// A replacement goes to the end of the list, which can change the order of types.
void ResourceFile::add(ResourceEntry entry) {
  remove(entry.type, entry.id);
  fEntries.push_back(std::move(entry));
}

bool ResourceFile::remove(std::uint32_t type, std::int16_t id) {
  const std::size_t before = fEntries.size();
  std::erase_if(fEntries, [&](const ResourceEntry& e) { return e.type == type && e.id == id; });
  return fEntries.size() != before;
}

std::vector<std::uint32_t> ResourceFile::types() const {
  std::vector<std::uint32_t> out;
  for (const ResourceEntry& e : fEntries)
    if (std::find(out.begin(), out.end(), e.type) == out.end()) out.push_back(e.type);
  return out;
}
