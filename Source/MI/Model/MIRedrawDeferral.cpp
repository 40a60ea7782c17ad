/*
 * Gathers redraw requests into one pending rectangle kept in a single static state. While the
 * deferring flag is set, deferRect and accumulate grow that rectangle; a flush clears the flag,
 * takes the rectangle and gives it to the consumer. Nothing here locks, so the calls have to stay
 * on one thread.
 */
#include "Source/MI/Model/MIRedrawDeferral.h"

#include <algorithm>
#include <utility>

namespace {

struct DeferralState {
  bool deferring = false;
  MIPixelRect pending;
  MIRedrawDeferral::Consumer consumer;
  bool mainViewRedrawDisabled = false;
  bool drawRedrawRects = false;
};

// The state is built on first use, so callers do not depend on the order of static initialization.
DeferralState& State() {
  static DeferralState state;
  return state;
}

NSRect MIPixelRectToNSRect(const MIPixelRect& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width), static_cast<float>(r.height)};
}

}  // namespace

bool MIIsEmptyNSRect(const NSRect& r) {
  // Written so that a NaN size also counts as empty.
  return !(r.width > 0.0f && r.height > 0.0f);
}

NSRect MIUnionNSRect(const NSRect& a, const NSRect& b) {
  if (MIIsEmptyNSRect(a))
    return b;
  if (MIIsEmptyNSRect(b))
    return a;
  const float x = std::min(a.x, b.x);
  const float y = std::min(a.y, b.y);
  const float maxX = std::max(a.x + a.width, b.x + b.width);
  const float maxY = std::max(a.y + a.height, b.y + b.height);
  return {x, y, maxX - x, maxY - y};
}

void MIRedrawDeferral::deferAllRedraws() { State().deferring = true; }

void MIRedrawDeferral::flushAllDeferedRedrawRects() {
  DeferralState& state = State();
  // Cleared before the consumer runs, so a redraw the consumer asks for is no longer deferred.
  state.deferring = false;
  if (!state.consumer)
    return;
  // Emptied before the consumer is called: a flush from inside it finds nothing pending and ends
  // there.
  const std::optional<MIPixelRect> pending = take();
  const NSRect rect = pending ? MIPixelRectToNSRect(*pending) : NSRect{};
  // A size such as 1e-50 is positive as a double but becomes 0 as a float, hence a test after the
  // conversion.
  if (MIIsEmptyNSRect(rect))
    return;
  // A copy: the consumer may install another one while it runs.
  const Consumer consumer = state.consumer;
  consumer(rect);
}

bool MIRedrawDeferral::isDeferring() { return State().deferring; }

bool MIRedrawDeferral::deferRect(const NSRect& r) {
  if (!State().deferring)
    return false;
  // An empty rectangle adds nothing but still answers true, because the view must not mark itself
  // while deferring.
  if (!MIIsEmptyNSRect(r))
    accumulate({r.x, r.y, r.width, r.height});
  return true;
}

NSRect MIRedrawDeferral::pendingRect() { return MIPixelRectToNSRect(State().pending); }

bool MIRedrawDeferral::accumulate(const MIPixelRect& r) {
  DeferralState& state = State();
  if (!state.deferring)
    return false;
  // Written so that a NaN size also counts as empty.
  if (!(r.width > 0.0 && r.height > 0.0))
    return true;
  // The first rectangle replaces the empty one, which keeps the zero origin from stretching the
  // union.
  state.pending = state.pending.isEmpty() ? r : MIUnionPixelRect(state.pending, r);
  return true;
}

void MIRedrawDeferral::stopDeferring() { State().deferring = false; }

std::optional<MIPixelRect> MIRedrawDeferral::take() {
  DeferralState& state = State();
  if (state.pending.isEmpty())
    return std::nullopt;
  return std::exchange(state.pending, MIPixelRect{});
}

MIPixelRect MIRedrawDeferral::pending() { return State().pending; }

MIRedrawDeferral::Consumer MIRedrawDeferral::setConsumer(Consumer consumer) {
  return std::exchange(State().consumer, std::move(consumer));
}

int MIRedrawDeferral::disableMainViewRedraw(int senderState) {
  if (senderState == 0) {
    State().mainViewRedrawDisabled = true;
    return 1;
  }
  if (senderState == 1) {
    State().mainViewRedrawDisabled = false;
    return 0;
  }
  return senderState;
}

bool MIRedrawDeferral::mainViewRedrawDisabled() { return State().mainViewRedrawDisabled; }

bool MIRedrawDeferral::toggleDrawRedrawRects() {
  DeferralState& state = State();
  state.drawRedrawRects = !state.drawRedrawRects;
  return state.drawRedrawRects;
}

bool MIRedrawDeferral::drawRedrawRects() { return State().drawRedrawRects; }
