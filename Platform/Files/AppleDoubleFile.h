// The AppleDouble sidecar ("._" + name) that carries an item's Finder information and
// resource fork. Entries this system does not use are kept byte for byte on rewrite.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class AppleDoubleFile {
 public:
  static constexpr std::uint32_t kMagic = 0x00051607;
  static constexpr std::uint32_t kVersion = 0x00020000;
  static constexpr std::uint32_t kResourceForkEntry = 2;
  static constexpr std::uint32_t kFinderInfoEntry = 9;
  static constexpr std::size_t kFinderInfoSize = 32;

  struct Entry {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> bytes;
  };

  // Empty when the bytes are no well-formed sidecar: wrong magic or version, entries that
  // overlap the header or run past the end, or more entries than the bytes can describe.
  static std::optional<AppleDoubleFile> parse(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> serialize() const;

  const std::vector<std::uint8_t>* entry(std::uint32_t id) const;
  void setEntry(std::uint32_t id, std::vector<std::uint8_t> bytes);
  void removeEntry(std::uint32_t id);
  const std::vector<Entry>& entries() const { return fEntries; }

  // The 32 bytes of Finder and extended Finder information; zeros when absent.
  std::vector<std::uint8_t> finderInfo() const;
  void setFinderInfo(std::span<const std::uint8_t> info32);
  // True when nothing worth keeping is left: no entries, or only zero Finder information.
  bool isEmpty() const;

 private:
  std::vector<Entry> fEntries;
};
