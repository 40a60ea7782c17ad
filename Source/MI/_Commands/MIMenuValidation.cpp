/*
 * Decides whether a menu item is enabled and rewrites its title, action or check state to match.
 * MIValidateMenuItem tries its own rows first, which work from the context handed in, and passes
 * what is left to MICanMenuItemActionBePerformedOnSelection. That check looks the action up in a
 * static table, and Decide then asks the command classes by key whether they take the selection.
 * Rows are matched on the action string, so a title rewritten by one validation never hides the
 * item from the next. Nothing is kept between calls apart from the constant table.
 */
#include "Source/MI/_Commands/MIMenuValidation.h"

#include <array>
#include <initializer_list>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/_Commands/MICommandDispatch.h"
#include "Source/MI/_Commands/MIGroupingCommands.h"
#include "Source/MI/_Commands/MIMixerCommands.h"
#include "Source/Vost/TVostWSObj.h"

namespace {

bool Asks(std::string_view key, const MIWSSelection* selection, MIDocumentPort* document) {
  return MICommandKeySupportsSelection(key, selection, document);
}

// The selection check, row by row. Items are recognised by their action: the items whose
// title names them elsewhere each have an action of their own here, and titles change.
enum class Kind : uint8_t { kAsk, kAskAudio, kVideoEffect, kMute, kSolo, kRender, kCreationPair, kSilencePair };

// Kinds other than kAsk and kAskAudio name their keys inside Decide, so their rows leave key null.
// A row with two actions is one item that switches between them.
struct SelectionRow {
  std::initializer_list<const char*> actions;
  Kind kind;
  // The key whose class is asked (kAsk).
  const char* key = nullptr;
};

const std::array<SelectionRow, 42>& SelectionRows() {
  static const std::array<SelectionRow, 42> rows = {{
      {{"allOn:"}, Kind::kAsk, "all on"},
      {{"crop:"}, Kind::kAsk, "crop"},
      {{"trim:"}, Kind::kAsk, "trim"},
      {{"createVideoEffect:"}, Kind::kVideoEffect},
      {{"configureTransition:"}, Kind::kAsk, "configureTransition"},
      {{"cut:"}, Kind::kAsk, "cut"},
      {{"copy:"}, Kind::kAsk, "copy"},
      {{"paste:"}, Kind::kAsk, "paste"},
      {{"rename:"}, Kind::kAsk, "rename"},
      {{"delete:"}, Kind::kAsk, "del"},
      {{"reverse:"}, Kind::kAsk, "reverse"},
      {{"deleteContainer:"}, Kind::kAsk, "deleteContainer"},
      {{"normalize:"}, Kind::kAsk, "normalize"},
      {{"changeGain:"}, Kind::kAsk, "gain"},
      {{"advancedFadeIn:"}, Kind::kAsk, "advancedFadeIn"},
      {{"advancedFadeOut:"}, Kind::kAsk, "advancedFadeOut"},
      {{"changeVirtualAudioOutput:"}, Kind::kAsk, "changeVirtualAudioOutput"},
      {{"shrinkToFit:"}, Kind::kAsk, "shrinkToFit"},
      {{"collapse:"}, Kind::kAsk, "collapse"},
      {{"expand:"}, Kind::kAsk, "expand"},
      {{"dirtyResampler:"}, Kind::kAskAudio, "dirtyResampler"},
      {{"resample:"}, Kind::kAsk, "resample"},
      {{"timeStretch:"}, Kind::kAsk, "timeStretch"},
      {{"mute:"}, Kind::kMute},
      {{"merge:"}, Kind::kAsk, "merge"},
      {{"fadeIn:"}, Kind::kAsk, "fadeIn"},
      {{"fadeOut:"}, Kind::kAsk, "fadeOut"},
      {{"swapChannels:"}, Kind::kAsk, "swapChannels"},
      {{"adjustDCOffset:"}, Kind::kAsk, "adjustDCOffset"},
      {{"invertPhase:"}, Kind::kAsk, "invertPhase"},
      {{"solo:"}, Kind::kSolo},
      {{"renderClip:"}, Kind::kRender},
      {{"split:"}, Kind::kAsk, "split"},
      {{"createVideoClip:", "pictFromMovieView:"}, Kind::kCreationPair},
      {{"insertSilence:", "silence:"}, Kind::kSilencePair},
      {{"freezeSelection:"}, Kind::kAsk, "freezeSelection"},
      {{"djSwitch:"}, Kind::kAsk, "djSwitch"},
      {{"loopsmooth:"}, Kind::kAsk, "loopsmooth"},
      {{"duplicateMany:"}, Kind::kAsk, "duplicateMany"},
      {{"duplicate:"}, Kind::kAsk, "duplicate"},
      {{"lock:"}, Kind::kAsk, "lock"},
      {{"unlock:"}, Kind::kAsk, "unlock"},
  }};
  return rows;
}

// Only the first object counts: with two objects selected where just the second is soloed, the
// answer is false and the item reads Solo. Either the video or the audio solo of the engine object
// is enough.
bool FirstIsSolo(const MIWSSelection* selection) {
  if (selection == nullptr || selection->count() == 0)
    return false;
  const MIObject* object = selection->objectAtIndex(0).object.get();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  return ws != nullptr && (ws->IsTheVideoSolo() || ws->IsTheAudioSolo());
}

// Looks at the selected entries themselves and not inside them, so a selected group does not count
// for the audio clips it may hold.
bool HoldsAudioClip(const MIWSSelection* selection) {
  if (selection == nullptr)
    return false;
  for (const MISelectionEntry& entry : selection->objArray())
    if (entry.object && entry.object->getType() == kMITypeAudioClip)
      return true;
  return false;
}

// Rewrites title and action only as far as the kind needs. A disabled Mute, Solo or Render item
// still gets its default title, so no Un- form remains from an earlier selection.
bool Decide(const SelectionRow& row, MIMenuItem& item, const MIWSSelection* selection, MIDocumentPort* document) {
  switch (row.kind) {
    case Kind::kAsk:
      return Asks(row.key, selection, document);
    case Kind::kAskAudio:
      // The class takes any selection and processes only its audio clips: without one the
      // command would ask nothing and do nothing, so its item is not offered.
      return Asks(row.key, selection, document) && HoldsAudioClip(selection);
    case Kind::kVideoEffect:
      return Asks("configureVideoEffect", selection, document) || Asks("createVideoProc", selection, document);
    // Mute is asked first, so a selection that both classes accept reads Mute. MIMuteKeyForTitle
    // turns this exact title back into the command key, so the two spellings have to change
    // together.
    case Kind::kMute:
      if (Asks("mute", selection, document)) {
        item.title = "Mute";
        return true;
      }
      if (Asks("unmute", selection, document)) {
        item.title = "Un-Mute";
        return true;
      }
      item.title = "Mute";
      return false;
    case Kind::kSolo:
      if (Asks("solo", selection, document)) {
        item.title = FirstIsSolo(selection) ? "Un-Solo" : "Solo";
        return true;
      }
      item.title = "Solo";
      return false;
    case Kind::kRender:
      if (Asks("freezeSelection", selection, document)) {
        // The freezeSelection class serves both directions, and the row's renders test tells which
        // one applies. A row without that test counts as rendering. The pointer is used directly,
        // so the key table has to keep a freezeSelection row.
        const MICommandKeyRow* freeze = MIFindCommandKeyRow("freezeSelection");
        const bool renders = freeze->renders == nullptr || freeze->renders(selection);
        item.title = renders ? "Render Clip" : "Un-Render Clip";
        return true;
      }
      item.title = "Render Clip";
      return false;
    // Both actions sit in the same table row because this case swaps one for the other: an item
    // left with pictFromMovieView: must be found again here when a later selection allows
    // createVideoClip:.
    case Kind::kCreationPair:
      if (Asks("createClipFromSelection", selection, document)) {
        item.title = "Create Clip from Selection";
        item.action = "createVideoClip:";
        return true;
      }
      if (Asks("pictFromFrame", selection, document)) {
        item.title = "Create Still Clip from Frame";
        item.action = "pictFromMovieView:";
        return true;
      }
      return false;  // title and action stay as they were
    case Kind::kSilencePair:
      if (Asks("insertSilence", selection, document)) {
        item.title = "Insert Silence\u2026";
        item.action = "insertSilence:";
        return true;
      }
      if (Asks("silence", selection, document)) {
        item.title = "Change to Silence";
        item.action = "silence:";
        return true;
      }
      return false;
  }
  return true;
}

bool Is(const MIMenuItem& item, std::initializer_list<const char*> actions) {
  for (const char* action : actions)
    if (item.action == action)
      return true;
  return false;
}

// Treats a missing selection as empty. Callers test this count before they dereference the
// selection, and that order is what keeps a null pointer away from type() and objectAtIndex().
long Count(const MIWSSelection* selection) { return selection != nullptr ? selection->count() : 0; }

}  // namespace

