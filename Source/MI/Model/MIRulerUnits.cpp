/*
 * Chooses the spacing of ruler ticks, lists the ticks for a pixel range and works out what a press
 * on the ruler hits. MIChooseRulerUnits supplies the units that MIRulerTicksInRange steps through,
 * and both repair the format with sanitized first, so they should be given the same format.
 * Captions depend on tick levels, which MIRulerTickLevel reads from the parts of a time. Press
 * handling is independent of the ticks.
 */
#include "Source/MI/Model/MIRulerUnits.h"

#include <cmath>
#include <cstdlib>

MIRulerTimeFormat MIRulerTimeFormat::sanitized() const {
  MIRulerTimeFormat f = *this;
  if (f.audioRate <= 0)
    f.audioRate = 48000;
  if (f.tempo <= 0)
    f.tempo = 120;
  // Written as a negated comparison so that NaN is replaced too.
  if (!(f.signatureNum > 0.0) || !std::isfinite(f.signatureNum))
    f.signatureNum = 4.0;
  if (!(f.signatureDen > 0.0) || !std::isfinite(f.signatureDen))
    f.signatureDen = 4.0;
  return f;
}

// Uses the fields as they are, so it is called on a sanitized format.
MITime MIRulerTimeFormat::makeTime(double frames) const {
  MITime t(audioRate, videoRateIndex, tempo, signatureNum, signatureDen);
  t.setDoubleTime(frames);
  return t;
}

MIRulerUnits MIChooseRulerUnits(const MITimelineScale& scale, const MIRulerTimeFormat& given) {
  const MIRulerTimeFormat format = given.sanitized();
  auto fits = [&](double frames) { return scale.doubleTimeToPixel(frames) >= kMIMinSpaceBetweenTicks; };
  MIRulerUnits units;
  MITime t = format.makeTime(0.0);
  if (!format.musical) {
    t.setH_m_s_vFr_ms(0, 0, 0, 1, 0);
    if (fits(t.getDoubleTime()))
      units.subUnit = t.getDoubleTime();
    // Hours, minutes and seconds in rising order, so the first step that fits is the finest usable
    // one.
    const int64_t steps[][3] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 5}, {0, 0, 10}, {0, 1, 0},  {0, 2, 0},
                                {0, 5, 0}, {0, 10, 0}, {1, 0, 0}, {2, 0, 0}, {5, 0, 0}, {10, 0, 0}};
    units.mainUnit = 441.0;
    for (const auto& s : steps) {
      t.setH_m_s(s[0], s[1], s[2]);
      if (fits(t.getDoubleTime())) {
        units.mainUnit = t.getDoubleTime();
        break;
      }
    }
    return units;
  }
  // Bars, beats and 16ths count from 1, so the start of bar 2 lies exactly one bar from zero.
  t.setBars_beats_nb16ths_ppq(2, 1, 1, 0);
  const double bar = t.getDoubleTime();
  if (scale.doubleTimeToPixel(bar) >= 2.0 * kMIMinSpaceBetweenTicks) {
    units.mainUnit = bar;
    // Tries the finest division first. If the minimum were 10 pixels, a bar of 100 would fail at
    // 16 (6.25) and settle on 8 (12.5).
    for (double divisor : {128.0, 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 1.0})
      if (fits(bar / divisor)) {
        units.mainUnit = bar / divisor;
        break;
      }
    return units;
  }
  // Multiples of the bar; the number of passes is bounded so that a bar of no width
  // cannot keep the search going.
  double power = 1.0;
  // Tries 1, 2, 5 and 10 bars, then 10, 20, 50 and 100, and so on. If none fits, the last multiple
  // tried is returned.
  for (int pass = 0; pass < kMIMaxBarMultiplePasses; ++pass, power *= 10.0)
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
      units.mainUnit = bar * factor * power;
      if (fits(units.mainUnit))
        return units;
    }
  return units;
}

// The level is set by the smallest part that is not at its start: in time format 5 seconds is
// level 1, a whole minute 2 and a whole hour 3.
int MIRulerTickLevel(const MITime& t, bool musical) {
  if (musical) {
    if (t.getPPQs() != 0)
      return 0;
    if (t.get16ths() != 1)
      return 1;
    if (t.getBeats() != 1)
      return 2;
    return 3;
  }
  if (t.getVideoFrames() != 0)
    return 0;
  if (t.getSeconds() != 0)
    return 1;
  if (t.getMinutes() != 0)
    return 2;
  return 3;
}

