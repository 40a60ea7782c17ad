#pragma once

#include <cstddef>
#include <cstdint>

class VostArchiveHandler;

// The archived identity of a plug-in class. A saved document names its effects by this
// value, so its size and field order are a file format and never change.
struct VQUEXPluginClassSig {
  static constexpr std::size_t kNameSize = 32;
  static constexpr std::size_t kReservedSize = 32;
  static constexpr int32_t kKind = 0;
  static constexpr uint32_t kVersion = 0x00010000;

  int32_t kind = kKind;
  uint32_t version = kVersion;
  char manufacturer[kNameSize] = {};
  char pluginName[kNameSize] = {};
  uint8_t reserved[kReservedSize] = {};

  // Names longer than 31 bytes are cut so that the last byte of each field stays 0.
  static VQUEXPluginClassSig FromNames(const char* manufacturerName, const char* name);

  // Called on the signature of a class present now with an archived signature: a newer
  // class opens what an older version of itself saved, never the reverse.
  bool IsCompatibleWithArchivedPluginSig(const VQUEXPluginClassSig& archived) const;

  bool WriteToArchive(VostArchiveHandler* handler) const;
  void ReadFromArchive(VostArchiveHandler* handler);
};

static_assert(sizeof(VQUEXPluginClassSig) == 104, "the class signature is a fixed 104-byte value");
