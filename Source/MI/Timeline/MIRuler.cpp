/*
 * Paints the time ruler and turns presses in it into drags of locators, markers or the play bar. A
 * paint copies the scale from a cached image, rendering it again when that image does not cover
 * the dirty times or the zoom index differs, and then draws marks, guides and tracker feedback on
 * top. A press is classified against the current positions and starts a tracker, moves feed it and
 * the release stops it, with the host told of each step first. Tick units are chosen only in
 * refreshMarksImage, so a zoom change needs that call too.
 */
#include "Source/MI/Timeline/MIRuler.h"

#include "Source/MI/Timeline/MIMouseTracker.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/_Trackers/MIMoveLocatorTracker.h"

namespace {

const QColor kSubTickColor(255, 0, 255);
const QColor kMarkerColor(128, 128, 128);
const QColor kLeftColor(0, 160, 0);
const QColor kRightColor(220, 0, 0);
const QColor kPlayColor(0, 0, 255);

// Stands in while no view is attached, so that units can be chosen and the scale painted from the
// constructor on.
const MITimelineScale& DefaultScale() {
  static const MITimelineScale scale;
  return scale;
}

}  // namespace

MIRuler::MIRuler(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  // Qt no longer clears the background before a paint, so the white-filled scale image has to
  // cover the whole dirty rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont small = font();
  small.setPointSizeF(8.0);
  setFont(small);
  refreshMarksImage();
}

MIRuler::~MIRuler() {
  // The view may have been given another ruler since; only a link that still points here is cut.
  if (fView != nullptr && fView->ruler() == this)
    fView->setRuler(nullptr);
}

void MIRuler::setTopLevelContainerView(MITopLevelContainerRep* view) {
  // The old view is let go before fView is overwritten, or it would keep pointing at a ruler that
  // no longer follows it.
  if (fView != nullptr && fView->ruler() == this)
    fView->setRuler(nullptr);
  fView = view;
  if (fView != nullptr)
    fView->setRuler(this);
  refreshMarksImage();
  update();
}

MITopLevelContainerRep* MIRuler::getTopLevelContainerView() const { return fView.data(); }

void MIRuler::setTimeFormat(const MIRulerTimeFormat& format) {
  // An equal format returns early and so keeps the cached scale image.
  if (format == fFormat)
    return;
  fFormat = format;
  refreshMarksImage();
  update();
}

void MIRuler::setMarkers(std::vector<VostTime> markers) {
  fMarkers = std::move(markers);
  update();
}

void MIRuler::refreshMarksImage() {
  fUnits = MIChooseRulerUnits(fView != nullptr ? fView->scale() : DefaultScale(), fFormat);
  // The captions may have changed with the format or the rate: the cached scale goes too.
  fCachedRulerImage = QImage();
  // The null image alone forces the next render; the end time goes back to the value a new ruler
  // starts with.
  fMaxTime = -1;
}

std::optional<MITime> MIRuler::minSubTimeUnit() const {
  if (!fUnits.subUnit)
    return std::nullopt;
  return fFormat.makeTime(*fUnits.subUnit);
}

// Timeline column at the widget's left edge. Without a view it is 0, and widget and ruler columns
// are the same.
double MIRuler::originX() const { return fView != nullptr ? fView->visiblePixelRect().x : 0.0; }

MIPixelRect MIRuler::visibleRulerRect() const {
  return {originX(), 0.0, static_cast<double>(width()), static_cast<double>(height())};
}

MIPixelRect MIRuler::rulerBottomRect() const { return {originX(), 0.0, static_cast<double>(width()), kMIRulerBaseline}; }

MIPixelRect MIRuler::rulerTopRect() const {
  return {originX(), kMIRulerBaseline, static_cast<double>(width()), height() - kMIRulerBaseline};
}

// Flips y as well as shifting x: with the origin at 200 and a height of 36, widget point (10, 30)
// becomes (210, 6).
MIPixelPoint MIRuler::toRuler(const QPointF& p) const { return {p.x() + originX(), height() - p.y()}; }

