/*
 * Draws a scaled-down timeline and turns mouse presses and file drags on it into trackers and
 * imports. Painting goes in layers: a cached image of the object boxes, then the lines, rectangles
 * and active tracker, which are drawn afresh each time. fRatios converts timeline pixels to
 * overview pixels and is refreshed before drawing and before a press is judged. fMouseTracker is a
 * single slot shared by presses and file drags, filled at the start of either and emptied at its
 * end. Points are in overview pixels with y pointing up, so widget positions pass through
 * fromWidget() first.
 */
#include "Source/MI/Palettes/MIOverview.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIObjectRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

namespace {

const QColor kVisibleRectColor = QColor::fromRgbF(0.259f, 0.388f, 0.647f, 1.0f);
const QColor kOverviewMarkerColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);

uint32_t FlagsOf(Qt::KeyboardModifiers modifiers) { return MITopLevelContainerRep::trackerModifiers(modifiers); }

}  // namespace

std::vector<std::string> MIOverviewDraggedPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls())
    return paths;
  // The order of the drag is kept and other URLs are left out: two local files and a web link give
  // two paths.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile())
      paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

MIOverview::MIOverview(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(60, 30);
}

MIOverview::~MIOverview() = default;

// The source is asked on each call, so the view can change or vanish between calls; callers test
// for null and don't store the result.
MITopLevelContainerRep* MIOverview::timelineView() const { return fTimelineSource ? fTimelineSource() : nullptr; }

void MIOverview::refreshRatios() {
  MITopLevelContainerRep* view = timelineView();
  if (view == nullptr)
    return;
  const MIPixelRect bounds = view->pixelFrame();
  // When no ratios can be computed, the previous ones stay in use.
  if (const auto ratios = MIOverviewComputeRatios(width(), height(), bounds.width, bounds.height))
    fRatios = *ratios;
}

MIPixelRect MIOverview::getVisibleRect() const {
  MITopLevelContainerRep* view = timelineView();
  if (view == nullptr)
    return {};
  const MIPixelRect bounds = view->pixelFrame();
  const auto ratios = MIOverviewComputeRatios(width(), height(), bounds.width, bounds.height);
  // Being const, this can't update fRatios, so it computes its own ratios and falls back on the
  // stored ones only when that fails.
  return MIOverviewVisibleRect(view->visiblePixelRect(), ratios.value_or(fRatios));
}

MIPixelRect MIOverview::overviewBounds() const {
  return {0.0, 0.0, static_cast<double>(width()), static_cast<double>(height())};
}

MIPixelRect MIOverview::getHandleRect(int32_t) const { return MIOverviewHandleRect(getVisibleRect()); }

// A handler replaces the default entirely: the cached miniature then stays until someone calls
// setCachedImageNeedsRefreshing().
void MIOverview::modelChanged() {
  if (fModelChanged)
    fModelChanged();
  else
    setCachedImageNeedsRefreshing();
}

// In a view 100 high, widget y 30 becomes 70, and toWidget() turns 70 back into 30.
MIPixelPoint MIOverview::fromWidget(const QPointF& p) const { return {p.x(), height() - p.y()}; }

QPointF MIOverview::toWidget(const MIPixelPoint& p) const { return {p.x, height() - p.y}; }

// --- the miniature

void MIOverview::setCachedImageNeedsRefreshing() {
  // A null image is the sign to rebuild at the next paint, so several calls before it cost one
  // rebuild.
  fCachedImage = QImage();
  update();
}

void MIOverview::refreshCachedImage() {
  // A zero size would give a null image, which can't be painted on and would still count as
  // needing a refresh.
  const QSize size = this->size().expandedTo(QSize(1, 1));
  if (fCachedImage.size() != size)
    fCachedImage = QImage(size, QImage::Format_RGB32);
  MITopLevelContainerRep* view = timelineView();
  if (view == nullptr) {
    // This plain background is cached like any miniature, so the cache must be invalidated once a
    // timeline view appears.
    fCachedImage.fill(palette().color(QPalette::Window));
    return;
  }
  refreshRatios();
  fCachedImage.fill(Qt::white);
  QPainter qp(&fCachedImage);
  MITimelinePainter painter(qp, {0.0, 0.0}, size.height());
  drawObjectChildren(painter, view->representedObject(), {0.0, 0.0});
}

// Frames are relative to the parent, so each level passes its box's origin down as the offset. A
// parent is filled before its children, which are therefore painted over it.
void MIOverview::drawObjectChildren(MITimelinePainter& painter, const MIObject* object, MIPixelPoint offset) {
  MITopLevelContainerRep* view = timelineView();
  if (object == nullptr || view == nullptr)
    return;
  // The children list is read again at each step: drawing never changes it, but a
  // representation that is missing is skipped rather than trusted.
  for (size_t i = 0; i < object->getChildren().size(); ++i) {
    const MIObject* child = object->getChildren()[i].get();
    const MIObjectRep* rep = view->representationOf(child);
    if (rep == nullptr)
      continue;
    const MIPixelRect f = rep->pixelFrame();
    // With a horizontal ratio of 0.05 and offset 0, an object at x 1000 and 400 wide gives a box
    // at 50, 20 wide.
    const MIPixelRect box{f.x * fRatios.h + offset.x, f.y * fRatios.v + offset.y, f.width * fRatios.h,
                          f.height * fRatios.v};
    painter.fillRect(box, rep->backgroundColor());
    painter.strokeRect(box, Qt::black);
    // The children of a collapsed object are left out; its own box stands for them.
    if (!child->getChildren().empty() && !child->isCollapsed())
      drawObjectChildren(painter, child, {box.x, box.y});
  }
}

