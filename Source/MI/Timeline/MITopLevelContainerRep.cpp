/*
 * Shows a tree of model objects as a zoomable, scrollable timeline and turns mouse input into
 * edits. The view owns one representation per object in fReps, while the objects keep plain links
 * to them, so links and ownership must be undone together. Zoom or model changes recompute fFrame,
 * then the origin within it, then the children's frames and pictures. Painting goes into the kept
 * image fScene and from there to the viewport, with the play bar drawn on top. A press picks a
 * representation or a tracker, which then receives the moves until release or cancellation.
 */
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <QMenu>
#include <QMouseEvent>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIMouseTracker.h"
#include "Source/MI/Timeline/MIAudioClipRep.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIContainerRep.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MITransitionRep.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MISelectionTracker.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITimelineSnapContext.h"
#include "Source/MI/_Trackers/MITrackers.h"

namespace {

// Ids start at 1 and are not reused while the program runs. drawSelection() compares them to tell
// this view's entries in the selection from those of another view.
std::atomic<int32_t> sNextViewId{1};

// The views in the order they were made: the deferred rectangle goes to the first.
std::vector<MITopLevelContainerRep*>& LiveViews() {
  // A local static is built on first use, so the list exists whenever the first view registers.
  static std::vector<MITopLevelContainerRep*> views;
  return views;
}

// The colours of the positions drawn over the timeline.
const QColor kPlayBarColor(0, 0, 255);
const QColor kLeftLocatorColor(0, 160, 0);
const QColor kRightLocatorColor(220, 0, 0);

// Cuts a pixel position to its whole column: 12.9 gives 12. Values are held within 9.0e18 because
// converting a double beyond the range of int64_t is undefined; infinities and NaN give 0.
int64_t Column(double x) {
  if (!std::isfinite(x))
    return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(x), -9.0e18, 9.0e18));
}

}  // namespace

MITopLevelContainerRep::MITopLevelContainerRep(QWidget* parent)
    : QAbstractScrollArea(parent), fViewId(sNextViewId.fetch_add(1)) {
  LiveViews().push_back(this);
  setFrameShape(QFrame::NoFrame);
  // Each paint covers its whole region from fScene, so Qt need not erase the background first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  // Without tracking Qt sends moves only while a button is down, and the hover cursor would not
  // follow the mouse.
  viewport()->setMouseTracking(true);
  // Files dropped from the file manager are imported where they land.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  recreateFrame();
  // Starts at the top of the content, since y grows upwards: a frame reaching 800 in a viewport
  // 300 high starts at 500. It needs fFrame, hence recreateFrame() first.
  fOrigin = {fFrame.x, fFrame.maxY() - viewportSize().height()};
  syncScrollBars();
}

MITopLevelContainerRep::~MITopLevelContainerRep() {
  // An interaction goes before the representations do, so that its tracker is destroyed while they
  // still exist.
  fMouseTracker.reset();
  std::erase(LiveViews(), this);
  // A ruler that outlives the view stops following it.
  if (fRuler != nullptr)
    fRuler->setTopLevelContainerView(nullptr);
  // The objects outlive the view: take its representations out of them first.
  dropAllRepresentations();
  if (MIObject* tlc = fRepresentedObject.get())
    tlc->removeRepresentation(this);
}

// Unlinks every object from its representation before any representation is destroyed; otherwise
// the objects would keep dangling pointers. The grids and picture holders are emptied as well,
// since they are keyed by plain pointers.
void MITopLevelContainerRep::dropAllRepresentations() {
  fChildGrids.clear();
  ++fFrameGeneration;
  fPictureHolders.clear();
  for (const std::unique_ptr<MIObjectRep>& rep : fReps)
    if (MIObject* object = rep->representedObject())
      object->removeRepresentation(rep.get());
  // Taken out first: a representation that calls back while it goes finds none left.
  std::vector<std::unique_ptr<MIObjectRep>> reps = std::move(fReps);
  fReps.clear();
  reps.clear();
}

void MITopLevelContainerRep::setRuler(MIRuler* ruler) { fRuler = ruler; }

void MITopLevelContainerRep::setRepresentedObject(MIObject* object) {
  // Only a weak reference is kept, so the view does not keep its container alive, and users of
  // fRepresentedObject test for null.
  fRepresentedObject = object != nullptr ? object->weak() : MIWeakRef<MIObject>();
}

// The order matters: the old representations go while their container is still linked, the new
// frame must exist before the origin is clamped to it, and the children are built last.
void MITopLevelContainerRep::setTopLevelContainer(MIObject* tlc) {
  dropAllRepresentations();
  if (MIObject* old = fRepresentedObject.get())
    old->removeRepresentation(this);
  if (tlc != nullptr)
    tlc->addRepresentation(this);
  else
    setRepresentedObject(nullptr);
  recreateFrame();
  setVisibleOrigin({fFrame.x, fFrame.maxY() - viewportSize().height()});
  createChildrenRepresentationsRecursivelyInSelf();
  // Asked for explicitly, because the earlier calls made through setVisibleOrigin() found no
  // representations and returned at once.
  cacheRepresentationImages();
  updateWholeScene();
}

// Keeps pictures only for representations in view and limits their memory. Those that held
// pictures before and are now out of view release them first, then the visible ones are served in
// the order the tree walk found them, parents before children.
void MITopLevelContainerRep::cacheRepresentationImages() {
  const MIObject* tlc = fRepresentedObject.get();
  // Without representations (before they are built) nobody holds or makes a picture.
  if (tlc == nullptr || gNoObjectTitlesAtAll || fReps.empty())
    return;
  const MIPixelRect visible = visiblePixelRect();
  std::vector<MIObjectRep*> inView;
  collectRepresentationsInView(tlc, {0.0, 0.0}, visible, inView);
  std::unordered_set<MIObjectRep*> holders(inView.begin(), inView.end());
  // These are plain pointers from the last round, valid only because removeRepresentation() and
  // dropAllRepresentations() take out what they destroy.
  for (MIObjectRep* rep : fPictureHolders)
    if (!holders.contains(rep))
      rep->freePicturesOutOfView();
  fPictureHolders = std::move(holders);
  size_t bytes = 0;
  for (MIObjectRep* rep : inView) {
    // The limit is tested before a representation adds its bytes, so the one that crosses it still
    // keeps its pictures. With a limit of 100 and pictures of 60, 60 and 10, the first two stay
    // and the third is freed.
    if (bytes < fMaxHeldPictureBytes)
      rep->cacheOwnImagesIfSizeSmallerThan({kCacheingMinWidth, kCacheingMinHeight}, visible);
    else
      rep->freeCachedImages();
    bytes += rep->heldPictureBytes();
  }
}

// Frames are relative to the parent, so `origin` carries the parent's position in timeline pixels:
// a child at x 20 in a parent at 100 lies at 120. A representation out of view ends the walk for
// its whole subtree.
void MITopLevelContainerRep::collectRepresentationsInView(const MIObject* parent, MIPixelPoint origin,
                                                          const MIPixelRect& visible, std::vector<MIObjectRep*>& out) {
  const std::vector<VostObjCPtr<MIObject>>& children = parent->getChildren();
  auto visit = [&](const MIObject* child) {
    MIObjectRep* rep = representationOf(child);
    if (rep == nullptr)
      return;
    const MIPixelRect& f = rep->pixelFrame();
    const MIPixelRect frame{origin.x + f.x, origin.y + f.y, f.width, f.height};
    if (MIRepIntersection(frame, visible).isEmpty())
      return;
    out.push_back(rep);
    collectRepresentationsInView(child, {frame.x, frame.y}, visible, out);
  };
  std::vector<uint32_t> near;
  // The grids hold frames in the parent's coordinates, so the visible area is moved there before
  // the query.
  const MIPixelRect area{visible.x - origin.x, visible.y - origin.y, visible.width, visible.height};
  if (childrenNear(parent, area, near)) {
    for (uint32_t i : near)
      visit(children[i].get());
  } else {
    for (const VostObjCPtr<MIObject>& child : children)
      visit(child.get());
  }
}