// Marks a strip as wide as the play icon plus a pixel on each side, and never narrower than the
// bar itself. With no icon, column 500 and origin 200, w is 4 and the strip runs from 297 to 303,
// around a bar drawn from 299 to 301. Only this column is marked, so a bar that moves needs one
// call for the old place and one for the new.
void MIRuler::playbarNeedsDisplay(double column) {
  const QImage& icon = MIMainImageController().fRulerPlayLocator;
  const double w = std::max(icon.isNull() ? 0.0 : static_cast<double>(icon.width()), 4.0);
  const double left = column - originX() - 0.5 * w - 1.0;
  if (left > width() + 1.0 || left + w + 2.0 < -1.0)
    return;
  update(QRectF(left, 0.0, w + 2.0, height()).toAlignedRect());
}

QImage MIRuler::renderScale(double minX, double maxX) const {
  // At least one pixel wide, so an empty range still yields an image that can be painted on.
  const int w = std::max(1, static_cast<int>(std::ceil(maxX - minX)));
  QImage image(w, height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font());
  // With minX as the painter's origin, everything below is placed in ruler coordinates, not image
  // columns.
  MITimelinePainter tp(painter, {minX, 0.0}, height());
  const double top = height();
  tp.fillRect({minX, kMIRulerBaseline - 0.5, static_cast<double>(w), 1.0}, Qt::black);
  const MITimelineScale& scale = fView != nullptr ? fView->scale() : DefaultScale();
  const std::vector<MIRulerTick> ticks = MIRulerTicksInRange(scale, fFormat, fUnits, minX, maxX);
  const QFontMetricsF metrics(font());
  // Accepts its two ends in either order, and floors x so that the line fills one whole pixel
  // column.
  auto vline = [&](double x, double y0, double y1, const QColor& color) {
    const double lo = std::min(y0, y1);
    tp.fillRect({std::floor(x), lo, 1.0, std::fabs(y1 - y0)}, color);
  };
  for (const MIRulerTick& tick : ticks) {
    // The clamp keeps the table index within 0 to 3 whatever level the tick carries. Only main
    // ticks use this height; sub ticks end at 13.5.
    const int th = kMIRulerTickHeights[std::clamp(tick.level, 0, 3)];
    const bool caption = tick.kind == MIRulerTick::kMainCaption || tick.kind == MIRulerTick::kSubCaption;
    switch (tick.kind) {
      case MIRulerTick::kMainCaption:
        vline(tick.x, top, kMIRulerBaseline - th, Qt::black);
        break;
      case MIRulerTick::kMain:
        vline(tick.x, 22.5, kMIRulerBaseline - th, Qt::black);
        break;
      case MIRulerTick::kSubCaption:
        vline(tick.x, top, 13.5, Qt::black);
        break;
      case MIRulerTick::kSub:
        vline(tick.x, 22.5, 13.5, kSubTickColor);
        break;
    }
    if (caption) {
      const MITime t = fFormat.makeTime(tick.time);
      const QString text = QString::fromStdString(fFormat.musical ? t.getBPMString() : t.getSMPTEString());
      // The caption ends one pixel left of its tick: a text 40 wide at tick 300 starts at 259.
      tp.drawText({tick.x - metrics.horizontalAdvance(text) - 1.0, 20.5}, text, Qt::black);
    }
  }
  return image;
}

void MIRuler::drawScale(QPainter& painter, const MIPixelRect& dirty) {
  const MITimelineScale& scale = fView != nullptr ? fView->scale() : DefaultScale();
  const VostTime minT = scale.pixelToTime(dirty.x);
  const VostTime maxT = scale.pixelToTime(dirty.maxX());
  const uint32_t z = scale.hZoomIndex();
  const double origin = originX();
  // The zoom index is compared as well as the times, because the image's columns fit only the zoom
  // they were drawn at.
  if (fCachedRulerImage.isNull() || !(fMinTime <= minT && maxT <= fMaxTime) || z != fHZoomIndex) {
    // The visible width and one more on each side at once: a later paint of any part of it,
    // or after a scroll of up to a width, is a copy.
    const MIPixelRect visible = visibleRulerRect();
    // For a view at 1000 that is 800 wide this gives 200 to 2600. The dirty range is included even
    // where it reaches further, and whole numbers keep image columns in line with ruler pixels.
    const double first = std::floor(std::min(dirty.x, visible.x - visible.width));
    const double last = std::ceil(std::max(dirty.maxX(), visible.maxX() + visible.width));
    fCachedRulerImage = renderScale(first, last);
    fFirstPixel = first;
    fHZoomIndex = z;
    // Taken from the image's real ends, not from the dirty rectangle, so the next paint is tested
    // against what was actually drawn.
    fMinTime = scale.pixelToTime(first);
    fMaxTime = scale.pixelToTime(first + fCachedRulerImage.width());
    ++fScaleRenders;
  } else {
    ++fScaleCacheHits;
  }
  // The same columns in two systems: with dirty.x and the origin at 1000 and the first pixel at
  // 200, the target starts at 0 and the source at 800.
  const QRectF target(dirty.x - origin, 0.0, dirty.width, height());
  const QRectF source(dirty.x - fFirstPixel, 0.0, dirty.width, height());
  painter.drawImage(target, fCachedRulerImage, source);
}

