/*
 * Computes what the overview shows and what a press or drag in it means, keeping no state between
 * calls. The ratios link overview and timeline pixels, and a press is first matched to a tracker.
 * The two zoom searches turn a drawn rectangle into document units, pick the levels whose coverage
 * fits, and scale the visible rectangle to those levels. Menu items carry their level index as the
 * tag, and the saved-view functions work on the list they are given.
 */
#include "Source/MI/Model/MIOverviewRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIRubberBand.h"

namespace {

constexpr double kHandleSize = 6.0;
// Pixels to either side of a line, exclusive: 14.9 away is a hit, 15 is not.
constexpr double kLocatorHitDistance = 15.0;

// Units per pixel of an entry; negative entries count pixels per unit.
double UnitsPerPixel(int32_t pn) { return pn > 0 ? static_cast<double>(pn) : 1.0 / static_cast<double>(-pn); }

// The wanted extent in document units of a rectangle given in overview pixels.
MISize WantedSize(const MIPixelRect& overviewRect, const MIOverviewZoomState& s) {
  // Two steps: dividing by the ratios gives timeline pixels, then the scale of the current levels,
  // not of the levels being sought, gives document units.
  const MIPixelRect timelineRect = MIOverviewRectToTimeline(overviewRect, s.ratios);
  return MITimelineScale(s.hIndex, s.vIndex).pixelsToRect(timelineRect).size;
}

// Tries every level and returns the one whose coverage lies closest to the wanted extent. The
// current level comes back only when no distance compares as smaller than infinity, as with a
// wanted value that is not a number.
template <class Value>
uint32_t NearestCoverage(uint32_t count, Value value, double extent, double wanted, uint32_t current) {
  uint32_t best = current;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (uint32_t i = 0; i < count; ++i) {
    const double distance = std::fabs(static_cast<double>(MIZoomCoverage(extent, value(i))) - wanted);
    // Strictly less, so of two equally near levels the lower index wins.
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

// The visible rectangle's size at the chosen levels.
void ScaledSize(const MIOverviewZoomState& s, uint32_t h, uint32_t v, double* width, double* height) {
  *width = s.overviewVisible.width * (UnitsPerPixel(MIHZoomPNValue(h)) / UnitsPerPixel(MIHZoomPNValue(s.hIndex)));
  *height = s.overviewVisible.height * (UnitsPerPixel(MIVZoomPNValue(v)) / UnitsPerPixel(MIVZoomPNValue(s.vIndex)));
}

}  // namespace

std::optional<MIOverviewRatios> MIOverviewComputeRatios(double overviewWidth, double overviewHeight,
                                                        double timelineWidth, double timelineHeight) {
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes. An
  // overview 200 wide over a timeline 4000 wide gives 0.05.
  if (!(timelineWidth > 0.0) || !(timelineHeight > 0.0) || !(overviewWidth > 0.0) || !(overviewHeight > 0.0))
    return std::nullopt;
  return MIOverviewRatios{static_cast<float>(overviewWidth / timelineWidth),
                          static_cast<float>(overviewHeight / timelineHeight)};
}

// Divides by the ratios, which therefore must not be zero: x = 10 at a ratio of 0.05 is timeline
// pixel 200.
MIPixelPoint MIOverviewToTimeline(MIPixelPoint p, MIOverviewRatios r) { return {p.x / r.h, p.y / r.v}; }

MIPixelPoint MIOverviewFromTimeline(MIPixelPoint p, MIOverviewRatios r) { return {p.x * r.h, p.y * r.v}; }

MIPixelRect MIOverviewRectToTimeline(const MIPixelRect& r, MIOverviewRatios ratios) {
  return {r.x / ratios.h, r.y / ratios.v, r.width / ratios.h, r.height / ratios.v};
}

MIPixelRect MIOverviewRectFromTimeline(const MIPixelRect& r, MIOverviewRatios ratios) {
  return {r.x * ratios.h, r.y * ratios.v, r.width * ratios.h, r.height * ratios.v};
}

MIPixelRect MIOverviewVisibleRect(const MIPixelRect& timelineVisible, MIOverviewRatios r) {
  return MIOverviewRectFromTimeline(timelineVisible, r);
}

MIPixelRect MIOverviewHandleRect(const MIPixelRect& visible) {
  // With y pointing up, the rectangle's y is its lower edge. A visible rectangle from 100 to 150
  // has its handle from 144 to 150.
  return {visible.maxX() - kHandleSize, visible.y, kHandleSize, kHandleSize};
}

bool MIOverviewHandleHit(const MIPixelRect& visible, MIPixelPoint p) {
  const MIPixelRect handle = MIOverviewHandleRect(visible);
  return MIPixelRectContains({handle.x - 1.0, handle.y - 1.0, handle.width + 2.0, handle.height + 2.0}, p);
}

// Other bits, such as Caps Lock, are dropped here because the tracker choice compares the result
// for equality with Command alone and with 0.
uint32_t MIOverviewPressModifiers(uint32_t flags) {
  return flags & (kMIShiftKeyMask | kMIControlKeyMask | kMIAlternateKeyMask | kMICommandKeyMask | kMIHelpKeyMask);
}

// The order of the tests decides: the handle comes first, then Command with Shift before Command
// alone, which would match both, then Shift, then Option.
MIOverviewPress MIOverviewChooseTracker(MIPixelPoint p, uint32_t flags, const MIOverviewPressContext& context) {
  const uint32_t m = MIOverviewPressModifiers(flags);
  // Command alone ignores the handle, so a new frame can be started on top of it; Command with
  // Shift on the handle still resizes.
  if (m != kMICommandKeyMask && MIOverviewHandleHit(context.visible, p))
    return {MIOverviewTrackerKind::kResizeVisibleRect, MIOverviewLocator::kNone, m};
  // True when all bits of the mask are held, whatever else is held too, so Shift with Option
  // counts as Shift.
  const auto has = [m](uint32_t mask) { return (m & mask) == mask; };
  if (has(kMICommandKeyMask | kMIShiftKeyMask))
    return {MIOverviewTrackerKind::kSelection, MIOverviewLocator::kNone, m};
  if (has(kMICommandKeyMask))
    return {MIOverviewTrackerKind::kCreateNewVisibleRect, MIOverviewLocator::kNone, m};
  if (has(kMIShiftKeyMask)) {
    if (context.selectionEmpty)
      return {};
    return {MIOverviewTrackerKind::kMoveSelection, MIOverviewLocator::kNone, m};
  }
  if (has(kMIAlternateKeyMask)) {
    // The first line in reach wins, not the nearest. With the play bar at 100 and the left locator
    // at 110, a press at 108 takes the play bar.
    const std::pair<double, MIOverviewLocator> lines[] = {{context.playBarX, MIOverviewLocator::kPlayBar},
                                                          {context.leftLocatorX, MIOverviewLocator::kLeft},
                                                          {context.rightLocatorX, MIOverviewLocator::kRight}};
    for (const auto& [x, locator] : lines) {
      if (std::fabs(x - p.x) < kLocatorHitDistance)
        return {MIOverviewTrackerKind::kMoveLocator, locator, m};
    }
    return {};
  }
  if (m == 0)
    return {MIOverviewTrackerKind::kMoveVisibleRect, MIOverviewLocator::kNone, 0};
  // Reached with Control, Help or both alone, which start nothing.
  return {};
}

// With 100 pixels, an entry of 4 covers 400 units and an entry of -3 covers 33.
int64_t MIZoomCoverage(double extentPixels, int32_t pn) {
  const float extent = static_cast<float>(extentPixels);
  const float coverage = pn > 0 ? extent * static_cast<float>(pn) : extent / static_cast<float>(-pn);
  // Also catches an entry of 0, which goes to the division and yields infinity or NaN.
  if (!std::isfinite(coverage))
    return 0;
  // Converting a float outside the integer's range is undefined in C++. The limit lies just below
  // 2 to the 63rd, so whatever passes both tests fits.
  if (coverage >= 9.2e18f)
    return std::numeric_limits<int64_t>::max();
  if (coverage <= -9.2e18f)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(coverage);
}

MIOverviewZoomChoice MIOverviewResizeSearch(const MIOverviewZoomState& s, MIPixelPoint lastPoint) {
  const MIPixelRect& v = s.overviewVisible;
  // At least one pixel each way, for a pointer dragged left of the rectangle or above its top
  // edge.
  const double width = std::max(1.0, lastPoint.x - v.x);
  const double height = std::max(1.0, v.maxY() - lastPoint.y);
  const MISize wanted = WantedSize({v.x, v.maxY() - height, width, height}, s);

  MIOverviewZoomChoice choice{s.hIndex, s.vIndex, {}};
  // Relies on coverage shrinking as the index grows. With coverages 800, 400 and 200 and 300
  // wanted, index 2 is the first to fall short, so index 1 is taken. If index 0 already falls
  // short, it is used anyway.
  for (uint32_t i = 0; i < kMINbHZoomIndices; ++i) {
    if (MIZoomCoverage(s.timelineVisible.width, MIHZoomPNValue(i)) < wanted.duration) {
      choice.hIndex = i == 0 ? 0 : i - 1;
      break;
    }
  }
  choice.vIndex = NearestCoverage(kMINbVZoomIndices, MIVZoomPNValue, s.timelineVisible.height,
                                  static_cast<double>(wanted.height), s.vIndex);
  // The size comes from the chosen levels, not from the drag, so the rectangle snaps from level to
  // level.
  ScaledSize(s, choice.hIndex, choice.vIndex, &choice.rect.width, &choice.rect.height);
  choice.rect.x = v.x;
  // The top edge stays fixed, so y moves as the height changes.
  choice.rect.y = v.maxY() - choice.rect.height;
  return choice;
}

MIOverviewZoomChoice MIOverviewNewFrameSearch(const MIOverviewZoomState& s, MIPixelPoint startPoint,
                                              MIPixelPoint lastPoint) {
  // The band is the same whichever way the drag went; the direction matters again only when the
  // result is anchored.
  const MIPixelRect band = MIRectWithPoints(startPoint, lastPoint);
  const MISize wanted = WantedSize(band, s);
  MIOverviewZoomChoice choice;
  choice.hIndex = NearestCoverage(kMINbHZoomIndices, MIHZoomPNValue, s.timelineVisible.width,
                                  static_cast<double>(wanted.duration), s.hIndex);
  choice.vIndex = NearestCoverage(kMINbVZoomIndices, MIVZoomPNValue, s.timelineVisible.height,
                                  static_cast<double>(wanted.height), s.vIndex);
  ScaledSize(s, choice.hIndex, choice.vIndex, &choice.rect.width, &choice.rect.height);
  // Dragging left from 200 to 120 with a snapped width of 100 puts x at 100, so the right edge
  // stays at the press.
  choice.rect.x = startPoint.x > lastPoint.x ? band.maxX() - choice.rect.width : band.x;
  choice.rect.y = startPoint.y > lastPoint.y ? band.maxY() - choice.rect.height : band.y;
  return choice;
}

MIPixelPoint MIScrollPointKeepingTopLeft(const MIPixelRect& timelineVisible, const MITimelineScale& before,
                                         const MITimelineScale& after) {
  // With y pointing up, maxY is the top edge.
  const MIPoint topLeft = before.pixelsToPoint({timelineVisible.x, timelineVisible.maxY()});
  const MIPixelPoint p = after.pointToPixels(topLeft);
  // Back from the top edge to the lower one. With a height of 400, a top that lands at 1200 in the
  // new scale gives y = 800. The result is not limited to the document.
  return {p.x, p.y - timelineVisible.height};
}

std::optional<MIPixelRect> MIOverviewFutureRect(const MIPixelRect& visible, int32_t futureH, int32_t futureV,
                                                uint32_t currentH, uint32_t currentV, double playBarX) {
  if (futureH == -1 && futureV == -1)
    return std::nullopt;
  MIPixelRect r = visible;
  if (futureH != -1) {
    const double c = UnitsPerPixel(MIHZoomPNValue(currentH));
    const double f = UnitsPerPixel(MIHZoomPNValue(static_cast<uint32_t>(futureH)));
    // Going from 8 units per pixel to 4 makes c / f equal 2, so the rectangle becomes half as
    // wide.
    r.width = r.width / (c / f);
  }
  // Without a future vertical level the current one is used, which makes the ratio 1 and leaves
  // the height alone.
  const uint32_t v = futureV == -1 ? currentV : static_cast<uint32_t>(futureV);
  const double c = UnitsPerPixel(MIVZoomPNValue(currentV));
  const double f = UnitsPerPixel(MIVZoomPNValue(v));
  r.height = r.height / (c / f);
  r.y = visible.maxY() - r.height;
  // The shift that centres the rectangle on the play bar. At width 40 and play bar 10, x would be
  // -10, so the shift is cut to end at 0. There is no limit on the right.
  double d = playBarX - (r.x + r.width / 2.0);
  if (r.x + d < 0.0)
    d = -r.x;
  r.x += d;
  return r;
}

namespace {

std::string PercentTitle(double percentage) {
  char text[32];
  // The cast truncates: 0.015625 shows as 1%.
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percentage * 100.0));
  return text;
}

double Percentage(int32_t value, int32_t defaultValue) {
  return value > 0 ? static_cast<double>(defaultValue) / value : static_cast<double>(-value) / defaultValue;
}

bool IsPowerOfTwoFromMinus6To7(double percentage) {
  for (int k = -6; k <= 7; ++k) {
    // Exact comparison works because powers of two, and quotients equal to one, have exact
    // doubles.
    if (percentage == std::ldexp(1.0, k))
      return true;
  }
  return false;
}

}  // namespace