size_t MITopLevelContainerRep::heldPictureCount() const {
  size_t count = 0;
  for (const std::unique_ptr<MIObjectRep>& rep : fReps)
    count += static_cast<size_t>(rep->heldPictureCount());
  return count;
}

void MITopLevelContainerRep::createChildrenRepresentationsRecursivelyInSelf() {
  MIObject* tlc = fRepresentedObject.get();
  if (tlc == nullptr)
    return;
  fReps.reserve(fReps.size() + tlc->getChildren().size());
  // The loop runs over a copy of the list, so a change to the container's children during these
  // calls cannot invalidate it.
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(tlc->getChildren()))
    child->createRepresentationsRecursively(this);
}

// --- zoom

void MITopLevelContainerRep::setZoomIndexes(int64_t hIndex, int64_t vIndex) {
  // Applies indexes decided elsewhere: out-of-range values are clamped, the view is not recentred,
  // and neither hZoomChanged() nor vZoomChanged() is called. setHZoom() and setVZoom() are the
  // steps that do both.
  fScale.setHZoomIndex(MIClampHZoomIndex(hIndex));
  fScale.setVZoomIndex(MIClampVZoomIndex(vIndex));
  recreateFrame();
  updateObjectRepresentations();
  updateWholeScene();
  zoomChanged();
}

// Changes the horizontal zoom and centres the view on the play position. False means that the
// index is out of range or already set and nothing happened.
bool MITopLevelContainerRep::setHZoom(uint32_t index) {
  if (index >= kMINbHZoomIndices || index == fScale.hZoomIndex())
    return false;
  const MIPixelRect visible = visiblePixelRect();
  // The player's position is preferred, since the bar as last drawn can lag behind it during
  // playback.
  std::optional<VostTime> play = fHost != nullptr ? fHost->readPlayPosition() : std::nullopt;
  fScale.setHZoomIndex(index);
  // Converted after the index changed, so `bar` is in the new pixels. A bar at 5000 in a view 800
  // wide asks for the origin 4600.
  const double bar = vostTimeToPixel(play.value_or(fCurrentPlayBarPosition));
  const MIPixelPoint origin{bar - 0.5 * visible.width, visible.y};
  recreateFrame();
  updateObjectRepresentations();
  updateWholeScene();
  if (fRuler != nullptr) {
    fRuler->refreshMarksImage();
    fRuler->update();
  }
  zoomChanged();
  // Scrolling comes after recreateFrame() because the origin is clamped to the frame of the new
  // zoom.
  scrollPoint(origin);
  if (fHost != nullptr)
    fHost->hZoomChanged(index);
  return true;
}

bool MITopLevelContainerRep::setVZoom(uint32_t index) {
  if (index >= kMINbVZoomIndices || index == fScale.vZoomIndex())
    return false;
  const MIPixelRect visible = visiblePixelRect();
  // The centre is taken as a model position while the old scale is still set; its pixel changes
  // with the zoom, the model position does not. If it lands on pixel 500 afterwards in a view 300
  // high, the origin becomes 350.
  const MIVPos centre = pixelToMIVPos(visible.y + 0.5 * visible.height);
  fScale.setVZoomIndex(index);
  const MIPixelPoint origin{visible.x, vposToPixel(centre) - 0.5 * visible.height};
  recreateFrame();
  scrollPoint(origin);
  updateObjectRepresentations();
  updateWholeScene();
  zoomChanged();
  if (fHost != nullptr)
    fHost->vZoomChanged(index);
  return true;
}

void MITopLevelContainerRep::hZoomIn() {
  if (hZoomIndex() + 1 < kMINbHZoomIndices)
    setHZoom(hZoomIndex() + 1);
}

void MITopLevelContainerRep::hZoomOut() {
  // The index is unsigned: without this test, 0 - 1 would wrap to a huge value.
  if (hZoomIndex() > 0)
    setHZoom(hZoomIndex() - 1);
}

void MITopLevelContainerRep::vZoomIn() {
  if (vZoomIndex() + 1 < kMINbVZoomIndices)
    setVZoom(vZoomIndex() + 1);
}

void MITopLevelContainerRep::vZoomOut() {
  if (vZoomIndex() > 0)
    setVZoom(vZoomIndex() - 1);
}

void MITopLevelContainerRep::zoomChanged() {
  // Runs for each kind of zoom change. The loop walks the list itself, so an observer must not add
  // or remove observers while it is called.
  for (const std::function<void()>& observer : fZoomObservers)
    observer();
}

void MITopLevelContainerRep::updateObjectRepresentations() {
  // Every selected member's frame changes with the scale: the selection announces it once.
  MIWSSelection::PostsHeld posts;
  recreateFrame();
  MIObject* tlc = fRepresentedObject.get();
  if (tlc == nullptr)
    return;
  for (const VostObjCPtr<MIObject>& child : tlc->getChildren())
    child->recursivelyRecreateFrame();
  // Pictures come last, because the choice of what is in view reads the frames just recomputed.
  cacheRepresentationImages();
}

// --- geometry and scrolling

QSize MITopLevelContainerRep::viewportSize() const { return viewport()->size(); }

MIPixelRect MITopLevelContainerRep::visiblePixelRect() const {
  const QSize size = viewportSize();
  return {fOrigin.x, fOrigin.y, static_cast<double>(size.width()), static_cast<double>(size.height())};
}

MIRect MITopLevelContainerRep::contentModelFrame() const {
  if (MIObject* tlc = fRepresentedObject.get())
    return tlc->modelFrame();
  // Without a container the timeline still has its minimal extent, which gives the ruler and
  // scroll bars something to cover.
  return MIMakeRect(0, 0, kTLCMinimalDuration, kTLCMinimalHeight);
}

MIPixelRect MITopLevelContainerRep::minimalRectToFitContent() const {
  MIObject* tlc = fRepresentedObject.get();
  return tlc != nullptr ? fScale.rectToPixels(tlc->minimalRectToFitContent()) : MIPixelRect{};
}

// The frame is the content in pixels, but at least as large as the viewport, so a short document
// still fills the view. An unchanged frame returns early, which makes repeated calls cheap.
void MITopLevelContainerRep::recreateFrame() {
  MIPixelRect frame = fScale.rectToPixels(contentModelFrame());
  const QSize size = viewportSize();
  frame.width = std::max(frame.width, static_cast<double>(size.width()));
  frame.height = std::max(frame.height, static_cast<double>(size.height()));
  if (frame == fFrame)
    return;
  fFrame = frame;
  if (fRuler != nullptr)
    fRuler->refreshMarksImage();
  // A frame that shrank may no longer reach the old origin, so the same origin is put through the
  // clamp again.
  setVisibleOrigin(fOrigin);
  syncScrollBars();
}

