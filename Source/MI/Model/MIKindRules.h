#pragma once
// Rules of the object kinds that have looks or clicks of their own: what a click on a
// transition does to the selection, and the text a text clip shows in its body.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Source/Vost/Archive/VostTypedStream.h"

// ---- a click on a transition
enum class MITransitionClickChange { None, Add, ReplaceWithSelf, Remove };

struct MITransitionClick {
  // 0: the view goes on with its rubber band; 1: the click is over.
  int32_t answer = 0;
  MITransitionClickChange change = MITransitionClickChange::None;
  bool operator==(const MITransitionClick&) const = default;
};

// `objectsSelection`: the window's selection is a set of objects (not a time slice);
// `selected`: the transition is in it. Only Shift, Control, Option, Command and Help count
// among the modifiers: Command toggles a selected transition off, no modifier makes an
// unselected one the whole selection, any other adds it.
MITransitionClick MITransitionClickAnswer(bool objectsSelection, bool selected, uint32_t modifiers);

// ---- the text of a text clip's body
struct MIWorkingTextRun {
  // In UTF-16 units of the text, as the runs of styled text count.
  int64_t start = 0;
  int64_t length = 0;
  // None: the run has no colour of its own (text outside every run).
  std::optional<VostRGBAColor> color;
  std::string fontName;
  float fontSize = 12.0f;
  bool operator==(const MIWorkingTextRun&) const = default;
};

struct MIWorkingText {
  std::string text;
  std::vector<MIWorkingTextRun> runs;
  bool operator==(const MIWorkingText&) const = default;
};

// The red, green and blue complement with the alpha kept; white for no colour.
VostRGBAColor MINegativeOfRGBA(const std::optional<VostRGBAColor>& color);

// The styled text as the body shows it: one paragraph (every "\n" and "\r" a space, so that
// no position moves), and, when `selected`, every run's colour negated (a run without a
// colour white). Text past the last run is a run without a colour.
MIWorkingText MIMakeWorkingText(const VostStyledText& styled, bool selected);
