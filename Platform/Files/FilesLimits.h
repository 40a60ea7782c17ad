// Limits shared by the sidecar, resource-fork and alias-record code.
#pragma once

#include <cstddef>

// No sidecar, resource fork or alias record this system reads may be larger.
inline constexpr std::size_t kFilesMaxParsedBytes = 16 * 1024 * 1024;