void MITopLevelContainerRep::invalidate() {
  recreateFrame();
  updateWholeScene();
}

void MITopLevelContainerRep::setNeedsDisplay() { setNeedsDisplayInPixelRect(visiblePixelRect()); }

MIPoint MITopLevelContainerRep::currentCenter() const {
  const MIPixelRect v = visiblePixelRect();
  return pixelPointToMIPoint({v.x + 0.5 * v.width, v.y + 0.5 * v.height});
}

// Clamps and applies a new origin, then refreshes what depends on it: pictures, scene, ruler and
// host. It leaves the scroll bars alone, because scrollContentsBy() calls it with values that came
// from them; other callers use scrollPoint() or sync afterwards.
void MITopLevelContainerRep::setVisibleOrigin(MIPixelPoint p) {
  const MIPixelRect v = visiblePixelRect();
  p.x = MIClampScrollOrigin(p.x, fFrame.x, fFrame.width, v.width);
  p.y = MIClampScrollOrigin(p.y, fFrame.y, fFrame.height, v.height);
  if (p == fOrigin)
    return;
  const bool horizontal = p.x != fOrigin.x;
  fOrigin = p;
  cacheRepresentationImages();
  // fScene is stored in viewport pixels, so after any scroll its content no longer matches its
  // place and is dropped.
  updateWholeScene();
  if (horizontal && fRuler != nullptr)
    fRuler->update();
  if (fHost != nullptr)
    fHost->scrollPointChanged(fOrigin);
}

void MITopLevelContainerRep::scrollPoint(MIPixelPoint p) {
  setVisibleOrigin(p);
  syncScrollBars();
}

// Scrolls as little as needed, each axis by itself. With 0 to 800 visible, a rectangle from 900 to
// 1000 gives the origin 200. One that is larger than the view is aligned by its left or bottom
// edge.
void MITopLevelContainerRep::scrollRectToVisible(const MIPixelRect& r) {
  const MIPixelRect v = visiblePixelRect();
  MIPixelPoint o = fOrigin;
  if (r.x < v.x || r.width > v.width)
    o.x = r.x;
  else if (r.maxX() > v.maxX())
    o.x = r.maxX() - v.width;
  if (r.y < v.y || r.height > v.height)
    o.y = r.y;
  else if (r.maxY() > v.maxY())
    o.y = r.maxY() - v.height;
  scrollPoint(o);
}

void MITopLevelContainerRep::CenterOnPoint(const MIPoint& p) {
  const MIPixelRect v = visiblePixelRect();
  scrollPoint({MICenteredOrigin(vostTimeToPixel(p.time), v.width), MICenteredOrigin(vposToPixel(p.vpos), v.height)});
}

MIPoint MITopLevelContainerRep::newObjectLocation() const {
  const MIPixelRect v = visiblePixelRect();
  // A player that was never moved reads -1: new objects never start before the timeline.
  return {std::max<VostTime>(0, fCurrentPlayBarPosition), pixelToMIVPos(v.y + 0.5 * v.height)};
}

void MITopLevelContainerRep::scrollToNewObject() {
  const MIPixelRect v = visiblePixelRect();
  // The rectangle is 10 pixels narrower than the view, so a bar right of the left edge ends up
  // near it: with 0 to 800 visible and the bar at 300, it spans 300 to 1090, the origin becomes
  // 290 and the bar stands 10 pixels in. Its upper edge equals the view's, so nothing moves
  // vertically.
  scrollRectToVisible({getCurrentPlayBarPosition(), v.y + 0.5 * v.height, v.width - 10.0, 0.5 * v.height});
}

void MITopLevelContainerRep::moveVisibleRectToPlayBar() {
  const MIPixelRect v = visiblePixelRect();
  // No value means that the view can stay. The rectangle is exactly as large as the view, so its x
  // becomes the new origin.
  if (const std::optional<double> x = MIFollowPlayBarOrigin(getCurrentPlayBarPosition(), v.x, v.width))
    scrollRectToVisible({*x, v.y, v.width, v.height});
}

MIPixelPoint MITopLevelContainerRep::viewportToTimeline(const QPointF& p) const {
  // The y axis turns over: in a viewport 300 high with the origin at y 200, the top row 0 is
  // timeline y 500.
  return {p.x() + fOrigin.x, viewportSize().height() - p.y() + fOrigin.y};
}

QPointF MITopLevelContainerRep::timelineToViewport(const MIPixelPoint& p) const {
  return {p.x - fOrigin.x, viewportSize().height() - (p.y - fOrigin.y)};
}

void MITopLevelContainerRep::syncScrollBars() {
  const MIPixelRect v = visiblePixelRect();
  const MIScrollBarMapping h(fFrame.width - v.width);
  const MIScrollBarMapping vm(fFrame.height - v.height);
  // Setting a bar's range or value makes Qt call scrollContentsBy() at once. The flag stops that
  // call from replacing the exact origin with one rebuilt from whole bar steps.
  fSyncingBars = true;
  QScrollBar* hb = horizontalScrollBar();
  hb->setRange(0, h.maximum());
  hb->setPageStep(std::max(1, static_cast<int>(v.width / h.pixelsPerStep())));
  // When one bar step covers many pixels, the division truncates to 0, and the arrow buttons would
  // do nothing: 16 pixels at 100 per step still move by 1.
  hb->setSingleStep(std::max(1, static_cast<int>(16.0 / h.pixelsPerStep())));
  hb->setValue(h.valueForOffset(fOrigin.x - fFrame.x));
  // The top of the bar shows the highest positions.
  QScrollBar* vb = verticalScrollBar();
  vb->setRange(0, vm.maximum());
  vb->setPageStep(std::max(1, static_cast<int>(v.height / vm.pixelsPerStep())));
  vb->setSingleStep(std::max(1, static_cast<int>(16.0 / vm.pixelsPerStep())));
  // Measured from the top of the frame: with the frame ending at 1000, a view 300 high and the
  // origin at 700, the offset is 0 and the bar stands at its top.
  vb->setValue(vm.valueForOffset(fFrame.maxY() - v.height - fOrigin.y));
  fSyncingBars = false;
}

// The deltas Qt passes are not used. The origin is computed afresh from the bars' values, since a
// step need not equal one pixel.
void MITopLevelContainerRep::scrollContentsBy(int, int) {
  if (fSyncingBars)
    return;
  const MIPixelRect v = visiblePixelRect();
  const MIScrollBarMapping h(fFrame.width - v.width);
  const MIScrollBarMapping vm(fFrame.height - v.height);
  setVisibleOrigin({fFrame.x + h.offsetForValue(horizontalScrollBar()->value()),
                    fFrame.maxY() - v.height - vm.offsetForValue(verticalScrollBar()->value())});
}

void MITopLevelContainerRep::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QSize size = viewportSize();
  // The top edge stays where it was: y grows upwards, so a lower viewport raises the origin.
  const double top = fOrigin.y + fLastViewportSize.height();
  // The first real size has no earlier top edge to keep, so the view then starts at the top of the
  // frame. `top` is read before recreateFrame(), which may already move the origin.
  const bool first = !fHasBeenSized;
  fHasBeenSized = true;
  fLastViewportSize = size;
  recreateFrame();
  const MIPixelPoint origin = fOrigin;
  // An origin of 500 with an old height of 300 has its top at 800, so a new height of 200 gives
  // the origin 600.
  setVisibleOrigin({fOrigin.x, (first ? fFrame.maxY() : top) - size.height()});
  // Where the origin stayed, more or less may be in view all the same.
  if (fOrigin == origin)
    cacheRepresentationImages();
  syncScrollBars();
}

