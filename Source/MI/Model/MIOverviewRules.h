#pragma once
// The arithmetic of the overview palette: the scaling between the overview and the
// timeline view, the visible rectangle and its handle, which tracker a press starts, the
// snapping of a wanted rectangle to the zoom levels, the preview of a future zoom, the zoom
// menus and the saved-view list. All in y-up pixels; no widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Source/MI/Model/MIOverviewSavedView.h"
#include "Source/MI/Model/MITimelineScale.h"

// Overview pixels per timeline pixel on each axis; the miniature stretches both axes
// independently.
struct MIOverviewRatios {
  float h = 1.0f;
  float v = 1.0f;
  bool operator==(const MIOverviewRatios&) const = default;
};

// None when either area is empty (no timeline): the caller keeps the ratios it had.
std::optional<MIOverviewRatios> MIOverviewComputeRatios(double overviewWidth, double overviewHeight,
                                                        double timelineWidth, double timelineHeight);
MIPixelPoint MIOverviewToTimeline(MIPixelPoint p, MIOverviewRatios r);
MIPixelPoint MIOverviewFromTimeline(MIPixelPoint p, MIOverviewRatios r);
MIPixelRect MIOverviewRectToTimeline(const MIPixelRect& r, MIOverviewRatios ratios);
MIPixelRect MIOverviewRectFromTimeline(const MIPixelRect& r, MIOverviewRatios ratios);
// The timeline's visible rectangle in the overview.
MIPixelRect MIOverviewVisibleRect(const MIPixelRect& timelineVisible, MIOverviewRatios r);
// The 6 x 6 resize handle inside the visible rectangle's lower right corner.
MIPixelRect MIOverviewHandleRect(const MIPixelRect& visible);
// A press takes the handle in the handle grown by one pixel all round (8 x 8).
bool MIOverviewHandleHit(const MIPixelRect& visible, MIPixelPoint p);

// --- the press

enum class MIOverviewTrackerKind : int32_t {
  kNone = 0,
  kMoveVisibleRect,
  kResizeVisibleRect,
  kCreateNewVisibleRect,
  kSelection,
  kMoveSelection,
  kMoveLocator,
};

// The locator an Option-press drags.
enum class MIOverviewLocator : int32_t { kNone = 0, kLeft = 1, kRight = 2, kPlayBar = 3 };

struct MIOverviewPress {
  MIOverviewTrackerKind kind = MIOverviewTrackerKind::kNone;
  MIOverviewLocator locator = MIOverviewLocator::kNone;
  // The modifiers the tracker is made with (0 for the plain move).
  uint32_t modifiers = 0;
  bool operator==(const MIOverviewPress&) const = default;
};

// What the overview shows at the press, in overview pixels.
struct MIOverviewPressContext {
  MIPixelRect visible;
  bool selectionEmpty = true;
  double playBarX = 0.0;
  double leftLocatorX = 0.0;
  double rightLocatorX = 0.0;
};

// Only Shift, Control, Option, Command and Help count.
uint32_t MIOverviewPressModifiers(uint32_t flags);
MIOverviewPress MIOverviewChooseTracker(MIPixelPoint p, uint32_t flags, const MIOverviewPressContext& context);

// --- zoom snapping

// The pixels of a visible extent times an entry's units per pixel, in single precision,
// truncated toward zero.
int64_t MIZoomCoverage(double extentPixels, int32_t pn);

// What the snapping search reads.
struct MIOverviewZoomState {
  MIPixelRect overviewVisible;  // the visible rectangle in the overview
  MIOverviewRatios ratios;
  MIPixelRect timelineVisible;  // in timeline pixels
  uint32_t hIndex = kMIDefaultHZoomIndex;
  uint32_t vIndex = kMIDefaultVZoomIndex;
};

struct MIOverviewZoomChoice {
  uint32_t hIndex = 0;
  uint32_t vIndex = 0;
  MIPixelRect rect;  // in the overview
};

// The resize handle pulled to `lastPoint`: the most zoomed-in horizontal level that still
// covers the wanted width (the current one when every level does), the vertical level of
// nearest coverage; the rectangle keeps the visible rectangle's top-left corner.
MIOverviewZoomChoice MIOverviewResizeSearch(const MIOverviewZoomState& s, MIPixelPoint lastPoint);
// A new frame drawn from `startPoint` to `lastPoint`: both levels by nearest coverage, the
// rectangle anchored at the press corner of the band.
MIOverviewZoomChoice MIOverviewNewFrameSearch(const MIOverviewZoomState& s, MIPixelPoint startPoint,
                                              MIPixelPoint lastPoint);
// The scroll point that keeps the document point at the visible rectangle's top-left
// corner after the zoom changes from `before` to `after`.
MIPixelPoint MIScrollPointKeepingTopLeft(const MIPixelRect& timelineVisible, const MITimelineScale& before,
                                         const MITimelineScale& after);

// The rectangle the window would show at the future indexes (-1: none), centred on the
// play bar and never left of 0; none when both are -1.
std::optional<MIPixelRect> MIOverviewFutureRect(const MIPixelRect& visible, int32_t futureH, int32_t futureV,
                                                uint32_t currentH, uint32_t currentV, double playBarX);

// --- zoom menus

struct MIZoomMenuItem {
  std::string title;
  int32_t tag = 0;
  bool operator==(const MIZoomMenuItem&) const = default;
};

// Top to bottom: every vertical level; the horizontal levels at a power of two from 1 %
// to 12800 % of the default.
std::vector<MIZoomMenuItem> MIOverviewVZoomItems();
std::vector<MIZoomMenuItem> MIOverviewHZoomItems();
// The position of the item tagged `tag`; none when no item has it.
std::optional<size_t> MIZoomMenuPosition(const std::vector<MIZoomMenuItem>& items, int32_t tag);

// --- saved views

using MISavedViewList = std::vector<VostObjCPtr<MIOverviewSavedView>>;

// "New Position n" for a list of `count` views.
std::string MINewSavedViewName(long count);
// The first view named exactly `name`, or -1.
long MIFindSavedViewNamed(const MISavedViewList& views, const std::string& name);
// Puts the view at the front; a view of the same name is taken out first (the user chose
// Replace).
void MIInsertSavedView(MISavedViewList& views, VostObjCPtr<MIOverviewSavedView> view);
// Working copies for the edit sheet.
MISavedViewList MICopySavedViews(const MISavedViewList& views);
// The edit sheet applied: the list becomes the working copies. True when that changed
// anything, and the document then becomes edited.
bool MIApplySavedViewEdits(MISavedViewList& views, const MISavedViewList& edited);
// The edit sheet's rename: an empty text leaves the name.
void MIRenameSavedView(MIOverviewSavedView& view, const std::string& text);
// The view the window shows at this zoom and visible origin is exactly the saved one.
bool MISavedViewIsShown(const MIOverviewSavedView& view, uint32_t hIndex, uint32_t vIndex,
                        const MIPixelRect& timelineVisible);
// The view of the window at this zoom and visible rectangle, under a name.
VostObjCPtr<MIOverviewSavedView> MISavedViewOfWindow(const std::string& name, uint32_t hIndex, uint32_t vIndex,
                                                     const MIPixelRect& timelineVisible);
// Where the timeline scrolls to show a saved view, at the view's zoom.
MIPixelPoint MISavedViewScrollPoint(const MIOverviewSavedView& view);
