#include "Source/MI/Timeline/MITopLevelContainerRep.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Timeline/MIAudioClipRep.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIContainerRep.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"

namespace {

std::atomic<int32_t> sNextViewId{1};

// The colours of the positions drawn over the timeline.
const QColor kPlayBarColor(0, 0, 255);
const QColor kLeftLocatorColor(0, 160, 0);
const QColor kRightLocatorColor(220, 0, 0);

int64_t Column(double x) {
  if (!std::isfinite(x))
    return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(x), -9.0e18, 9.0e18));
}

}  // namespace

MITopLevelContainerRep::MITopLevelContainerRep(QWidget* parent)
    : QAbstractScrollArea(parent), fViewId(sNextViewId.fetch_add(1)) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  recreateFrame();
  fOrigin = {fFrame.x, fFrame.maxY() - viewportSize().height()};
  syncScrollBars();
}

MITopLevelContainerRep::~MITopLevelContainerRep() {
  // A ruler that outlives the view stops following it.
  if (fRuler != nullptr)
    fRuler->setTopLevelContainerView(nullptr);
  // The objects outlive the view: take its representations out of them first.
  dropAllRepresentations();
  if (MIObject* tlc = fRepresentedObject.get())
    tlc->removeRepresentation(this);
}

void MITopLevelContainerRep::dropAllRepresentations() {
  for (auto& [port, rep] : fReps)
    if (MIObject* object = rep->representedObject())
      object->removeRepresentation(rep.get());
  fReps.clear();
}

void MITopLevelContainerRep::setRuler(MIRuler* ruler) { fRuler = ruler; }

void MITopLevelContainerRep::setRepresentedObject(MIObject* object) {
  fRepresentedObject = object != nullptr ? object->weak() : MIWeakRef<MIObject>();
}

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
  cacheRepresentationImages();
  viewport()->update();
}

void MITopLevelContainerRep::cacheRepresentationImages() {
  const MIObject* tlc = fRepresentedObject.get();
  if (tlc == nullptr)
    return;
  const MIPixelRect visible = visiblePixelRect();
  for (const VostObjCPtr<MIObject>& child : tlc->getChildren())
    if (MIObjectRep* rep = representationOf(child.get()))
      rep->cacheImagesIfSizeSmallerThan({kCacheingMinWidth, kCacheingMinHeight}, visible);
}

void MITopLevelContainerRep::createChildrenRepresentationsRecursivelyInSelf() {
  MIObject* tlc = fRepresentedObject.get();
  if (tlc == nullptr)
    return;
  for (const VostObjCPtr<MIObject>& child : std::vector<VostObjCPtr<MIObject>>(tlc->getChildren()))
    child->createRepresentationsRecursively(this);
}

// --- zoom

void MITopLevelContainerRep::setZoomIndexes(int64_t hIndex, int64_t vIndex) {
  fScale.setHZoomIndex(MIClampHZoomIndex(hIndex));
  fScale.setVZoomIndex(MIClampVZoomIndex(vIndex));
  recreateFrame();
  updateObjectRepresentations();
  viewport()->update();
  zoomChanged();
}

bool MITopLevelContainerRep::setHZoom(uint32_t index) {
  if (index >= kMINbHZoomIndices || index == fScale.hZoomIndex())
    return false;
  const MIPixelRect visible = visiblePixelRect();
  std::optional<VostTime> play = fHost != nullptr ? fHost->readPlayPosition() : std::nullopt;
  fScale.setHZoomIndex(index);
  const double bar = vostTimeToPixel(play.value_or(fCurrentPlayBarPosition));
  const MIPixelPoint origin{bar - 0.5 * visible.width, visible.y};
  recreateFrame();
  updateObjectRepresentations();
  viewport()->update();
  if (fRuler != nullptr) {
    fRuler->refreshMarksImage();
    fRuler->update();
  }
  zoomChanged();
  scrollPoint(origin);
  if (fHost != nullptr)
    fHost->hZoomChanged(index);
  return true;
}

bool MITopLevelContainerRep::setVZoom(uint32_t index) {
  if (index >= kMINbVZoomIndices || index == fScale.vZoomIndex())
    return false;
  const MIPixelRect visible = visiblePixelRect();
  const MIVPos centre = pixelToMIVPos(visible.y + 0.5 * visible.height);
  fScale.setVZoomIndex(index);
  const MIPixelPoint origin{visible.x, vposToPixel(centre) - 0.5 * visible.height};
  recreateFrame();
  scrollPoint(origin);
  updateObjectRepresentations();
  viewport()->update();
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
  for (const std::function<void()>& observer : fZoomObservers)
    observer();
}

void MITopLevelContainerRep::updateObjectRepresentations() {
  recreateFrame();
  MIObject* tlc = fRepresentedObject.get();
  if (tlc == nullptr)
    return;
  for (const VostObjCPtr<MIObject>& child : tlc->getChildren())
    child->recursivelyRecreateFrame();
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
  return MIMakeRect(0, 0, kTLCMinimalDuration, kTLCMinimalHeight);
}