// --- positions

MIPixelRect MITopLevelContainerRep::playBarStrip(int64_t column) const {
  // The bar is one pixel wide; the strip takes two columns, so a neighbour touched by a fractional
  // origin is covered as well. Its full height is cut to the viewport later.
  return {static_cast<double>(column), fFrame.y, 2.0, fFrame.height};
}

// Redraws only when the bar enters another pixel column, as many time steps can fall within one.
// The host hears of each new time either way, because its palette shows the time and not the
// column.
void MITopLevelContainerRep::setCurrentPlayBarPosition(VostTime t) {
  if (t == fCurrentPlayBarPosition)
    return;
  // The old column must be read before fCurrentPlayBarPosition changes, or the old bar would stay
  // on screen.
  const int64_t oldColumn = Column(getCurrentPlayBarPosition());
  const int64_t newColumn = Column(vostTimeToPixel(t));
  fCurrentPlayBarPosition = t;
  if (oldColumn != newColumn) {
    if (fRuler != nullptr)
      fRuler->playbarNeedsDisplay(static_cast<double>(oldColumn));
    // Marks both strips as play-bar damage: the scene beneath is unchanged, so paintEvent() can
    // copy it instead of drawing the objects again.
    fPlaybarStepOnly = true;
    setNeedsDisplayInPixelRect(playBarStrip(oldColumn));
    setNeedsDisplayInPixelRect(playBarStrip(newColumn));
    fPlaybarStepOnly = false;
    if (fRuler != nullptr)
      fRuler->playbarNeedsDisplay(static_cast<double>(newColumn));
  }
  if (fHost != nullptr)
    fHost->positionsChanged();
}

// The time is kept even when the locator stays in its pixel column: only the redraw is
// spared, and a later zoom or read of the locator sees the new time.
void MITopLevelContainerRep::setLeftLocatorPosition(VostTime t) {
  // The area is worked out from the old and the new pixel before the time is stored. Locators are
  // part of the kept scene, unlike the play bar, so this is ordinary damage that repaints it.
  const std::optional<MIPixelRect> dirty = MILocatorMoveRect(getLeftLocatorPosition(), vostTimeToPixel(t), fFrame);
  const bool changed = t != fLeftLocatorPosition;
  fLeftLocatorPosition = t;
  if (dirty) {
    setNeedsDisplayInPixelRect(*dirty);
    if (fRuler != nullptr)
      fRuler->update();
  }
  if ((dirty || changed) && fHost != nullptr)
    fHost->positionsChanged();
}

// The time is kept even when the locator stays in its pixel column: only the redraw is
// spared, and a later zoom or read of the locator sees the new time.
void MITopLevelContainerRep::setRightLocatorPosition(VostTime t) {
  const std::optional<MIPixelRect> dirty = MILocatorMoveRect(getRightLocatorPosition(), vostTimeToPixel(t), fFrame);
  const bool changed = t != fRightLocatorPosition;
  fRightLocatorPosition = t;
  if (dirty) {
    setNeedsDisplayInPixelRect(*dirty);
    if (fRuler != nullptr)
      fRuler->update();
  }
  if ((dirty || changed) && fHost != nullptr)
    fHost->positionsChanged();
}

// --- representations and selection

MIObjectRep* MITopLevelContainerRep::representationOf(const MIObject* object) const {
  if (object == nullptr)
    return nullptr;
  return ownedRepresentation(object->findRepresentationInTLC(this));
}

// Tells whether a port is a representation held by this view, without a search: its fViewSlot must
// point at itself in fReps. The view is a port too and is refused, as is a representation that
// belongs to another view.
MIObjectRep* MITopLevelContainerRep::ownedRepresentation(const MIRepPort* port) const {
  if (port == nullptr || port == static_cast<const MIRepPort*>(this))
    return nullptr;
  const auto* rep = dynamic_cast<const MIObjectRep*>(port);
  if (rep == nullptr || rep->fViewSlot >= fReps.size() || fReps[rep->fViewSlot].get() != rep)
    return nullptr;
  return fReps[rep->fViewSlot].get();
}

// The object's type code picks the class; a type not listed gets the plain MIObjectRep, so the
// result is not null.
std::unique_ptr<MIObjectRep> MITopLevelContainerRep::makeRepresentation(MIObject* object, const MIPixelRect& frame) {
  switch (object->getType()) {
    case kMITypeGroup:
      return std::make_unique<MIContainerRep>(frame, this);
    case kMITypeAudioProcessor:
      return std::make_unique<MIProcessorRep>(frame, this);
    case kMITypeVideoEffect:
      return std::make_unique<MIVideoEffectRep>(frame, this);
    case kMITypeAudioClip:
      return std::make_unique<MIAudioClipRep>(frame, this);
    case kMITypeVideoClip:
      return std::make_unique<MIVideoClipRep>(frame, this);
    case kMITypeTextClip:
      return std::make_unique<MITextClipRep>(frame, this);
    case kMITypeMIDIClip:
      return std::make_unique<MIMidiClipRep>(frame, this);
    case kMITypeTransition:
      return std::make_unique<MIVideoTransitionRep>(frame, this);
    default:
      return std::make_unique<MIObjectRep>(frame, this);
  }
}

const MIWSSelection* MITopLevelContainerRep::selection() const {
  return fHost != nullptr ? fHost->selection() : nullptr;
}

MIRepPort* MITopLevelContainerRep::createRepresentation(MIObject* object, const NSRect&) {
  if (object == nullptr)
    return nullptr;
  // The frame is taken from the model in double precision, not from the float rectangle.
  std::unique_ptr<MIObjectRep> rep = makeRepresentation(object, fScale.rectToPixels(object->modelFrame()));
  if (!rep)
    return nullptr;
  MIObjectRep* raw = rep.get();
  // The slot is the index the representation is about to take; ownedRepresentation() and removal
  // depend on it being exact.
  raw->fViewSlot = static_cast<uint32_t>(fReps.size());
  fReps.push_back(std::move(rep));
  // A new generation makes childrenNear() rebuild its grids before it uses them again.
  ++fFrameGeneration;
  return raw;
}

void MITopLevelContainerRep::removeRepresentation(MIRepPort* port) {
  MIObjectRep* rep = ownedRepresentation(port);
  if (rep == nullptr)
    return;
  // The host and the redraw come first, while the representation and its frame still exist.
  if (fHost != nullptr)
    fHost->removeObjectFromSelection(port);
  rep->setNeedsDisplay();
  fPictureHolders.erase(rep);
  // The last representation takes the place of the one that goes.
  const uint32_t slot = rep->fViewSlot;
  std::unique_ptr<MIObjectRep> gone = std::move(fReps[slot]);
  // Removing slot 1 of five moves slot 4 into its place and renumbers it, so no other slot
  // changes. The order of fReps is free to change because drawing and hit tests follow the
  // objects' own child lists.
  if (slot + 1 < fReps.size()) {
    fReps[slot] = std::move(fReps.back());
    fReps[slot]->fViewSlot = slot;
  }
  fReps.pop_back();
  // Destroyed once the list is consistent again, so anything its destructor calls finds the
  // remaining slots valid.
  gone.reset();
  ++fFrameGeneration;
}

void MITopLevelContainerRep::notifySelectedFrameChanged() {
  if (fHost != nullptr)
    fHost->selectedFrameChanged();
}

