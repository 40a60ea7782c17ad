/*
 * Computes the full-screen picture box, a scaled-down map of the screens, and the times at which
 * the cursor hides. MIScreenMap joins the frames into one desktop on construction; layOut then
 * fixes where that desktop is drawn, and mappedFrame, fillRect and clickAt depend on it, so layOut
 * has to come first. MICursorHider has no clock of its own and changes only when a caller passes
 * in the time.
 */
#include "Source/MI/Model/MIFullScreenRules.h"

#include <algorithm>
#include <cmath>

NSRect MIFullScreenPictureRect(float movieWidth, float movieHeight, float screenWidth, float screenHeight) {
  if (!(movieWidth > 0.0f && movieHeight > 0.0f && screenWidth > 0.0f && screenHeight > 0.0f)) return {};
  return ScaleNSRectToNSRect({0.0f, 0.0f, movieWidth, movieHeight}, {0.0f, 0.0f, screenWidth, screenHeight}, true);
}

namespace {

NSRect UnionOf(const NSRect& a, const NSRect& b) {
  // An empty operand is left out, so the initially empty desktop does not pull the origin into the
  // union.
  if (a.width <= 0.0f || a.height <= 0.0f) return b;
  if (b.width <= 0.0f || b.height <= 0.0f) return a;
  const float left = std::min(a.x, b.x);
  const float top = std::min(a.y, b.y);
  const float right = std::max(a.x + a.width, b.x + b.width);
  const float bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

} // namespace

MIScreenMap::MIScreenMap(std::vector<NSRect> frames, size_t main) : fFrames(std::move(frames)) {
  fMain = main < fFrames.size() ? main : 0;
  fSelected = fMain;
  for (const NSRect& frame : fFrames) fDesktop = UnionOf(fDesktop, frame);
}

NSRect MIScreenMap::layOut(const NSRect& area) {
  if (fDesktop.width <= 0.0f || fDesktop.height <= 0.0f || area.width <= 0.0f || area.height <= 0.0f) {
    fLocalDesktop = {};
    return fLocalDesktop;
  }
  const NSRect fitted = ScaleNSRectToNSRect(fDesktop, area, true);
  // The fitted rectangle is centred as if the area began at (0, 0), so the area's own origin is
  // added here.
  fLocalDesktop = {area.x + fitted.x, area.y + fitted.y, fitted.width, fitted.height};
  return fLocalDesktop;
}

NSRect MIScreenMap::mappedFrame(size_t index) const {
  if (index >= fFrames.size()) return {};
  return MapNSRect(fFrames[index], fDesktop, fLocalDesktop);
}

NSRect MIScreenMap::fillRect(size_t index) const {
  NSRect r = mappedFrame(index);
  if (index == fMain) {
    r.y += 8.0f;
    r.height = std::max(0.0f, r.height - 8.0f);
  }
  return r;
}

void MIScreenMap::selectNext() {
  if (fFrames.empty()) return;
  fSelected = fSelected + 1 < fFrames.size() ? fSelected + 1 : 0;
}

bool MIScreenMap::clickAt(NSPoint p) {
  for (size_t i = 0; i < fFrames.size(); ++i) {
    // Neighbouring screens may share an edge; a click on it goes to the lower index.
    if (IsNSPointInRect(p, mappedFrame(i))) {
      fSelected = i;
      return true;
    }
  }
  return false;
}

void MICursorHider::start(double now) {
  fRunning = true;
  fHidden = true;
  fNextFire = now + kMICursorHideDelay;
}

void MICursorHider::stop() {
  fRunning = false;
  fHidden = false;
}

void MICursorHider::mouseMoved(double now) {
  fHidden = false;
  if (fRunning) fNextFire = now + kMICursorHideDelay;
}

void MICursorHider::advanceTo(double now) {
  if (!fRunning || now < fNextFire) return;
  fHidden = true;
  // A repeating timer: the firings missed in between collapse into this one.
  const double missed = std::floor((now - fNextFire) / kMICursorHideDelay);
  // With the next firing at 5 and now at 17, missed is 2 and the next firing becomes 20, still on
  // the five-second beat.
  fNextFire += (missed + 1.0) * kMICursorHideDelay;
}