MIPixelRect MITopLevelContainerRep::minimalRectToFitContent() const {
  MIObject* tlc = fRepresentedObject.get();
  return tlc != nullptr ? fScale.rectToPixels(tlc->minimalRectToFitContent()) : MIPixelRect{};
}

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
  setVisibleOrigin(fOrigin);
  syncScrollBars();
}

void MITopLevelContainerRep::invalidate() {
  recreateFrame();
  viewport()->update();
}

void MITopLevelContainerRep::setNeedsDisplay() { viewport()->update(); }

MIPoint MITopLevelContainerRep::currentCenter() const {
  const MIPixelRect v = visiblePixelRect();
  return pixelPointToMIPoint({v.x + 0.5 * v.width, v.y + 0.5 * v.height});
}

void MITopLevelContainerRep::setVisibleOrigin(MIPixelPoint p) {
  const MIPixelRect v = visiblePixelRect();
  p.x = MIClampScrollOrigin(p.x, fFrame.x, fFrame.width, v.width);
  p.y = MIClampScrollOrigin(p.y, fFrame.y, fFrame.height, v.height);
  if (p == fOrigin)
    return;
  const bool horizontal = p.x != fOrigin.x;
  fOrigin = p;
  cacheRepresentationImages();
  viewport()->update();
  if (horizontal && fRuler != nullptr)
    fRuler->update();
  if (fHost != nullptr)
    fHost->scrollPointChanged(fOrigin);
}

void MITopLevelContainerRep::scrollPoint(MIPixelPoint p) {
  setVisibleOrigin(p);
  syncScrollBars();
}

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
  return {fCurrentPlayBarPosition, pixelToMIVPos(v.y + 0.5 * v.height)};
}

void MITopLevelContainerRep::scrollToNewObject() {
  const MIPixelRect v = visiblePixelRect();
  scrollRectToVisible({getCurrentPlayBarPosition(), v.y + 0.5 * v.height, v.width - 10.0, 0.5 * v.height});
}

void MITopLevelContainerRep::moveVisibleRectToPlayBar() {
  const MIPixelRect v = visiblePixelRect();
  if (const std::optional<double> x = MIFollowPlayBarOrigin(getCurrentPlayBarPosition(), v.x, v.width))
    scrollRectToVisible({*x, v.y, v.width, v.height});
}

MIPixelPoint MITopLevelContainerRep::viewportToTimeline(const QPointF& p) const {
  return {p.x() + fOrigin.x, viewportSize().height() - p.y() + fOrigin.y};
}

QPointF MITopLevelContainerRep::timelineToViewport(const MIPixelPoint& p) const {
  return {p.x - fOrigin.x, viewportSize().height() - (p.y - fOrigin.y)};
}

void MITopLevelContainerRep::syncScrollBars() {
  const MIPixelRect v = visiblePixelRect();
  const MIScrollBarMapping h(fFrame.width - v.width);
  const MIScrollBarMapping vm(fFrame.height - v.height);
  fSyncingBars = true;
  QScrollBar* hb = horizontalScrollBar();
  hb->setRange(0, h.maximum());
  hb->setPageStep(std::max(1, static_cast<int>(v.width / h.pixelsPerStep())));
  hb->setSingleStep(std::max(1, static_cast<int>(16.0 / h.pixelsPerStep())));
  hb->setValue(h.valueForOffset(fOrigin.x - fFrame.x));
  // The top of the bar shows the highest positions.
  QScrollBar* vb = verticalScrollBar();
  vb->setRange(0, vm.maximum());
  vb->setPageStep(std::max(1, static_cast<int>(v.height / vm.pixelsPerStep())));
  vb->setSingleStep(std::max(1, static_cast<int>(16.0 / vm.pixelsPerStep())));
  vb->setValue(vm.valueForOffset(fFrame.maxY() - v.height - fOrigin.y));
  fSyncingBars = false;
}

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
  const bool first = !fHasBeenSized;
  fHasBeenSized = true;
  fLastViewportSize = size;
  recreateFrame();
  setVisibleOrigin({fOrigin.x, (first ? fFrame.maxY() : top) - size.height()});
  syncScrollBars();
}

// --- positions

MIPixelRect MITopLevelContainerRep::playBarStrip(int64_t column) const {
  return {static_cast<double>(column), fFrame.y, 2.0, fFrame.height};
}

void MITopLevelContainerRep::setCurrentPlayBarPosition(VostTime t) {
  if (t == fCurrentPlayBarPosition)
    return;
  const int64_t oldColumn = Column(getCurrentPlayBarPosition());
  const int64_t newColumn = Column(vostTimeToPixel(t));
  fCurrentPlayBarPosition = t;
  if (oldColumn != newColumn) {
    if (fRuler != nullptr)
      fRuler->playbarNeedsDisplay(static_cast<double>(oldColumn));
    setNeedsDisplayInPixelRect(playBarStrip(oldColumn));
    setNeedsDisplayInPixelRect(playBarStrip(newColumn));
    if (fRuler != nullptr)
      fRuler->playbarNeedsDisplay(static_cast<double>(newColumn));
  }
  if (fHost != nullptr)
    fHost->positionsChanged();
}

