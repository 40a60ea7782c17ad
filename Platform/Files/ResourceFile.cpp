#include "Platform/Files/ResourceFile.h"

#include "Platform/Files/FilesByteReader.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kDataStart = 256;
constexpr std::size_t kMapHeaderSize = 28;
constexpr std::size_t kTypeEntrySize = 8;
constexpr std::size_t kReferenceSize = 12;
constexpr std::uint16_t kNoName = 0xFFFF;

struct Area {
  std::size_t offset = 0;
  std::size_t length = 0;
};

bool parseReference(FilesByteReader& map, const Area& data, const Area& names,
                    std::span<const std::uint8_t> bytes, std::uint32_t type, ResourceEntry* out) {
  out->type = type;
  out->id = map.i16();
  const std::uint16_t nameOffset = map.u16();
  out->attributes = map.u8();
  const std::size_t dataOffset = map.u24();
  map.skip(4);
  if (!map.ok()) return false;

  if (dataOffset > data.length || data.length - dataOffset < 4) return false;
  FilesByteReader dataReader(bytes.subspan(data.offset + dataOffset, data.length - dataOffset));
  const std::size_t length = dataReader.u32();
  out->data = dataReader.bytes(length);
  if (!dataReader.ok()) return false;

  if (nameOffset == kNoName) return true;
  if (nameOffset >= names.length) return false;
  FilesByteReader nameReader(bytes.subspan(names.offset + nameOffset, names.length - nameOffset));
  const std::size_t nameLength = nameReader.u8();
  out->name = nameReader.text(nameLength);
  out->hasName = true;
  return nameReader.ok();
}

}  // namespace

std::optional<ResourceFile> ResourceFile::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return ResourceFile();
  if (bytes.size() > kFilesMaxParsedBytes) return std::nullopt;
  FilesByteReader header(bytes);
  const Area data{header.u32(), 0};
  const Area mapArea{header.u32(), 0};
  const std::size_t dataLength = header.u32();
  const std::size_t mapLength = header.u32();
  if (!header.ok()) return std::nullopt;
  if (data.offset > bytes.size() || dataLength > bytes.size() - data.offset) return std::nullopt;
  if (mapArea.offset > bytes.size() || mapLength > bytes.size() - mapArea.offset) return std::nullopt;
  if (mapLength < kMapHeaderSize + 2) return std::nullopt;
  const Area dataArea{data.offset, dataLength};

  const std::span<const std::uint8_t> mapBytes = bytes.subspan(mapArea.offset, mapLength);
  FilesByteReader map(mapBytes);
  map.skip(kHeaderSize + 4 + 2);
  ResourceFile file;
  file.mapAttributes = map.u16();
  const std::size_t typeListOffset = map.u16();
  const std::size_t nameListOffset = map.u16();
  if (!map.ok() || typeListOffset > mapLength || nameListOffset > mapLength) return std::nullopt;
  const Area names{mapArea.offset + nameListOffset, mapLength - nameListOffset};

  map.seek(typeListOffset);
  const std::size_t typeCount = static_cast<std::uint16_t>(map.u16() + 1);
  if (!map.ok() || typeCount > map.remaining() / kTypeEntrySize) return std::nullopt;
  std::vector<std::uint32_t> seenTypes;
  for (std::size_t t = 0; t < typeCount; ++t) {
    map.seek(typeListOffset + 2 + t * kTypeEntrySize);
    const std::uint32_t type = map.u32();
    if (std::find(seenTypes.begin(), seenTypes.end(), type) != seenTypes.end()) return std::nullopt;
    seenTypes.push_back(type);
    const std::size_t count = static_cast<std::size_t>(map.u16()) + 1;
    const std::size_t referencesOffset = typeListOffset + map.u16();
    if (!map.ok() || !map.seek(referencesOffset)) return std::nullopt;
    if (count > map.remaining() / kReferenceSize) return std::nullopt;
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

  FilesByteWriter dataArea;
  FilesByteWriter nameList;
  std::map<const ResourceEntry*, std::pair<std::uint32_t, std::uint16_t>> placed;
  for (std::uint32_t type : typeOrder) {
    for (const ResourceEntry& e : fEntries) {
      if (e.type != type) continue;
      const auto dataOffset = static_cast<std::uint32_t>(dataArea.size());
      dataArea.u32(static_cast<std::uint32_t>(e.data.size()));
      dataArea.bytes(e.data);
      std::uint16_t nameOffset = kNoName;
      if (e.hasName) {
        nameOffset = static_cast<std::uint16_t>(nameList.size());
        nameList.u8(static_cast<std::uint8_t>(e.name.size()));
        nameList.text(e.name);
      }
      placed[&e] = {dataOffset, nameOffset};
    }
  }

  FilesByteWriter typeList;
  typeList.u16(static_cast<std::uint16_t>(typeOrder.size() - 1));
  std::size_t referencesOffset = 2 + typeOrder.size() * kTypeEntrySize;
  for (std::uint32_t type : typeOrder) {
    const auto count = static_cast<std::size_t>(
        std::count_if(fEntries.begin(), fEntries.end(), [type](const ResourceEntry& e) { return e.type == type; }));
    typeList.u32(type);
    typeList.u16(static_cast<std::uint16_t>(count - 1));
    typeList.u16(static_cast<std::uint16_t>(referencesOffset));
    referencesOffset += count * kReferenceSize;
  }
  for (std::uint32_t type : typeOrder) {
    for (const ResourceEntry& e : fEntries) {
      if (e.type != type) continue;
      typeList.i16(e.id);
      typeList.u16(placed[&e].second);
      typeList.u8(e.attributes);
      typeList.u24(placed[&e].first);
      typeList.u32(0);
    }
  }

  if (dataArea.size() > 0xFFFFFF || nameList.size() > 0xFFFE) return std::nullopt;
  if (kMapHeaderSize + typeList.size() > 0xFFFF || typeOrder.size() > 0x10000) return std::nullopt;
  const auto dataLength = static_cast<std::uint32_t>(dataArea.size());
  const auto mapOffset = static_cast<std::uint32_t>(kDataStart + dataLength);
  const auto mapLength = static_cast<std::uint32_t>(kMapHeaderSize + typeList.size() + nameList.size());

  FilesByteWriter out;
  const auto writeHeader = [&] {
    out.u32(static_cast<std::uint32_t>(kDataStart));
    out.u32(mapOffset);
    out.u32(dataLength);
    out.u32(mapLength);
  };
  writeHeader();
  out.zeros(kDataStart - kHeaderSize);
  out.bytes(dataArea.data());
  writeHeader();
  out.u32(0);
  out.u16(0);
  out.u16(mapAttributes);
  out.u16(static_cast<std::uint16_t>(kMapHeaderSize));
  out.u16(static_cast<std::uint16_t>(kMapHeaderSize + typeList.size()));
  out.bytes(typeList.data());
  out.bytes(nameList.data());
  return std::move(out.data());
}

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