std::vector<MIZoomMenuItem> MIOverviewVZoomItems() {
  std::vector<MIZoomMenuItem> items;
  const int32_t dV = MIVZoomPNValue(kMIDefaultVZoomIndex);
  // The index is signed because the loop ends at -1; an unsigned one would wrap round after 0.
  for (int32_t i = static_cast<int32_t>(kMINbVZoomIndices) - 1; i >= 0; --i)
    items.push_back({PercentTitle(Percentage(MIVZoomPNValue(static_cast<uint32_t>(i)), dV)), i});
  return items;
}

std::vector<MIZoomMenuItem> MIOverviewHZoomItems() {
  std::vector<MIZoomMenuItem> items;
  const int32_t dH = MIHZoomPNValue(kMIDefaultHZoomIndex);
  for (int32_t i = static_cast<int32_t>(kMINbHZoomIndices) - 1; i >= 0; --i) {
    const double percentage = Percentage(MIHZoomPNValue(static_cast<uint32_t>(i)), dH);
    // Skipped levels make menu position and level index differ, which is why the tag holds the
    // index.
    if (IsPowerOfTwoFromMinus6To7(percentage))
      items.push_back({PercentTitle(percentage), i});
  }
  return items;
}

std::optional<size_t> MIZoomMenuPosition(const std::vector<MIZoomMenuItem>& items, int32_t tag) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].tag == tag)
      return i;
  }
  // A normal result for a horizontal level the menu leaves out.
  return std::nullopt;
}