// --- drawing

void MIOverview::paintEvent(QPaintEvent*) {
  QPainter qp(this);
  drawAll(qp);
}

void MIOverview::drawAll(QPainter& qp) {
  if (fCachedImage.isNull())
    refreshCachedImage();
  refreshRatios();
  qp.drawImage(QPointF(0, 0), fCachedImage);
  // The helpers below use the view without testing it, so they must not be reached without one.
  if (timelineView() == nullptr)
    return;
  MITimelinePainter painter(qp, {0.0, 0.0}, height());
  drawLocators(painter);
  drawMarkers(painter);
  drawVisibleRectangle(painter);
  drawFutureVisibleRectangle(painter);
  if (fMouseTracker)
    fMouseTracker->draw(painter);
}

void MIOverview::drawLocators(MITimelinePainter& painter) {
  MITopLevelContainerRep* view = timelineView();
  const std::pair<double, QColor> lines[] = {{view->getCurrentPlayBarPosition(), Qt::blue},
                                             {view->getLeftLocatorPosition(), Qt::green},
                                             {view->getRightLocatorPosition(), Qt::red}};
  for (const auto& [pixel, color] : lines) {
    // A play bar at pixel 1000 with ratio 0.05 is drawn at 49.5.
    const double x = pixel * fRatios.h - 0.5;
    painter.drawLine({x, 0.0}, {x, static_cast<double>(height())}, color);
  }
}

void MIOverview::drawMarkers(MITimelinePainter& painter) {
  MITopLevelContainerRep* view = timelineView();
  for (VostTime t : view->markers()) {
    // Truncated before the half pixel is taken off: marker pixel 1010 at ratio 0.05 gives 50.5,
    // then 50, then 49.5.
    const double x = std::trunc(view->vostTimeToPixel(t) * fRatios.h) - 0.5;
    painter.drawLine({x, 0.0}, {x, static_cast<double>(height())}, kOverviewMarkerColor);
  }
}

void MIOverview::drawVisibleRectangle(MITimelinePainter& painter) {
  const MIPixelRect visible = getVisibleRect();
  painter.strokeRect({visible.x - 0.5, visible.y - 0.5, visible.width, visible.height}, kVisibleRectColor);
  // The handle comes from the rectangle without the half-pixel shift, just as in getHandleRect().
  painter.fillRect(MIOverviewHandleRect(visible), kVisibleRectColor);
}

void MIOverview::drawFutureVisibleRectangle(MITimelinePainter& painter) {
  if (!fFutureSource)
    return;
  const auto [futureH, futureV] = fFutureSource();
  MITopLevelContainerRep* view = timelineView();
  const auto r = MIOverviewFutureRect(getVisibleRect(), futureH, futureV, view->hZoomIndex(), view->vZoomIndex(),
                                      view->getCurrentPlayBarPosition() * fRatios.h);
  if (r)
    painter.strokeRect(*r, Qt::red);
}

void MIOverview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cached image has the widget's size, so a new size makes it useless.
  setCachedImageNeedsRefreshing();
}

// --- mouse

void MIOverview::cancelMouseTracker() {
  if (!fMouseTracker)
    return;
  // Taken first: what the cancel runs may redraw the overview.
  std::unique_ptr<MIOverviewTracker> tracker = std::move(fMouseTracker);
  tracker->cancel();
  update();
}

void MIOverview::hideEvent(QHideEvent* event) {
  cancelMouseTracker();
  QWidget::hideEvent(event);
}

void MIOverview::changeEvent(QEvent* event) {
  // Qt sends this event for gaining activation as well as losing it; only the loss ends a drag.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow())
    cancelMouseTracker();
  QWidget::changeEvent(event);
}

bool MIOverview::event(QEvent* event) {
  if (event->type() == QEvent::UngrabMouse)
    cancelMouseTracker();
  return QWidget::event(event);
}

// Collects what the choice of tracker depends on, with all positions in overview pixels, then lets
// MIOverviewChooseTracker() decide. When no tracker results, the drag and release that follow do
// nothing.
void MIOverview::pressAt(MIPixelPoint p, uint32_t flags) {
  // A press while a drag is still under way: its release never came.
  cancelMouseTracker();
  MITopLevelContainerRep* view = timelineView();
  if (view == nullptr)
    return;
  refreshRatios();
  MIOverviewPressContext context;
  context.visible = getVisibleRect();
  const MIWSSelection* selection = view->host() != nullptr ? view->host()->selection() : nullptr;
  // A timeline without a host or a selection object counts as having nothing selected.
  context.selectionEmpty = selection == nullptr || selection->count() == 0;
  context.playBarX = view->getCurrentPlayBarPosition() * fRatios.h;
  context.leftLocatorX = view->getLeftLocatorPosition() * fRatios.h;
  context.rightLocatorX = view->getRightLocatorPosition() * fRatios.h;
  const MIOverviewPress press = MIOverviewChooseTracker(p, flags, context);
  fMouseTracker = MIMakeOverviewTracker(press, this, p);
  // The tracker starts with the modifiers from the chooser's answer, not with the raw flags of the
  // press.
  if (fMouseTracker)
    fMouseTracker->start(p, press.modifiers);
}

