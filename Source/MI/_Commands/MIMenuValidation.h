#pragma once
// Whether each menu item is enabled, and the title, check state and action of the items
// whose meaning follows the selection (Mute or Un-Mute, Render Clip or Un-Render Clip, Insert
// Silence… or Change to Silence). The application decides a few items from the document and
// the windows; every other item asks the command class its action leads to whether it
// accepts the current selection, through the command-key table, so an enabled item always
// passes the dispatcher's own check. Pure rules over plain values: the menus copy the answers
// into their QActions. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/_ME/MEVAORouting.h"

class MIDocumentPort;
class MIWSSelection;

// Check states of an item.
inline constexpr int kMIMenuItemOff = 0;
inline constexpr int kMIMenuItemOn = 1;
inline constexpr int kMIMenuItemMixed = -1;

// An item as validation sees it. `action` names what choosing it does ("cut:", "mute:");
// validation may change the action, the title and the state, and leaves the rest alone.
struct MIMenuItem {
  std::string action;
  std::string title;
  int state = kMIMenuItemOff;
};

// The selection-driven check of the front timeline window (also what the application's
// validation falls back on): true to enable the item. An item no row knows is enabled.
// `document` is the document of the selection (null when unknown: the classes that need it
// refuse).
bool MICanMenuItemActionBePerformedOnSelection(MIMenuItem& item, const MIWSSelection* selection,
                                               MIDocumentPort* document = nullptr);

// What the application's own rows read.
struct MIMenuValidationContext {
  bool hasDocument = false;
  // The current document has content (false without a document).
  bool hasContent = false;
  // A timeline window's controller exists (the main view controller).
  bool hasMainViewController = false;
  // The main window is the document's timeline window (a palette in front: false). With no
  // document and no main window, both sides are empty and this is true.
  bool documentWindowInFront = false;
  // The key window's controller wants the arrow keys to reach the menus.
  bool keyWindowIgnoresArrowKeys = false;
  // The main view controller's selection; null without one.
  const MIWSSelection* selection = nullptr;
  // The current document as the commands see it; null without one.
  MIDocumentPort* document = nullptr;
  bool isLooping = false;
  bool followPlaybar = false;
  uint32_t gridShowMask = 0;
  uint32_t snapOptionsMask = 0;
};

// The application's validation of an item: its own rows first, then the selection check
// (disabled without a main view controller).
bool MIValidateMenuItem(MIMenuItem& item, const MIMenuValidationContext& context);

// ---- the toggles' rules ----
// Snapping: both bits of the pair are cleared when both are set, else both are set.
inline constexpr uint32_t kMISnapGeneralGridBits = 1 | 8;
inline constexpr uint32_t kMISnapObjectsGridBits = 2 | 16;
uint32_t MIToggleSnapBits(uint32_t mask, uint32_t bits);
// On when both bits are set, mixed with one, off with none.
int MISnapState(uint32_t mask, uint32_t bits);
// The grid display mask with one bit flipped.
inline uint32_t MIToggleGridBit(uint32_t mask, uint32_t bit) { return mask ^ bit; }
// "mute" when the item that sent the action is titled exactly "Mute", else "unmute".
const char* MIMuteKeyForTitle(std::string_view title);

// ---- run-time menus ----
// The routing a virtual-output item's tag chooses: up to 999 the stereo pair (tag - 1) / 2,
// else the mono output tag - 1001.
MEVAORouting MIRoutingForVirtualOutputTag(int tag);
// The tags of the items: a stereo pair by its first output number (odd, 1 to 63), a mono
// output as 1000 + its number (1 to 64).
inline int MIStereoPairTag(int firstOutput) { return firstOutput; }
inline int MIMonoOutputTag(int output) { return 1000 + output; }
// A processor item's tag: 100 × plug-in set index + class index in the set.
inline int MIProcessorTag(int set, int index) { return 100 * set + index; }
inline int MIProcessorSetOfTag(int tag) { return tag / 100; }
inline int MIProcessorIndexOfTag(int tag) { return tag % 100; }