std::string MINewSavedViewName(long count) { return "New Position " + std::to_string(count + 1); }

long MIFindSavedViewNamed(const MISavedViewList& views, const std::string& name) {
  for (size_t i = 0; i < views.size(); ++i) {
    if (views[i]->name() == name)
      return static_cast<long>(i);
  }
  return -1;
}

// The view must not be null, since its name is read first. Only the first view of that name is
// removed.
void MIInsertSavedView(MISavedViewList& views, VostObjCPtr<MIOverviewSavedView> view) {
  const long existing = MIFindSavedViewNamed(views, view->name());
  if (existing >= 0)
    views.erase(views.begin() + existing);
  views.insert(views.begin(), std::move(view));
}

// Each view is copied, not just its pointer, so edits stay out of the original list until
// MIApplySavedViewEdits.
MISavedViewList MICopySavedViews(const MISavedViewList& views) {
  MISavedViewList copies;
  copies.reserve(views.size());
  for (const auto& view : views)
    copies.push_back(view->copy());
  return copies;
}

// Views are compared place by place, so a new order counts as a change. Different sizes settle it
// before the loop, which keeps the index inside both lists.
bool MIApplySavedViewEdits(MISavedViewList& views, const MISavedViewList& edited) {
  bool changed = views.size() != edited.size();
  for (size_t i = 0; !changed && i < views.size(); ++i)
    changed = !views[i]->sameValues(*edited[i]);
  // Copies pointers only: afterwards both lists share the same view objects.
  views = edited;
  return changed;
}