void MIRuler::drawMarkers(MITimelinePainter& painter) {
  const MIImageController& images = MIMainImageController();
  const MIPixelRect bounds = visibleRulerRect();
  struct Mark {
    double x;
    QColor color;
    const QImage* image;
    std::optional<double> indicatorY;
  };
  // Drawn in this order, so where marks meet the play position covers the locators, and the
  // markers cover both.
  std::vector<Mark> marks;
  if (fView != nullptr) {
    marks.push_back({std::trunc(fView->getLeftLocatorPosition()), kLeftColor, &images.fRulerLeftLocator,
                     kMILeftLocatorIndicatorY});
    marks.push_back({std::trunc(fView->getRightLocatorPosition()), kRightColor, &images.fRulerRightLocator,
                     kMIRightLocatorIndicatorY});
    marks.push_back({std::trunc(fView->getCurrentPlayBarPosition()), kPlayColor, &images.fRulerPlayLocator, {}});
    for (VostTime m : fMarkers)
      marks.push_back({std::trunc(fView->vostTimeToPixel(m)), kMarkerColor, &images.fRulerGenericLocator, {}});
  }
  for (const Mark& m : marks) {
    // A mark exactly on an edge counts as visible. Beyond the edges only the two locators leave a
    // trace, a small flag at the nearer side: with bounds 1000 to 1800, a left locator at 700 is
    // flagged at 1000 and a right one at 2500 at 1790.
    if (bounds.x <= m.x && m.x <= bounds.maxX()) {
      painter.fillRect({m.x - 1.0, bounds.y, 2.0, bounds.height}, m.color);
      painter.drawImage({m.x - std::floor(0.5 * m.image->width()), bounds.y - 2.0}, *m.image);
    } else if (m.indicatorY) {
      const double x = m.x < bounds.x ? bounds.x : bounds.maxX() - 10.0;
      painter.fillRect({x, *m.indicatorY, 10.0, 5.0}, m.color);
    }
  }
}

void MIRuler::drawSelectionGuides(MITimelinePainter& painter) {
  if (fHost == nullptr)
    return;
  const std::optional<std::pair<double, double>> guides = fHost->selectionGuides();
  if (!guides)
    return;
  const QImage& line = MIMainImageController().fRulerDottedLine;
  painter.drawImage({guides->first - std::floor(0.5 * line.width()), 0.0}, line);
  painter.drawImage({guides->second - std::floor(0.5 * line.width()), 0.0}, line);
}

void MIRuler::paintEvent(QPaintEvent* event) {
  // The debugging switch that turns the timeline's drawing off turns the ruler's off too.
  if (MITopLevelContainerRep::mainViewRedrawDisabled())
    return;
  QPainter painter(this);
  MITimelinePainter tp(painter, {originX(), 0.0}, height());
  const MIPixelRect dirty = tp.fromDevice(QRectF(event->rect()));
  drawScale(painter, dirty);
  // drawScale keeps to the dirty rectangle by itself; the marks and guides drawn next do not.
  painter.setClipRect(event->rect());
  drawMarkers(tp);
  drawSelectionGuides(tp);
  // The timeline's interaction under way shows its feedback here too.
  if (fView != nullptr)
    if (MIMouseTracker* tracker = fView->mouseTracker())
      tracker->alternateDraw(tp, dirty);
  if (fTracker)
    fTracker->draw(tp, dirty);
}

