// A resource fork in the classic resource-file layout: a 16-byte header, the data area
// (each resource's bytes after a 4-byte length), and the map with its type list,
// reference lists and name list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ResourceEntry {
  std::uint32_t type = 0;
  std::int16_t id = 0;
  // Mac Roman bytes, at most 255; empty means no name.
  std::string name;
  bool hasName = false;
  std::uint8_t attributes = 0;
  std::vector<std::uint8_t> data;
};

class ResourceFile {
 public:
  // Empty when any offset, count or length points outside the bytes. An empty span is an
  // empty fork.
  static std::optional<ResourceFile> parse(std::span<const std::uint8_t> bytes);
  // Empty when the resources do not fit the layout's 24-bit data offsets or 16-bit map
  // offsets.
  std::optional<std::vector<std::uint8_t>> serialize() const;

  std::uint16_t mapAttributes = 0;

  ResourceEntry* find(std::uint32_t type, std::int16_t id);
  ResourceEntry* findNamed(std::uint32_t type, const std::string& name);
  void add(ResourceEntry entry);
  bool remove(std::uint32_t type, std::int16_t id);
  // Types in the order they first appear.
  std::vector<std::uint32_t> types() const;
  std::vector<ResourceEntry>& entries() { return fEntries; }
  const std::vector<ResourceEntry>& entries() const { return fEntries; }

 private:
  std::vector<ResourceEntry> fEntries;
};
