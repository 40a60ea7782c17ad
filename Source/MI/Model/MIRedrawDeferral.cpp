#include "Source/MI/Model/MIRedrawDeferral.h"

#include <algorithm>
#include <utility>

namespace {

struct DeferralState {
  bool deferring = false;
  NSRect pending;
  MIRedrawDeferral::Consumer consumer;
  bool mainViewRedrawDisabled = false;
  bool drawRedrawRects = false;
};

DeferralState& State() {
  static DeferralState state;
  return state;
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
  state.deferring = false;
  const NSRect pending = std::exchange(state.pending, NSRect{});
  if (MIIsEmptyNSRect(pending) || !state.consumer)
    return;
  // A copy: the consumer may install another one while it runs.
  const Consumer consumer = state.consumer;
  consumer(pending);
}

bool MIRedrawDeferral::isDeferring() { return State().deferring; }

bool MIRedrawDeferral::deferRect(const NSRect& r) {
  DeferralState& state = State();
  if (!state.deferring)
    return false;
  if (!MIIsEmptyNSRect(r))
    state.pending = MIUnionNSRect(state.pending, r);
  return true;
}

NSRect MIRedrawDeferral::pendingRect() { return State().pending; }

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