void MIRuler::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || fView == nullptr) {
    QWidget::mousePressEvent(event);
    return;
  }
  const MIPixelPoint p = toRuler(event->position());
  MIRulerPressContext context;
  const MIPixelRect bounds = visibleRulerRect();
  context.boundsX = bounds.x;
  context.boundsWidth = bounds.width;
  // Truncated just as in drawMarkers, so the press is judged against the columns the user sees.
  context.playX = std::trunc(fView->getCurrentPlayBarPosition());
  context.leftX = std::trunc(fView->getLeftLocatorPosition());
  context.rightX = std::trunc(fView->getRightLocatorPosition());
  context.markers = fMarkers;
  context.markerImageWidth = MIMainImageController().fRulerGenericLocator.width();
  context.scale = fView->scale();
  const MIRulerPress press = MIClassifyRulerPress(p, context);
  fPressing = true;
  if (fHost != nullptr)
    fHost->rulerPressed(press, p, event->modifiers());
  // A press while a drag is still under way: its release never came.
  cancelLocatorTracker();
  const uint32_t flags = MITopLevelContainerRep::trackerModifiers(event->modifiers());
  fTracker = std::make_unique<MIMoveLocatorTracker>(this, fView, p, flags);
  // The cast relies on the press targets and MILocatorType sharing the same numeric values.
  fTracker->setLocatorType(static_cast<MILocatorType>(press.target), press.index);
  // The tracker shows its own times in the time palette from its start.
  fTracker->start(p, flags);
  if (press.movesPlayPositionAtOnce) {
    // A plain click: the play bar goes there at once, and the palette shows the play
    // position, not the finished tracker.
    std::unique_ptr<MIMoveLocatorTracker> tracker = std::move(fTracker);
    // fTracker is already empty here, so the later release finds nothing to stop and only informs
    // the host. fPressing stays set for that.
    tracker->mouseMoved(p, flags);
    tracker->stop(p, flags);
    if (fHost != nullptr)
      fHost->setTimePaletteFeedback(3);
  }
  if (fHost != nullptr)
    fHost->reloadTimePalette();
  event->accept();
}

void MIRuler::cancelLocatorTracker() {
  if (!fTracker)
    return;
  // Taken out of the member first, so a nested call made while the tracker cancels returns at
  // once. fPressing is left alone, and the host still hears of the remaining moves and the
  // release.
  std::unique_ptr<MIMoveLocatorTracker> tracker = std::move(fTracker);
  tracker->cancel();
  update();
}

void MIRuler::hideEvent(QHideEvent* event) {
  // A ruler hidden in mid-drag puts the live changes back instead of keeping a tracker without a
  // visible ruler.
  cancelLocatorTracker();
  QWidget::hideEvent(event);
}

void MIRuler::mouseMoveEvent(QMouseEvent* event) {
  if (!fPressing)
    return;
  if (fHost != nullptr)
    fHost->rulerDragged(toRuler(event->position()), event->modifiers());
  if (fTracker)
    fTracker->mouseMoved(toRuler(event->position()), MITopLevelContainerRep::trackerModifiers(event->modifiers()));
  event->accept();
}

void MIRuler::mouseReleaseEvent(QMouseEvent* event) {
  if (!fPressing)
    return;
  fPressing = false;
  if (fHost != nullptr)
    fHost->rulerReleased(toRuler(event->position()), event->modifiers());
  if (fTracker) {
    std::unique_ptr<MIMoveLocatorTracker> tracker = std::move(fTracker);
    const MIPixelPoint p = toRuler(event->position());
    const uint32_t flags = MITopLevelContainerRep::trackerModifiers(event->modifiers());
    // One last move to the release point, so stop finds the tracker there even if no move event
    // reported that position.
    tracker->mouseMoved(p, flags);
    tracker->stop(p, flags);
  }
  if (fHost != nullptr) {
    const MIWSSelection* selection = fHost->selection();
    // 5 is also what MISelectionTracker sets when it starts; an empty or absent selection gives 0.
    fHost->setTimePaletteFeedback(selection != nullptr && selection->count() > 0 ? 5 : 0);
    fHost->reloadTimePalette();
  }
  update();
  event->accept();
}