std::vector<MIRulerTick> MIRulerTicksInRange(const MITimelineScale& scale, const MIRulerTimeFormat& given,
                                             const MIRulerUnits& units, double minX, double maxX) {
  std::vector<MIRulerTick> ticks;
  const MIRulerTimeFormat format = given.sanitized();
  const double u = units.mainUnit;
  const double uPx = scale.doubleTimeToPixel(u);
  // Two pixels per unit is the least accepted. The caption search below also relies on it, and the
  // negated tests turn NaN away.
  if (!(u > 0.0) || !(uPx >= 2.0) || !(maxX >= minX))
    return ticks;
  auto px = [&](double time) { return scale.doubleTimeToPixel(time); };
  auto level = [&](double time) { return MIRulerTickLevel(format.makeTime(time), format.musical); };

  const double endT = static_cast<double>(scale.pixelToTime(maxX));
  // Starts on a multiple of the unit: with a unit of 10 and a left edge at 37, the first tick is
  // 30.
  const double start = u * std::trunc(scale.pixelToDoubleTime(minX) / u);

  // The caption goes to the most significant tick near the left edge.
  int maxLevel = 0;
  double lastCaptionX = -(kMIMinSpaceBetweenCaption + 1.0);
  for (double cur = start;; cur += u) {
    const int l = level(cur);
    const double x = px(cur);
    // Placing the last caption just over one caption space before this tick lets it pass the
    // spacing test, while earlier ticks, at least 2 pixels to its left, fail. Of equal levels the
    // first wins.
    if (l > maxLevel) {
      maxLevel = l;
      lastCaptionX = x - (kMIMinSpaceBetweenCaption + 1.0);
    }
    if (!(x < minX + kMIMinSpaceBetweenCaption))
      break;
  }

  for (double cur = start; ticks.size() < kMIMaxRulerTicks; cur += u) {
    MIRulerTick tick{px(cur), cur, level(cur), MIRulerTick::kMain};
    if (tick.x - lastCaptionX > kMIMinSpaceBetweenCaption) {
      tick.kind = MIRulerTick::kMainCaption;
      lastCaptionX = tick.x;
    }
    ticks.push_back(tick);
    // Tested after the push, so there is at least one main tick.
    if (!(cur + u <= endT))
      break;
  }

  if (!units.subUnit || !(*units.subUnit > 0.0) || !(px(*units.subUnit) >= 2.0))
    return ticks;
  const double s = *units.subUnit;
  const bool subCaptions = uPx > 2.0 * kMIMinSpaceBetweenCaption;
  const double secondPx = scale.timeToPixel(format.audioRate);
  // Sub ticks follow all the main ones in the list, so it is not sorted by position. The cap
  // counts both kinds together.
  for (double cur = start; ticks.size() < kMIMaxRulerTicks; cur += u) {
    double lastSubCaptionX = px(cur);
    // A sub caption must also keep clear of the point one second after its main tick.
    const double limitX = px(cur) + secondPx;
    for (double sub = cur; ticks.size() < kMIMaxRulerTicks;) {
      sub += s;
      MIRulerTick tick{px(sub), sub, level(sub), MIRulerTick::kSub};
      if (subCaptions && tick.x - lastSubCaptionX > kMIMinSpaceBetweenCaption &&
          limitX - tick.x > kMIMinSpaceBetweenCaption) {
        tick.kind = MIRulerTick::kSubCaption;
        lastSubCaptionX = tick.x;
      }
      ticks.push_back(tick);
      if (!(cur + u > sub))
        break;
    }
    if (!(cur + u <= endT))
      break;
  }
  return ticks;
}

// The tests run in order of priority: where targets overlap, the play position beats the left
// locator, which beats the right one, and markers come last.
MIRulerPress MIClassifyRulerPress(const MIPixelPoint& p, const MIRulerPressContext& c) {
  if (p.y > kMIRulerBaseline)
    return {MIRulerTarget::kMarker, -1, false};
  const double right = c.boundsX + c.boundsWidth;
  auto near = [&](double x) { return x - 6.0 < p.x && p.x < x + 6.0; };
  auto onIndicator = [&](double x, double indicatorY) {
    if (!(p.y >= indicatorY && p.y <= indicatorY + 5.0))
      return false;
    // A locator at or beyond an edge of the bounds can be pressed within 12 pixels of that edge.
    return (x <= c.boundsX && p.x <= c.boundsX + 12.0) || (x >= right && p.x >= right - 12.0);
  };
  if (near(c.playX))
    return {MIRulerTarget::kPlayPosition, 0, false};
  if (near(c.leftX) || onIndicator(c.leftX, kMILeftLocatorIndicatorY))
    return {MIRulerTarget::kLeftLocator, 0, false};
  if (near(c.rightX) || onIndicator(c.rightX, kMIRightLocatorIndicatorY))
    return {MIRulerTarget::kRightLocator, 0, false};
  if (!c.markers.empty()) {
    const VostTime t = c.scale.pixelToTime(p.x);
    // The marker image's width is converted to time, because the distances below are times.
    const VostTime reach = c.scale.pixelToTime(p.x + c.markerImageWidth) - t;
    long best = -1;
    VostTime bestDistance = 0;
    for (size_t i = 0; i < c.markers.size(); ++i) {
      const VostTime d = c.markers[i] > t ? c.markers[i] - t : t - c.markers[i];
      // At equal distance the earlier marker in the list is kept.
      if (best < 0 || d < bestDistance) {
        best = static_cast<long>(i);
        bestDistance = d;
      }
    }
    if (best >= 0 && bestDistance < reach)
      return {MIRulerTarget::kMarker, best, false};
  }
  // The true flag tells this fallback from a press on the play position itself.
  return {MIRulerTarget::kPlayPosition, 0, true};
}