void MITopLevelContainerRep::addObjectToSelection(MIRepPort* rep) {
  if (fHost != nullptr)
    fHost->addObjectToSelection(rep);
}

void MITopLevelContainerRep::clearSelection() {
  if (fHost != nullptr)
    fHost->clearSelection();
}

void MITopLevelContainerRep::selectionSetTimeSliceType() {
  if (fHost != nullptr)
    fHost->selectionSetTimeSliceType();
}

void MITopLevelContainerRep::setSelectionStartTime(VostTime t) {
  if (fHost != nullptr)
    fHost->setSelectionStartTime(t);
}

void MITopLevelContainerRep::setSelectionEndxTime(VostTime t) {
  if (fHost != nullptr)
    fHost->setSelectionEndxTime(t);
}

// --- drawing

bool MITopLevelContainerRep::sMainViewRedrawDisabled = false;
bool MITopLevelContainerRep::sChildGridsDisabled = false;

namespace {

const QColor kGridColor = QColor::fromRgbF(0.424f, 0.424f, 0.424f);
const QColor kObjectBoundsColor = QColor::fromRgbF(0.627f, 0.627f, 0.627f);
const QColor kRepMarkerColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
const QColor kWorkspaceTint = QColor::fromRgbF(0.686f, 0.737f, 0.808f, 0.5f);
const QColor kSliceBandColor = QColor::fromRgbF(0.0f, 0.0f, 1.0f, 0.5f);

}  // namespace

void MITopLevelContainerRep::updateWholeScene() {
  // An empty valid region means that no part of fScene may be reused; update() only schedules the
  // paint, so several calls in a row end in one.
  fSceneValid = QRegion();
  viewport()->update();
}

void MITopLevelContainerRep::setPreferences(const MITimelinePreferences& preferences) {
  fPreferences = preferences;
  updateWholeScene();
}

void MITopLevelContainerRep::setMarkers(std::vector<VostTime> markers) {
  fMarkers = std::move(markers);
  updateWholeScene();
}

// Every partial redraw passes here. While redraws are deferred the rectangle is only collected and
// comes back later through flushDeferedRedraws().
void MITopLevelContainerRep::setNeedsDisplayInPixelRect(const MIPixelRect& r) {
  if (r.isEmpty())
    return;
  if (MIRedrawDeferral::accumulate(r))
    return;
  const QSize size = viewportSize();
  // Clipped to the viewport in double first: the rectangle may lie billions of pixels away.
  const double left = std::max(r.x - fOrigin.x, -1.0);
  // One pixel of slack on each side keeps the values small enough for Qt's integer rectangles
  // without losing a partly covered edge column.
  const double right = std::min(r.maxX() - fOrigin.x, size.width() + 1.0);
  const double top = std::max(size.height() - (r.maxY() - fOrigin.y), -1.0);
  const double bottom = std::min(size.height() - (r.y - fOrigin.y), size.height() + 1.0);
  if (!(left < right) || !(top < bottom))
    return;
  // Grows outwards to whole pixels: 10.3 to 12.6 becomes 10 to 13, so no partly covered pixel is
  // left stale.
  const QRect device = QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect();
  // A play-bar step leaves the kept scene valid and is remembered as a strip to copy; other damage
  // makes its part of the scene invalid.
  if (fPlaybarStepOnly)
    fPlaybarStrips += device;
  else
    fSceneValid -= device;
  viewport()->update(device);
}

void MITopLevelContainerRep::flushDeferedRedraws() {
  if (std::optional<MIPixelRect> pending = MIRedrawDeferral::take())
    setNeedsDisplayInPixelRect(*pending);
}

void MITopLevelContainerRep::flushAllDeferedRedrawRects() {
  // Deferring has to stop first, or setNeedsDisplayInPixelRect() would collect the rectangle again
  // instead of drawing it. The loop uses a copy of the list of views.
  MIRedrawDeferral::stopDeferring();
  for (MITopLevelContainerRep* view : std::vector<MITopLevelContainerRep*>(LiveViews()))
    view->flushDeferedRedraws();
}

// Tries the host's document, then the ruler's time format, and last a default MITime, so callers
// need no test for a missing document.
MITime MITopLevelContainerRep::timeOfDocument() const {
  if (fHost != nullptr)
    if (std::optional<MITime> time = MITime::initWithDocument(fHost->documentModel()))
      return *time;
  return fRuler != nullptr ? fRuler->timeFormat().sanitized().makeTime(0.0) : MITime();
}

double MITopLevelContainerRep::baseGridTimeUnit() const {
  if (fPreferences.horizontalGridSpacing != 0) {
    return MIHorizontalGridUnit(fPreferences.horizontalGridSpacing, timeOfDocument());
  }
  // Spacing 0 follows the ruler; without a ruler the unit is 0, which gridTimeUnit() turns into no
  // grid.
  return fRuler != nullptr ? fRuler->minTimeUnit().getDoubleTime() : 0.0;
}

std::optional<double> MITopLevelContainerRep::gridTimeUnit() const {
  const double base = baseGridTimeUnit();
  // The ruler's unit is already chosen for the zoom; only a preference's unit doubles.
  if (fPreferences.horizontalGridSpacing == 0)
    return base > 0.0 && std::isfinite(base) ? std::optional<double>(base) : std::nullopt;
  return MIGridTimeUnit(base, fScale);
}

void MITopLevelContainerRep::drawGrid(MITimelinePainter& painter, const MIPixelRect& dirty) {
  const uint32_t mask = fPreferences.gridShowMask;
  if (mask == 0)
    return;
  // One extra pixel on each side catches lines just outside the area that the rounding down to a
  // whole column would bring into it.
  const MIPixelRect r = MIGrownPixelRect(dirty, 1.0);
  const double t0 = pixelToDoubleTime(r.x);
  const double t1 = pixelToDoubleTime(r.maxX());
  const MIVPos b = pixelToMIVPos(r.y);
  const MIVPos t = pixelToMIVPos(r.maxY());
  auto vertical = [&](double x, const QColor& colour) {
    painter.fillRect({std::floor(static_cast<float>(x)), r.y, 1.0, r.height}, colour);
  };
  auto horizontal = [&](double y, const QColor& colour) {
    painter.fillRect({r.x, std::floor(static_cast<float>(y)), r.width, 1.0}, colour);
  };
  if ((mask & kMIGridShowTime) != 0)
    if (std::optional<double> unit = gridTimeUnit())
      for (double line : MIGridTimeLines(t0, t1, *unit))
        vertical(doubleTimeToPixel(line), kGridColor);
  if ((mask & kMIGridShowVPos) != 0)
    for (MIVPos line : MIGridVPosLines(b, t, MIGridVSpacing(fPreferences.gridVSpacingIndex)))
      horizontal(vposToPixel(line), kGridColor);
  // Object edges come from the snapper's records, not from the representations, and are drawn
  // after the regular grid so that they cover it where both meet. Edges exactly on the limits of
  // the area are included.
  if ((mask & (kMIGridShowObjectTimes | kMIGridShowObjectVPos)) != 0 && fSnapperDB != nullptr) {
    for (const MIObjectBoundsInfo& record : fSnapperDB->records()) {
      if ((mask & kMIGridShowObjectTimes) != 0)
        for (VostTime time : {record.fStart, record.fEndx})
          if (t0 <= static_cast<double>(time) && static_cast<double>(time) <= t1)
            vertical(vostTimeToPixel(time), kObjectBoundsColor);
      if ((mask & kMIGridShowObjectVPos) != 0)
        for (MIVPos v : {record.fBottom, record.fTopx})
          if (b <= v && v <= t)
            horizontal(vposToPixel(v), kObjectBoundsColor);
    }
  }
}

