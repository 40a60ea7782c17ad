/*
 * Small conversions for a user interface: keyboard modifiers to flag masks, integers to and from
 * text in a given base, a path to its mount point, and the geometry and colours of a split
 * divider. Each function depends on its arguments alone. The divider functions belong together:
 * six line positions, and a colour for each index from 0 to 5.
 */
#include "Source/MI/Model/MIToolkitRules.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "Source/MI/Model/MIWindowRules.h"
#include "Zz/ZzString.h"
#include "Zz/Zz_PathHelpers.h"

uint32_t MIModifierFlagsFromKeyboard(uint32_t keyboardModifiers) {
  uint32_t flags = 0;
  // Control and Meta trade places: Control sets the command mask, Meta the control mask.
  if (keyboardModifiers & kMIKeyboardControl)
    flags |= kMICommandKeyMask;
  if (keyboardModifiers & kMIKeyboardAlt)
    flags |= kMIAlternateKeyMask;
  if (keyboardModifiers & kMIKeyboardMeta)
    flags |= kMIControlKeyMask;
  if (keyboardModifiers & kMIKeyboardShift)
    flags |= kMIShiftKeyMask;
  return flags;
}

int32_t MIIntValueFromStringExpressedInBase(const std::string& text, long base) {
  long long value = 0;
  if (!ZzConvertNumberStringToDecimalNumber(&value, ZzString(text.c_str()), base))
    return 0;
  // Keeps the low 32 bits, so 4294967295 becomes -1. Text that fails to convert gives 0, the same
  // as a real zero.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

std::string MIStringExpressedInBase(long base, int32_t value) {
  return ZzConvertDecimalNumberToNumberString(static_cast<long long>(value), base).getUTF8String();
}

std::string MIMountPoint(const std::string& path) {
  std::vector<std::string> parts;
  for (const auto& part : std::filesystem::path(path))
    parts.push_back(part.string());
  // Only the text is examined: "/Volumes/Disk/a.txt" gives "/Volumes/Disk", and "/Volumes" alone
  // has too few parts and gives "/".
  if (parts.size() >= 3 && parts[1] == "Volumes")
    return (std::filesystem::path(parts[0]) / parts[1] / parts[2]).string();
  return "/";
}

std::array<float, 6> MISplitDividerLineXs(float dividerX) {
  // The half offset puts a one-pixel line in the middle of a pixel column: 100.3 gives 100.5 to
  // 105.5.
  const float x0 = std::round(dividerX) + 0.5f;
  std::array<float, 6> xs{};
  for (int k = 0; k < 6; ++k)
    xs[static_cast<size_t>(k)] = x0 + static_cast<float>(k);
  return xs;
}

bool MIDividerUsesBlueSet(int colourVariant) { return colourVariant == 0 || colourVariant == 1; }

MIRGB8 MISplitDividerLineColour(int k, bool blue) {
  static constexpr MIRGB8 kBlue[6] = {{19, 85, 176},   {164, 197, 229}, {183, 209, 239},
                                      {120, 173, 232}, {153, 204, 255}, {19, 84, 173}};
  static constexpr MIRGB8 kGraphite[6] = {{89, 103, 116},  {199, 204, 208}, {212, 217, 220},
                                          {179, 187, 196}, {207, 216, 224}, {90, 104, 118}};
  if (k < 0 || k > 5)
    return {};
  return blue ? kBlue[k] : kGraphite[k];
}

MIRGB8 MISplitDividerEndMarkColour(int offset, bool blue) {
  if (offset == 1)
    return blue ? MIRGB8{48, 114, 192} : MIRGB8{118, 130, 142};
  return blue ? MIRGB8{87, 146, 213} : MIRGB8{149, 160, 170};
}
