/*
 * Computes window frames, a scroll point, frame-rate indexes and nudge offsets from the arguments
 * given. The functions stand by themselves, except that the frame beside the palettes falls back
 * on the initial frame. One modifier word at file scope is the only state kept between calls, so
 * users of MIModifierWatch see each other's changes.
 */
#include "Source/MI/Model/MIWindowRules.h"

#include <cmath>
#include <algorithm>

#include "Source/MI/Model/MITime.h"
#include "Source/MI/Model/MIWSSelection.h"

NSRect MIMainWindowInitialFrame(const NSRect& visibleFrame) {
  float factor = 11.0f / 14.0f;
  // Each test overrides the one before, so the limits must stay in ascending order. A visible
  // width of 1400 passes the first two and ends at 7/14: a frame of 700 by 525.
  if (visibleFrame.width > 1100.0f)
    factor = 9.0f / 14.0f;
  if (visibleFrame.width > 1300.0f)
    factor = 7.0f / 14.0f;
  if (visibleFrame.width > 1700.0f)
    factor = 6.0f / 14.0f;
  NSRect frame;
  frame.width = visibleFrame.width * factor;
  frame.height = 0.75f * frame.width;
  frame.x = visibleFrame.x + 4.0f;
  frame.y = visibleFrame.y + visibleFrame.height - 4.0f - frame.height;
  return frame;
}

NSRect MIMainWindowFrameBesidePalettes(const NSRect& visibleFrame, std::optional<float> paletteColumnLeft) {
  constexpr float kMargin = 4.0f;
  if (!paletteColumnLeft) return MIMainWindowInitialFrame(visibleFrame);
  const float width = *paletteColumnLeft - kMargin - (visibleFrame.x + kMargin);
  // The negated comparison also sends a NaN width to the fallback. In a visible frame 1400 wide at
  // x 0, a column at 1100 leaves 1092 and is used; one at 600 leaves 592, under the 700 needed.
  if (!(width >= visibleFrame.width * 0.5f) || width > visibleFrame.width - 2 * kMargin)
    return MIMainWindowInitialFrame(visibleFrame);
  return {visibleFrame.x + kMargin, visibleFrame.y + kMargin, width, visibleFrame.height - 2 * kMargin};
}

NSPoint MIScrollPointForWindowResize(const NSRect& visibleRect, float currentHeight, float proposedHeight) {
  // Growing from 400 to 500 lowers the origin by 100, so origin plus height stays the same.
  return {visibleRect.x, visibleRect.y + currentHeight - proposedHeight};
}

namespace {
uint32_t sLastCursorModifiers = 0;
}

bool MIModifierWatch::flagsChanged(uint32_t flags) {
  const uint32_t kept = flags & kMICursorModifierMask;
  if (kept == sLastCursorModifiers)
    return false;
  sLastCursorModifiers = kept;
  return true;
}

void MIModifierWatch::reset() { sLastCursorModifiers = 0; }

int32_t MIVideoRateIndexForTiming(int32_t timeScale, int32_t frameDuration) {
  if (timeScale <= 0 || frameDuration <= 0)
    return MITime::kVideoRate30;
  const double fps = static_cast<double>(timeScale) / frameDuration;
  if (std::fabs(fps - 24.0) < 0.01)
    return MITime::kVideoRate24;
  if (std::fabs(fps - 25.0) < 0.01)
    return MITime::kVideoRate25;
  // 30000 over 1001 gives about 29.97003 and matches here, while 30 is 0.03 away and falls
  // through.
  if (std::fabs(fps - 29.97) < 0.01)
    return MITime::kVideoRate2997;
  return MITime::kVideoRate30;
}

VostTime MIOneVideoFrame(int32_t audioFrameRate, int32_t videoRateIndex) {
  MITime frame(audioFrameRate, videoRateIndex);
  frame.setH_m_s_vFr(0, 0, 0, 1);
  return frame.getVostTime();
}

std::optional<VostTime> MINudgeOffset(uint16_t key, uint32_t modifiers, int32_t selectionType, VostTime videoFrame) {
  if (selectionType != MIWSSelection::kObjectsType)
    return std::nullopt;
  // The whole word is compared, so Option with Shift nudges by ten.
  const VostTime frames = modifiers == kMIAlternateKeyMask ? 1 : 10;
  if (key == kMILeftArrowKey)
    return -frames * videoFrame;
  if (key == kMIRightArrowKey)
    return frames * videoFrame;
  return std::nullopt;
}

bool MIFrameIsOnScreens(const NSRect& frame, const std::vector<NSRect>& visibleFrames) {
  constexpr float kStrip = 20.0f;
  constexpr float kMinimumWidth = 40.0f;
  const float top = frame.y + frame.height;
  for (const NSRect& screen : visibleFrames) {
    const float left = std::max(frame.x, screen.x);
    const float right = std::min(frame.x + frame.width, screen.x + screen.width);
    const float bottom = std::max(top - kStrip, screen.y);
    const float upper = std::min(top, screen.y + screen.height);
    // The strip must fit its full height in one screen, and widths are not added up: 30 pixels on
    // each of two screens fail.
    if (right - left >= kMinimumWidth && upper - bottom >= kStrip)
      return true;
  }
  return false;
}