void MITopLevelContainerRep::drawMarkers(MITimelinePainter& painter, const MIPixelRect& dirty) {
  for (VostTime marker : fMarkers) {
    // Uses the same column rule as the play bar and locators, so equal times fall on the same
    // pixel.
    const MIPixelRect line{static_cast<double>(Column(vostTimeToPixel(marker))), dirty.y, 1.0, dirty.height};
    if (MIPixelRectsIntersect(line, dirty))
      painter.fillRect(line, kRepMarkerColor);
  }
}

void MITopLevelContainerRep::drawLocators(MITimelinePainter& painter, const MIPixelRect& dirty) {
  for (auto [x, colour] : {std::pair{getLeftLocatorPosition(), kLeftLocatorColor},
                           std::pair{getRightLocatorPosition(), kRightLocatorColor}}) {
    const MIPixelRect line{static_cast<double>(Column(x)), dirty.y, 1.0, dirty.height};
    if (MIPixelRectsIntersect(line, dirty))
      painter.fillRect(line, colour);
  }
}

// Paints the time-slice band across the full height. This happens only when the slice lists this
// very view with its container; slices of single objects are left to each representation's
// drawSliceSelection().
void MITopLevelContainerRep::drawSelection(MITimelinePainter& painter, const MIPixelRect& dirty) {
  if (fHost == nullptr)
    return;
  const MIWSSelection* selection = fHost->selection();
  if (selection == nullptr || selection->type() != MIWSSelection::kTimeSliceType)
    return;
  bool holdsView = false;
  for (const MISelectionEntry& entry : selection->objArray())
    holdsView = holdsView || (entry.viewId == fViewId && entry.object.get() == fRepresentedObject.get());
  if (!holdsView)
    return;
  // A slice of no length still shows as one pixel, and one dragged backwards is turned round: a
  // start at 200 and an end at 50 fill 50 to 200.
  double x0 = vostTimeToPixel(selection->startTime());
  double x1 = vostTimeToPixel(selection->endxTime());
  if (x0 == x1)
    x1 = x0 + 1.0;
  if (x0 > x1)
    std::swap(x0, x1);
  x0 = std::max(x0, fFrame.x);
  x1 = std::min(x1, fFrame.maxX());
  if (x1 > x0)
    painter.fillRect({x0, dirty.y, x1 - x0, dirty.height}, kSliceBandColor);
}

void MITopLevelContainerRep::drawObject(MITimelinePainter& painter, MIObjectRep* rep, MIPixelPoint origin,
                                        const MIPixelRect& dirty) {
  rep->draw(painter, origin, dirty);
}

void MITopLevelContainerRep::drawObjectTree(MITimelinePainter& painter, MIObjectRep* rep, MIPixelPoint origin,
                                            const MIPixelRect& dirty) {
  drawObject(painter, rep, origin, dirty);
  // A collapsed object shows its title band only: what it holds stays hidden.
  if (const MIObject* object = rep->representedObject(); object != nullptr && !object->isCollapsed()) {
    // Two passes over the same children: transitions first, everything else second, so transitions
    // lie beneath their siblings.
    drawChildren(painter, object, origin, dirty, true);
    drawChildren(painter, object, origin, dirty, false);
  }
}

// The area that decides whether a child is drawn. For other objects it includes the shadow, since
// a shadow can reach into the dirty area when its object does not.
MIPixelRect MITopLevelContainerRep::cullingReach(const MIObjectRep* rep, bool transition) const {
  return transition ? rep->pixelFrame() : rep->frameIncludingShadow();
}

namespace {

// Containers with fewer children are walked whole; above it a grid finds the few near a
// dirty rectangle.
constexpr size_t kGriddedChildren = 64;

// Changes whenever a child is added, removed or moved among its siblings.
uint64_t ChildrenSignature(const std::vector<VostObjCPtr<MIObject>>& children) {
  // The count and each child's address go into the value, with a multiplication after each, so
  // swapping two children changes it too. The unsigned arithmetic wraps by definition.
  uint64_t h = 1469598103934665603ull ^ children.size();
  for (const VostObjCPtr<MIObject>& child : children)
    h = (h ^ reinterpret_cast<uintptr_t>(child.get())) * 1099511628211ull;
  return h;
}

}  // namespace

// Collects the indices of the children close to `area`, given in the parent's coordinates. False
// means that no grid was used and `out` is untouched, so the caller must walk all children.
bool MITopLevelContainerRep::childrenNear(const MIObject* parent, const MIPixelRect& area,
                                          std::vector<uint32_t>& out) {
  const std::vector<VostObjCPtr<MIObject>>& children = parent->getChildren();
  if (sChildGridsDisabled || children.size() < kGriddedChildren)
    return false;
  const uint64_t signature = ChildrenSignature(children);
  const MIShadowExtent shadow = fShadowsAroundObjects ? MIMainImageController().shadowExtent() : MIShadowExtent{};
  ChildGrid& entry = fChildGrids[parent];
  // The grid is reused only while everything it was built from is the same: number and order of
  // children, frames, and shadow settings. A fresh entry holds no children, so it is built on
  // first use.
  if (entry.grid.size() != children.size() || entry.frameGeneration != fFrameGeneration ||
      entry.childrenSignature != signature || entry.shadows != fShadowsAroundObjects ||
      entry.shadow.left != shadow.left || entry.shadow.right != shadow.right || entry.shadow.bottom != shadow.bottom) {
    // Each reach joins the frame and the shadowed frame, so it covers whichever of the two
    // cullingReach() returns. A smaller reach would make the grid drop children that the full walk
    // draws.
    std::vector<MIPixelRect> reaches(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const MIObjectRep* rep = representationOf(children[i].get());
      // A child without a representation is not drawn; an infinite reach keeps it among
      // the candidates should it gain one before the next rebuild.
      reaches[i] = rep == nullptr ? MIPixelRect{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL}
                                  : MIUnionPixelRect(rep->pixelFrame(), rep->frameIncludingShadow());
    }
    entry.grid.build(reaches);
    entry.frameGeneration = fFrameGeneration;
    entry.childrenSignature = signature;
    entry.shadows = fShadowsAroundObjects;
    entry.shadow = shadow;
  }
  entry.grid.query(area, out);
  return true;
}

void MITopLevelContainerRep::drawChild(MITimelinePainter& painter, const MIObject* parent, const MIObject* child,
                                       MIPixelPoint origin, const MIPixelRect& dirty, bool transitions) {
  // Each call serves one of the two passes, so a child is drawn in exactly one of them.
  if ((child->getType() == kMITypeTransition) != transitions)
    return;
  MIObjectRep* rep = representationOf(child);
  if (rep == nullptr)
    return;
  const MIPixelRect& frame = rep->pixelFrame();
  const MIPixelPoint at{origin.x + frame.x, origin.y + frame.y};
  MIPixelRect reach = cullingReach(rep, transitions);
  // The difference between `at` and the frame is the parent's origin, which carries the reach from
  // the parent's coordinates to those of `dirty`.
  reach.x += at.x - frame.x;
  reach.y += at.y - frame.y;
  if (!MIPixelRectsIntersect(reach, dirty))
    return;
  // Shadow, object, its children, then the slice band over them.
  if (fShadowsAroundObjects && parent->isTLC())
    rep->drawShadowClippedTo(painter, dirty, at);
  drawObject(painter, rep, at, dirty);
  if (!child->isCollapsed()) {
    drawChildren(painter, child, at, dirty, true);
    drawChildren(painter, child, at, dirty, false);
  }
  rep->drawSliceSelection(painter);
}