bool MICanMenuItemActionBePerformedOnSelection(MIMenuItem& item, const MIWSSelection* selection,
                                               MIDocumentPort* document) {
  for (const SelectionRow& row : SelectionRows()) {
    for (const char* action : row.actions)
      if (item.action == action)
        return Decide(row, item, selection, document);
  }
  return true;
}

bool MIValidateMenuItem(MIMenuItem& item, const MIMenuValidationContext& c) {
  // The play position's one-frame steps and the selection's arrow-key nudges alike; only
  // objects are nudged, so a slice of time or no selection leaves the nudges nothing to move.
  if (Is(item, {"nudgeRight:", "nudgeLeft:"}))
    return c.hasContent && c.keyWindowIgnoresArrowKeys;
  if (Is(item, {"nudgeSelectionRight:", "nudgeSelectionLeft:"}))
    return c.hasContent && c.keyWindowIgnoresArrowKeys && Count(c.selection) != 0 &&
           c.selection->type() == MIWSSelection::kObjectsType;
  if (Is(item, {"setLocatorsFromSelection:"}))
    return c.hasMainViewController && Count(c.selection) != 0;
  if (Is(item, {"find:", "findAgain:", "selectAll:", "exportClip:", "exportRawAudio:"}))
    return c.hasContent;
  if (Is(item, {"createProcessor:"}))
    return c.hasDocument && c.documentWindowInFront;
  // The check mark is refreshed even while the item is disabled because a palette is in front.
  // Without a document it keeps its last state.
  if (Is(item, {"toggleLoop:"})) {
    if (c.hasDocument)
      item.state = c.isLooping ? kMIMenuItemOn : kMIMenuItemOff;
    return c.hasDocument && c.documentWindowInFront;
  }
  if (Is(item, {"followPlaybar:"})) {
    item.state = c.followPlaybar ? kMIMenuItemOn : kMIMenuItemOff;
    return c.documentWindowInFront;
  }
  if (Is(item, {"showAboutPanel:", "showPreferences:"}))
    return true;
  if (Is(item, {"selectVAO:"}))
    return c.hasMainViewController && MIChangeVAOCommand::supportsSelection(c.selection);
  if (Is(item, {"createNewContainer:"}))
    return c.hasMainViewController && MICreateContainerCommand::supportsSelection(c.selection);
  if (Is(item, {"viewControls:"})) {
    if (!c.hasMainViewController || Count(c.selection) == 0 || c.selection->type() != MIWSSelection::kObjectsType)
      return false;
    const MIObject* first = c.selection->objectAtIndex(0).object.get();
    const TVostWSObj* ws = first != nullptr ? first->WSObject() : nullptr;
    const int type = ws != nullptr ? static_cast<int>(ws->GetType()) : -1;
    return type == 2 || type == 6;  // audio processor, video effect
  }
  // One row per grid toggle: the bit of gridShowMask it shows and the title for each state. With a
  // mask of 5, bits 1 and 4 are set, so both vertical items offer Hide and both horizontal ones
  // Show.
  struct GridRow {
    const char* action;
    uint32_t bit;
    const char* hide;
    const char* show;
  };
  static constexpr GridRow kGridRows[] = {
      {"showGeneralGridVerticalLines:", 1, "Hide Vertical Lines", "Show Vertical Lines"},
      {"showGeneralGridHorizontalLines:", 2, "Hide Horizontal Lines", "Show Horizontal Lines"},
      {"showObjectGridVerticalLines:", 4, "Hide Vertical Lines", "Show Vertical Lines"},
      {"showObjectGridHorizontalLines:", 8, "Hide Horizontal Lines", "Show Horizontal Lines"},
  };
  for (const GridRow& row : kGridRows)
    if (item.action == row.action) {
      if (!c.hasDocument)
        return false;  // the title stays as it was
      item.title = (c.gridShowMask & row.bit) != 0 ? row.hide : row.show;
      return true;
    }
  if (Is(item, {"snapToGeneralGrid:", "snapToObjectsGrid:"})) {
    if (!c.hasDocument)
      return false;
    const uint32_t bits = item.action == "snapToGeneralGrid:" ? kMISnapGeneralGridBits : kMISnapObjectsGridBits;
    item.state = MISnapState(c.snapOptionsMask, bits);
    return true;
  }
  if (Is(item, {"chain:", "stack:", "alignLeft:", "alignRight:"}))
    return c.hasMainViewController && Count(c.selection) >= 2;
  // The rows above have to come first: the grid, snapping and about items can be enabled without a
  // main view controller, whereas the selection rows below cannot.
  if (!c.hasMainViewController)
    return false;
  return MICanMenuItemActionBePerformedOnSelection(item, c.selection, c.document);
}

// With the general grid pair 9, a mask of 1 becomes 9, 9 becomes 0, and 27 becomes 18: a half-set
// pair is completed first, and bits outside the pair stay as they are.
uint32_t MIToggleSnapBits(uint32_t mask, uint32_t bits) {
  return (mask & bits) == bits ? (mask & ~bits) : (mask | bits);
}

int MISnapState(uint32_t mask, uint32_t bits) {
  const uint32_t set = mask & bits;
  if (set == bits)
    return kMIMenuItemOn;
  return set != 0 ? kMIMenuItemMixed : kMIMenuItemOff;
}

// The match is exact and case-sensitive, so every other title, an empty one included, asks for
// unmute.
const char* MIMuteKeyForTitle(std::string_view title) { return title == "Mute" ? "mute" : "unmute"; }

// Tags 1 and 2 both give stereo pair 0 and 63 gives pair 31; 1001 gives mono output 0 and 1064
// gives 63. The result is zero-based while the tags count from one.
MEVAORouting MIRoutingForVirtualOutputTag(int tag) {
  if (tag <= 999)
    return MEVAORouting{static_cast<int32_t>((tag - 1) / 2), true};
  return MEVAORouting{static_cast<int32_t>(tag - 1001), false};
}