void MIOverview::dragTo(MIPixelPoint p, uint32_t flags) {
  if (fMouseTracker)
    fMouseTracker->mouseMoved(p, flags);
}

void MIOverview::releaseAt(MIPixelPoint p, uint32_t flags) {
  if (!fMouseTracker)
    return;
  // The tracker is taken out first: what it runs may redraw the overview.
  std::unique_ptr<MIOverviewTracker> tracker = std::move(fMouseTracker);
  // The release point is handed over as a last move, since the button may come up where no move
  // event was reported.
  tracker->moved(p, flags);
  tracker->stop(p, flags);
  update();
}

void MIOverview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  pressAt(fromWidget(event->position()), FlagsOf(event->modifiers()));
}

void MIOverview::mouseMoveEvent(QMouseEvent* event) { dragTo(fromWidget(event->position()), FlagsOf(event->modifiers())); }

void MIOverview::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go of another button must not end a drag made with the left one.
  if (event->button() != Qt::LeftButton)
    return;
  releaseAt(fromWidget(event->position()), FlagsOf(event->modifiers()));
}

// --- drops

void MIOverview::dragEnterEvent(QDragEnterEvent* event) {
  const std::vector<std::string> paths = MIOverviewDraggedPaths(event->mimeData());
  const bool enabled = !fDropPending && (!fDropRules.dropEnabled || fDropRules.dropEnabled());
  // Accepting needs every condition at once, and without a canImport rule each drag is refused.
  // The answer is kept for the moves and the drop, which don't ask again.
  fLastDraggingAnswer =
      enabled && !paths.empty() && timelineView() != nullptr && fDropRules.canImport && fDropRules.canImport(paths) ? 1
                                                                                                                     : 0;
  const MIPixelPoint p = fromWidget(event->position());
  // The tracker is made for refused drags too; the answer only decides whether the event is
  // accepted.
  fMouseTracker = std::make_unique<MIDragThingsFromOutsideInOverviewTracker>(this, p, 0);
  fMouseTracker->start(p, 0);
  if (fLastDraggingAnswer != 0) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void MIOverview::dragMoveEvent(QDragMoveEvent* event) {
  if (fMouseTracker)
    fMouseTracker->mouseMoved(fromWidget(event->position()), 0);
  if (fLastDraggingAnswer != 0) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void MIOverview::dragLeaveEvent(QDragLeaveEvent*) {
  if (fMouseTracker)
    fMouseTracker->stop(fromWidget(mapFromGlobal(QCursor::pos()).toPointF()), 0);
  fMouseTracker.reset();
  fLastDraggingAnswer = 0;
}

void MIOverview::dropEvent(QDropEvent* event) {
  const MIPixelPoint p = fromWidget(event->position());
  if (fMouseTracker) {
    std::unique_ptr<MIOverviewTracker> tracker = std::move(fMouseTracker);
    tracker->stop(p, 0);
  }
  const uint32_t answer = fLastDraggingAnswer;
  // Reset before anything can return, so this answer can't carry over to a later drop.
  fLastDraggingAnswer = 0;
  const std::vector<std::string> paths = MIOverviewDraggedPaths(event->mimeData());
  if (answer == 0 || paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  importDroppedFiles(paths, p);
}

void MIOverview::importDroppedFiles(const std::vector<std::string>& files, MIPixelPoint at) {
  MITopLevelContainerRep* view = timelineView();
  if (view == nullptr || files.empty() || !fDropRules.import)
    return;
  // Asked again at the drop, because the state may have changed since the drag came in.
  if (fDropPending || (fDropRules.dropEnabled && !fDropRules.dropEnabled()))
    return;
  // A dropped file lands one default clip height below the drop point, in positions, as
  // on the timeline.
  MIPoint position = view->pixelPointToMIPoint(convertPointToTLCCoords(at));
  position.vpos -= kDefaultClipRepresentationHeight;
  // The import runs once the drag has ended, off the drop's own event.
  fDropPending = true;
  QPointer<MIOverview> self(this);
  // The position was worked out at the drop and is captured by value, so scrolling or zooming
  // during the delay doesn't move where the files land.
  QTimer::singleShot(fDropImportDelay, this, [self, files, position] {
    if (!self)
      return;
    self->fDropPending = false;
    // The rules are read at the time of the import, as setDropRules() may have replaced them
    // during the delay.
    if (self->fDropRules.import)
      self->fDropRules.import(files, position);
    // The import returns no result, so the change is announced even when no file was taken.
    self->modelChanged();
  });
}