void MITopLevelContainerRep::drawChildren(MITimelinePainter& painter, const MIObject* parent, MIPixelPoint origin,
                                          const MIPixelRect& dirty, bool transitions) {
  const std::vector<VostObjCPtr<MIObject>>& children = parent->getChildren();
  // Only the children a grid finds near the dirty rectangle, in their order; each is
  // still culled exactly as in the walk over all of them.
  std::vector<uint32_t> near;
  const MIPixelRect area{dirty.x - origin.x, dirty.y - origin.y, dirty.width, dirty.height};
  if (childrenNear(parent, area, near)) {
    for (uint32_t i : near)
      drawChild(painter, parent, children[i].get(), origin, dirty, transitions);
  } else {
    for (const VostObjCPtr<MIObject>& child : children)
      drawChild(painter, parent, child.get(), origin, dirty, transitions);
  }
}

// Paints one rectangle of the scene from back to front: background, grid, objects, the running
// interaction, markers, locators and selection band. The play bar is missing on purpose:
// paintEvent() adds it on the viewport, so moving it does not disturb the kept scene.
void MITopLevelContainerRep::paintScene(QPainter& painter, const QRect& deviceRect) {
  ++fScenePaints;
  MITimelinePainter tp(painter, fOrigin, viewportSize().height());
  const MIPixelRect dirty = tp.fromDevice(QRectF(deviceRect));
  if (fPreferences.uniformBackground) {
    painter.fillRect(deviceRect, fBackgroundColor);
  } else {
    painter.fillRect(deviceRect, palette().color(QPalette::Window));
    painter.fillRect(deviceRect, kWorkspaceTint);
  }
  drawGrid(tp, dirty);
  if (const MIObject* tlc = fRepresentedObject.get()) {
    drawChildren(tp, tlc, {0.0, 0.0}, dirty, true);
    drawChildren(tp, tlc, {0.0, 0.0}, dirty, false);
  }
  if (fMouseTracker)
    fMouseTracker->draw(tp, dirty);
  drawMarkers(tp, dirty);
  drawLocators(tp, dirty);
  drawSelection(tp, dirty);
  if (fDrawRedrawRects)
    tp.strokeRect(dirty, Qt::magenta);
}

void MITopLevelContainerRep::paintEvent(QPaintEvent* event) {
  if (sMainViewRedrawDisabled)
    return;
  const QSize size = viewportSize();
  // A new image has undefined content, so nothing in it counts as valid until it is painted.
  if (fScene.size() != size) {
    fScene = QImage(size, QImage::Format_RGB32);
    fSceneValid = QRegion();
  }
  // Only the strips of a play-bar step are copied from the kept scene; everything else
  // asked for is painted afresh (a repaint may follow a change nobody announced).
  const QRegion render = event->region() - (fPlaybarStrips & fSceneValid);
  fPlaybarStrips = QRegion();
  if (!render.isEmpty()) {
    QPainter scene(&fScene);
    // Each rectangle gets its own clip, since paintScene() draws objects that reach beyond it and
    // could overwrite neighbouring parts that are being kept.
    for (const QRect& r : render) {
      scene.save();
      scene.setClipRect(r);
      paintScene(scene, r);
      scene.restore();
    }
    fSceneValid += render;
  }
  QPainter painter(viewport());
  // The whole requested region is copied, repainted parts and kept strips alike, which also wipes
  // the bar at its old place.
  for (const QRect& r : event->region())
    painter.drawImage(r.topLeft(), fScene, r);
  if (fShouldDrawPlaybar) {
    MITimelinePainter tp(painter, fOrigin, size.height());
    const MIPixelRect dirty = tp.fromDevice(QRectF(event->rect()));
    const MIPixelRect line{static_cast<double>(Column(getCurrentPlayBarPosition())), dirty.y, 1.0, dirty.height};
    if (MIPixelRectsIntersect(line, dirty))
      tp.fillRect(line, kPlayBarColor);
  }
}

// Wipes the play bar off the screen at once. repaint() runs paintEvent() before it returns, so the
// flag can be set again right after; with update() the bar would be back before the paint.
void MITopLevelContainerRep::redrawBehindPlaybar() {
  fShouldDrawPlaybar = false;
  fPlaybarStepOnly = true;
  setNeedsDisplayInPixelRect(playBarStrip(Column(getCurrentPlayBarPosition())));
  fPlaybarStepOnly = false;
  viewport()->repaint();
  fShouldDrawPlaybar = true;
}

// --- mouse

uint32_t MITopLevelContainerRep::trackerModifiers(Qt::KeyboardModifiers modifiers) {
  uint32_t flags = 0;
  if ((modifiers & Qt::ShiftModifier) != 0)
    flags |= kMIShiftKeyMask;
  // The key with the Command role is Control here; the Meta key plays the Control role.
  if ((modifiers & Qt::ControlModifier) != 0)
    flags |= kMICommandKeyMask;
  if ((modifiers & Qt::MetaModifier) != 0)
    flags |= kMIControlKeyMask;
  if ((modifiers & Qt::AltModifier) != 0)
    flags |= kMIAlternateKeyMask;
  return flags;
}

// Finds the topmost object at a point by walking the children backwards, the reverse of the
// drawing order. A transition is only remembered, because it is drawn beneath its siblings: it
// wins when no other child is hit.
MIObjectRep* MITopLevelContainerRep::hitTestForMIObject(MIPixelPoint p) const {
  const MIObject* tlc = fRepresentedObject.get();
  if (tlc == nullptr)
    return nullptr;
  const NSPoint point{static_cast<float>(p.x), static_cast<float>(p.y)};
  MIRepPort* transitionHit = nullptr;
  const std::vector<VostObjCPtr<MIObject>>& children = tlc->getChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const MIObject* child = it->get();
    // A cheap look at the frame first (a pixel of slack for the single-precision test the
    // object makes): most children are nowhere near the point.
    const MIRepPort* port = child->findRepresentationInTLC(this);
    if (port == nullptr)
      continue;
    const MIPixelRect& f = static_cast<const MIObjectRep*>(port)->pixelFrame();
    if (!(p.x >= f.x - 1.0 && p.x < f.maxX() + 1.0 && p.y >= f.y - 1.0 && p.y < f.maxY() + 1.0))
      continue;
    if (child->getType() == kMITypeTransition) {
      if (transitionHit == nullptr)
        transitionHit = child->hitTest(point, this);
      continue;
    }
    if (MIRepPort* hit = child->hitTest(point, this))
      return ownedRepresentation(hit);
  }
  return ownedRepresentation(transitionHit);
}

// Falls back step by step: the selection tracker, an edit tracker for the kind, and MIKindTracker
// when there is no edit tracker. The caller therefore always gets a tracker to start.
std::unique_ptr<MIMouseTracker> MITopLevelContainerRep::makeTracker(MITrackerKind kind, MIPixelPoint p,
                                                                    uint32_t modifiers) {
  if (kind == MITrackerKind::kSelection)
    return std::make_unique<MISelectionTracker>(this, p, modifiers);
  if (std::unique_ptr<MIMouseTracker> tracker = MIMakeEditTracker(kind, this, p, modifiers))
    return tracker;
  return std::make_unique<MIKindTracker>(this, p, modifiers, kind);
}

