// The bytes of an alias record: versioned and big-endian.
//
//   u32 signature 'ZxAl'   u16 version (1)   u16 flags (1 folder, 2 identity recorded)
//   u32 record size        u64 device        u64 inode     u64 size
//   i64 modification seconds                 u32 modification nanoseconds
//   four strings, each u16 length + UTF-8 bytes: absolute path, base folder path,
//   path relative to the base folder, name
#pragma once

#include "Platform/FourCharCode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct AliasRecord {
  static constexpr std::uint32_t kSignature = MakeFourCharCode("ZxAl");
  static constexpr std::uint16_t kVersion = 1;
  static constexpr std::uint16_t kFlagFolder = 0x0001;
  static constexpr std::uint16_t kFlagIdentity = 0x0002;
  static constexpr std::size_t kMaxPathBytes = 4096;
  static constexpr std::size_t kMaxNameBytes = 255;

  bool isFolder = false;
  bool hasIdentity = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modificationSeconds = 0;
  std::uint32_t modificationNanoseconds = 0;
  std::string absolutePath;
  std::string basePath;
  std::string relativePath;
  std::string name;

  // Empty for anything but a complete record of a known version whose strings keep
  // their caps: a wrong signature or size, a truncated string, a relative absolute path,
  // a name with "/" in it.
  static std::optional<AliasRecord> parse(std::span<const std::uint8_t> bytes);
  // Empty when a string is over its cap.
  std::optional<std::vector<std::uint8_t>> serialize() const;
};
