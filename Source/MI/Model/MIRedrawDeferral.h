#pragma once
// Redraws gathered while a command runs: between deferAllRedraws and the flush after the
// command, the timeline views add what they would redraw to one pending rectangle instead
// of marking themselves, and the flush hands that rectangle to its consumer once, so a
// command that changes a thousand objects redraws each window once. Without a consumer the
// rectangle stays for the timeline views, which take it when the document tells them the
// command ended. The deferrals do not nest: the first flush ends the deferral. The pending
// rectangle is kept in double-precision pixels, as the views compute it. The debugging switches that turn timeline
// drawing off, or outline each redrawn rectangle, live here too. GUI thread only.

#include <functional>
#include <optional>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/Model/MITimelineScale.h"

// A rectangle with no width or no height (or a negative one) is empty.
bool MIIsEmptyNSRect(const NSRect& r);
// The smallest rectangle holding both; an empty one is left out.
NSRect MIUnionNSRect(const NSRect& a, const NSRect& b);

class MIRedrawDeferral {
public:
  // Receives the pending rectangle at a flush that has one (not empty). The timeline
  // marks each of its views with it.
  using Consumer = std::function<void(const NSRect& pending)>;

  static void deferAllRedraws();
  // Ends the deferral, empties the pending rectangle and hands it to the consumer when
  // it is not empty.
  static void flushAllDeferedRedrawRects();
  static bool isDeferring();

  // For a view's setNeedsDisplayInRect: while deferring, adds r to the pending rectangle
  // and answers true, and the view leaves itself unmarked; otherwise answers false.
  static bool deferRect(const NSRect& r);
  static NSRect pendingRect();

  // The views' side, in their pixels. Adds r to the pending rectangle while deferring
  // (true); false and nothing kept otherwise.
  static bool accumulate(const MIPixelRect& r);
  // Ends the deferral and keeps the pending rectangle for take().
  static void stopDeferring();
  // The pending rectangle, emptied; none when nothing is pending.
  static std::optional<MIPixelRect> take();
  static MIPixelRect pending();

  // Installs the consumer and answers the one installed before.
  static Consumer setConsumer(Consumer consumer);

  // Debugging: timeline drawing off. The menu item's state says what the click does:
  // 0 (off) turns drawing off and the item on, 1 (on) the reverse, anything else (mixed)
  // changes nothing. Answers the item's new state.
  static int disableMainViewRedraw(int senderState);
  static bool mainViewRedrawDisabled();
  // Debugging: each redrawn rectangle is outlined; toggling answers the new flag.
  static bool toggleDrawRedrawRects();
  static bool drawRedrawRects();

  // Defers for its lifetime and flushes when it ends, by return or by exception, so a
  // failing command never leaves the timeline frozen.
  class Scope {
  public:
    Scope() { deferAllRedraws(); }
    ~Scope() { flushAllDeferedRedrawRects(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
};
