/*
 * Decides what a transition click does from three plain inputs, and turns styled text into the run
 * list a clip body draws. The text is flattened first, then the run walk covers it from 0 to its
 * end without gaps, each run starting where the last one stopped. Being selected changes only
 * colours there.
 */
#include "Source/MI/Model/MIKindRules.h"

#include <algorithm>

#include "Source/MI/Model/MIModifierFlags.h"

MITransitionClick MITransitionClickAnswer(bool objectsSelection, bool selected, uint32_t modifiers) {
  constexpr uint32_t kCounted =
      kMIShiftKeyMask | kMIControlKeyMask | kMIAlternateKeyMask | kMICommandKeyMask | kMIHelpKeyMask;
  // Caps Lock is masked off here, so a click with only Caps Lock down still replaces the
  // selection.
  const uint32_t m = modifiers & kCounted;
  if (!objectsSelection)
    return {};
  if (selected) {
    if ((m & kMICommandKeyMask) != 0)
      return {1, MITransitionClickChange::Remove};
    return {};
  }
  return {1, m == 0 ? MITransitionClickChange::ReplaceWithSelf : MITransitionClickChange::Add};
}

VostRGBAColor MINegativeOfRGBA(const std::optional<VostRGBAColor>& color) {
  if (!color)
    return {1.0f, 1.0f, 1.0f, 1.0f};
  return {1.0f - color->red, 1.0f - color->green, 1.0f - color->blue, color->alpha};
}

MIWorkingText MIMakeWorkingText(const VostStyledText& styled, bool selected) {
  MIWorkingText out;
  out.text = styled.text;
  std::replace_if(out.text.begin(), out.text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  const int64_t total = VostUTF16Length(out.text).value_or(static_cast<int64_t>(out.text.size()));
  int64_t at = 0;
  for (const VostTextRun& run : styled.runs) {
    if (at >= total)
      break;
    // A negative length counts as 0 and an overlong run is cut: with 10 units and runs of 4 and 9,
    // the second becomes start 4, length 6.
    const int64_t length = std::min<int64_t>(std::max<int32_t>(run.length, 0), total - at);
    if (length == 0)
      continue;
    MIWorkingTextRun r{at, length, run.color, run.fontName, run.fontSize};
    if (selected)
      r.color = MINegativeOfRGBA(run.color);
    out.runs.push_back(std::move(r));
    at += length;
  }
  if (at < total) {
    MIWorkingTextRun rest{at, total - at, std::nullopt, {}, 12.0f};
    if (selected)
      rest.color = MINegativeOfRGBA(std::nullopt);
    out.runs.push_back(std::move(rest));
  }
  return out;
}
