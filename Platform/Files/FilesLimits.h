// Limits shared by the sidecar, resource-fork and alias-record code.
#pragma once

#include <cstddef>
#include <cstdint>

// No sidecar, resource fork or alias record this system reads may be larger.
inline constexpr std::size_t kFilesMaxParsedBytes = 16 * 1024 * 1024;

// A resource fork lives inside its sidecar and has no blocks of its own; it reports the
// whole 4 KiB blocks it would take.
constexpr std::uint64_t ResourceForkPhysicalSize(std::uint64_t logicalSize) {
  return (logicalSize + 4095) / 4096 * 4096;
}
