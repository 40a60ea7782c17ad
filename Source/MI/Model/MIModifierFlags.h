#pragma once
// The modifier flags every part of the interface speaks in: Ctrl is Command, Alt is Option,
// Meta is Control. Widgets turn Qt's modifiers into these in one place; rules and tables
// compare against them.

#include <cstdint>

inline constexpr uint32_t kMIAlphaShiftKeyMask = 0x10000;  // Caps Lock
inline constexpr uint32_t kMIShiftKeyMask = 0x20000;
inline constexpr uint32_t kMIControlKeyMask = 0x40000;
inline constexpr uint32_t kMIAlternateKeyMask = 0x80000;  // Option
inline constexpr uint32_t kMIOptionKeyMask = kMIAlternateKeyMask;
inline constexpr uint32_t kMICommandKeyMask = 0x100000;
inline constexpr uint32_t kMIHelpKeyMask = 0x400000;