const MISnapper& MITopLevelContainerRep::snapper() const {
  auto* self = const_cast<MITopLevelContainerRep*>(this);
  // Made on first use and kept: it reads the view and the records at each call.
  if (!fSnapper) {
    self->fSnapContext = std::make_unique<MITimelineSnapContext>(this, nullptr);
    self->fSnapper = std::make_unique<MISnapper>(fSnapContext.get());
  }
  // Set at each call, as the view's database may have been replaced since the snapper was made.
  static_cast<MITimelineSnapContext*>(self->fSnapContext.get())->setSnapperDB(fSnapperDB);
  return *fSnapper;
}

void MITopLevelContainerRep::cancelMouseTracker() {
  if (!fMouseTracker)
    return;
  // Taken first: a tracker that cancels must not find itself still under way.
  std::unique_ptr<MIMouseTracker> tracker = std::move(fMouseTracker);
  tracker->cancel();
}

void MITopLevelContainerRep::popUpEditMenu(MIPixelPoint p) {
  if (fHost != nullptr)
    if (QMenu* menu = fHost->localEditMenu())
      popUpMenu(menu, p);
}

void MITopLevelContainerRep::popUpMenu(QMenu* menu, MIPixelPoint p) {
  // exec() runs its own event loop and returns only once the menu has closed, so the view can
  // receive other events in between.
  menu->exec(viewport()->mapToGlobal(timelineToViewport(p).toPoint()));
}

// Gives the press to the object under the mouse first and starts a selection drag when nobody
// takes it. Qt delivers the second press of a double click as its own event, so a double click
// that is refused here goes on as a normal press.
void MITopLevelContainerRep::press(QMouseEvent* event, int clickCount) {
  // A press while an interaction is still under way: its release never came.
  cancelMouseTracker();
  const uint32_t flags = trackerModifiers(event->modifiers());
  const MIPixelPoint p = viewportToTimeline(event->position());
  const int32_t type = event->button() == Qt::RightButton ? kMIRightMouseDown : kMILeftMouseDown;
  if (MIObjectRep* rep = hitTestForMIObject(p)) {
    const MIPixelPoint local = rep->convertPointFromTLCCoords(p);
    if (clickCount == 2 && rep->doubleClick(local, flags))
      return;
    if (MIPixelRectContains(rep->getTLCFrame(), p)) {
      // Answer 1 means the press is finished, 2 that the representation has a tracker to hand
      // over. Any other answer, or an empty tracker, falls through to the selection tracker below.
      const int32_t answer = MIHandleRepresentationPress(rep, local, flags, type);
      if (answer == 1)
        return;
      if (answer == 2)
        fMouseTracker = rep->takeTheMouseTracker();
    }
  }
  if (!fMouseTracker)
    fMouseTracker = makeTracker(MITrackerKind::kSelection, p, flags);
  fMouseTracker->start(p, flags);
}

void MITopLevelContainerRep::mousePressEvent(QMouseEvent* event) { press(event, 1); }

void MITopLevelContainerRep::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void MITopLevelContainerRep::invalidateCursorRects() {
  ++fCursorRectsInvalidations;
  // Every representation whose frame changes asks: one look once they all have.
  if (!fHoverPoint || fHoverLookPending)
    return;
  fHoverLookPending = true;
  // Queued, so the look happens after the current changes are complete. With the view as context
  // object Qt drops the call if the view is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        fHoverLookPending = false;
        // Tested again, because the mouse may have left the view while the call was waiting.
        if (fHoverPoint)
          updateHoverCursor(*fHoverPoint);
      },
      Qt::QueuedConnection);
}

void MITopLevelContainerRep::updateHoverCursor(MIPixelPoint p) {
  fHoverPoint = p;
  // A running interaction shows its own cursor.
  if (fMouseTracker)
    return;
  std::optional<QCursor> cursor;
  if (gEnableCursorRectsUpdate)
    if (const MIObjectRep* rep = hitTestForMIObject(p))
      cursor = rep->hoverCursor(rep->convertPointFromTLCCoords(p));
  // Most moves stay over the same zone: the cursor is only handed to the window system when
  // it changes.
  QWidget* area = viewport();
  // Tells a cursor set on the viewport from one inherited from its parent, so unsetCursor() is
  // called only when there is one to remove.
  const bool own = area->testAttribute(Qt::WA_SetCursor);
  if (cursor && (!own || area->cursor() != *cursor))
    area->setCursor(*cursor);
  else if (!cursor && own)
    area->unsetCursor();
}

void MITopLevelContainerRep::leaveEvent(QEvent* event) {
  // Without a point, later invalidations only count up and look nothing up.
  fHoverPoint.reset();
  QAbstractScrollArea::leaveEvent(event);
}

void MITopLevelContainerRep::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) {
    updateHoverCursor(viewportToTimeline(event->position()));
    return;
  }
  const uint32_t flags = trackerModifiers(event->modifiers());
  const MIPixelPoint p = viewportToTimeline(event->position());
  const MIPixelRect visible = visiblePixelRect();
  // Dragging outside scrolls just far enough to show the point: with 0 to 800 visible and the
  // mouse at 820, the target ends at 821 and the origin becomes 21. `p` is in timeline pixels, so
  // it stays right after the scroll.
  if (!MIPixelRectContains(visible, p))
    scrollRectToVisible({p.x - 1.0, p.y - 1.0, 2.0, 2.0});
  if (fMouseTracker)
    fMouseTracker->mouseMoved(p, flags);
}

void MITopLevelContainerRep::mouseReleaseEvent(QMouseEvent* event) {
  const uint32_t flags = trackerModifiers(event->modifiers());
  const MIPixelPoint p = viewportToTimeline(event->position());
  if (fMouseTracker) {
    // Taken out of the view first, so whatever stop() triggers finds no interaction under way. The
    // last move brings the tracker to the release point before it finishes.
    std::unique_ptr<MIMouseTracker> tracker = std::move(fMouseTracker);
    tracker->mouseMoved(p, flags);
    tracker->stop(p, flags);
  }
  if (fHost != nullptr) {
    const MIWSSelection* selection = fHost->selection();
    // The drag's times give way to the selection's span, or to the play position when nothing is
    // selected.
    fHost->setTimePaletteFeedback(selection != nullptr && selection->count() > 0 ? 5 : 0);
    fHost->reloadTimePalette();
  }
}

void MITopLevelContainerRep::changeEvent(QEvent* event) {
  // An inactive window may not receive the release, so the interaction is cancelled instead of
  // left hanging; hiding the view and losing the mouse grab are treated alike.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow())
    cancelMouseTracker();
  QAbstractScrollArea::changeEvent(event);
}

void MITopLevelContainerRep::hideEvent(QHideEvent* event) {
  cancelMouseTracker();
  QAbstractScrollArea::hideEvent(event);
}

bool MITopLevelContainerRep::viewportEvent(QEvent* event) {
  // The viewport holds the grab during a drag, so the loss of it arrives here and not in the
  // view's own event handlers.
  if (event->type() == QEvent::UngrabMouse)
    cancelMouseTracker();
  return QAbstractScrollArea::viewportEvent(event);
}