void MIRenameSavedView(MIOverviewSavedView& view, const std::string& text) {
  if (!text.empty())
    view.setName(text);
}

bool MISavedViewIsShown(const MIOverviewSavedView& view, uint32_t hIndex, uint32_t vIndex,
                        const MIPixelRect& timelineVisible) {
  if (view.vZoomLevel() != vIndex || view.hZoomLevel() != hIndex)
    return false;
  const MITimelineScale scale(hIndex, vIndex);
  // The time must match exactly, while y is compared in single precision to absorb rounding from
  // the trip through document units.
  return scale.pixelToTime(timelineVisible.x) == view.hOrigin() &&
         static_cast<float>(timelineVisible.y) == static_cast<float>(scale.vposToPixel(view.vOrigin()));
}

VostObjCPtr<MIOverviewSavedView> MISavedViewOfWindow(const std::string& name, uint32_t hIndex, uint32_t vIndex,
                                                     const MIPixelRect& timelineVisible) {
  // The lower-left corner is stored in document units together with both levels; the window's size
  // is not kept.
  const MITimelineScale scale(hIndex, vIndex);
  return VostObjCPtr<MIOverviewSavedView>::Adopt(new MIOverviewSavedView(
      name, vIndex, hIndex, scale.pixelToTime(timelineVisible.x), scale.pixelToVPos(timelineVisible.y)));
}

MIPixelPoint MISavedViewScrollPoint(const MIOverviewSavedView& view) {
  // Uses the view's own levels, undoing the conversion in MISavedViewOfWindow.
  const MITimelineScale scale(view.hZoomLevel(), view.vZoomLevel());
  return {scale.timeToPixel(view.hOrigin()), scale.vposToPixel(view.vOrigin())};
}