void MITopLevelContainerRep::setLeftLocatorPosition(VostTime t) {
  const std::optional<MIPixelRect> dirty = MILocatorMoveRect(getLeftLocatorPosition(), vostTimeToPixel(t), fFrame);
  if (!dirty)
    return;
  setNeedsDisplayInPixelRect(*dirty);
  if (fRuler != nullptr)
    fRuler->update();
  fLeftLocatorPosition = t;
  if (fHost != nullptr)
    fHost->positionsChanged();
}

void MITopLevelContainerRep::setRightLocatorPosition(VostTime t) {
  const std::optional<MIPixelRect> dirty = MILocatorMoveRect(getRightLocatorPosition(), vostTimeToPixel(t), fFrame);
  if (!dirty)
    return;
  setNeedsDisplayInPixelRect(*dirty);
  if (fRuler != nullptr)
    fRuler->update();
  fRightLocatorPosition = t;
  if (fHost != nullptr)
    fHost->positionsChanged();
}

// --- representations and selection

MIObjectRep* MITopLevelContainerRep::representationOf(const MIObject* object) const {
  if (object == nullptr)
    return nullptr;
  MIRepPort* rep = object->findRepresentationInTLC(this);
  const auto it = fReps.find(rep);
  return it != fReps.end() ? it->second.get() : nullptr;
}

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
      // Drawn as a plain clip until transitions have their own representation.
      return std::make_unique<MIClipRep>(frame, this, MIRepKind::VideoClip);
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
  fReps.emplace(raw, std::move(rep));
  return raw;
}

void MITopLevelContainerRep::removeRepresentation(MIRepPort* rep) {
  const auto it = fReps.find(rep);
  if (it == fReps.end())
    return;
  if (fHost != nullptr)
    fHost->removeObjectFromSelection(rep);
  it->second->setNeedsDisplay();
  fReps.erase(it);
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

void MITopLevelContainerRep::setNeedsDisplayInPixelRect(const MIPixelRect& r) {
  if (r.isEmpty())
    return;
  const QSize size = viewportSize();
  // Clipped to the viewport in double first: the rectangle may lie billions of pixels away.
  const double left = std::max(r.x - fOrigin.x, -1.0);
  const double right = std::min(r.maxX() - fOrigin.x, size.width() + 1.0);
  const double top = std::max(size.height() - (r.maxY() - fOrigin.y), -1.0);
  const double bottom = std::min(size.height() - (r.y - fOrigin.y), size.height() + 1.0);
  if (!(left < right) || !(top < bottom))
    return;
  viewport()->update(QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect());
}

void MITopLevelContainerRep::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  MITimelinePainter tp(painter, fOrigin, viewportSize().height());
  const MIPixelRect dirty = tp.fromDevice(QRectF(event->rect()));
  painter.fillRect(event->rect(), fBackgroundColor);
  if (const MIObject* tlc = fRepresentedObject.get())
    drawRepresentations(tp, tlc, {0.0, 0.0}, dirty);
  drawPositions(tp, dirty);
}

void MITopLevelContainerRep::drawRepresentations(MITimelinePainter& painter, const MIObject* parent,
                                                 MIPixelPoint origin, const MIPixelRect& dirty) {
  for (const VostObjCPtr<MIObject>& child : parent->getChildren()) {
    MIObjectRep* rep = representationOf(child.get());
    if (rep == nullptr)
      continue;
    const MIPixelRect& frame = rep->pixelFrame();
    const MIPixelPoint at{origin.x + frame.x, origin.y + frame.y};
    MIPixelRect reach = rep->frameIncludingShadow();
    reach.x += at.x - frame.x;
    reach.y += at.y - frame.y;
    if (!MIPixelRectsIntersect(reach, dirty))
      continue;
    // Shadow, object, its children, then the slice band over them.
    if (fShadowsAroundObjects && parent->isTLC())
      rep->drawShadowClippedTo(painter, dirty, at);
    rep->draw(painter, at, dirty);
    drawRepresentations(painter, child.get(), at, dirty);
    rep->drawSliceSelection(painter);
  }
}

void MITopLevelContainerRep::drawPositions(MITimelinePainter& painter, const MIPixelRect& dirty) {
  auto line = [&](double x, const QColor& color) {
    const MIPixelRect r{static_cast<double>(Column(x)), dirty.y, 1.0, dirty.height};
    if (MIPixelRectsIntersect(r, dirty))
      painter.fillRect(r, color);
  };
  line(getLeftLocatorPosition(), kLeftLocatorColor);
  line(getRightLocatorPosition(), kRightLocatorColor);
  line(getCurrentPlayBarPosition(), kPlayBarColor);
}
