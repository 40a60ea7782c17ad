#pragma once
// Registers the marker, library, grouping, clip-making and audio processing commands with
// the application's archive handler; idempotent. The clip-from-chunk command, which the
// application's class table does not name, takes the appended id below.

#include <cstdint>

inline constexpr uint32_t kMICreateAudioClipFromChunkCommandClassID = 0x1120;

void MIRegisterProcessCommandClasses();
