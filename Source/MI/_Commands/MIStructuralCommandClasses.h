#pragma once
// Registers the archive classes of the move, resize, lock, transition and import commands;
// idempotent.

#include <cstdint>

// Ids after the application's class table for the archived classes it does not name.
inline constexpr uint32_t kMIShiftEverythingUpCommandID = 0x1080;
inline constexpr uint32_t kMIShiftObjectUpCommandID = 0x1081;
inline constexpr uint32_t kMIUnlockToTimelineCommandID = 0x1082;
inline constexpr uint32_t kMIUpdateVideoTransitionsCommandID = 0x1083;

void MIRegisterStructuralCommandClasses();
