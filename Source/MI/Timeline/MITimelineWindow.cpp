/*
 * Joins a main view controller to the scroll view that shows the timeline. Requests from the
 * controller are passed on to the timeline view, the ruler or Qt's window functions, while moves,
 * resizes and key events travel the other way. Positions are read back from the timeline view,
 * which is the only place they are kept. Screen rectangles change between Qt's downward y and the
 * controller's upward y on the way through. The controller is not owned and must outlive the
 * window.
 */
#include "Source/MI/Timeline/MITimelineWindow.h"

#include <QGuiApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "Source/MI/Model/MIToolkitRules.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

namespace {

// The desktop's bottom edge, from which y-up coordinates count.
int DesktopBottom() {
  // QRect's bottom() is the last row inside the rectangle, so one is added: a desktop 1080 high
  // starting at 0 answers 1079 there and 1080 here. Without a screen, y counts from 0.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen == nullptr ? 0 : screen->virtualGeometry().bottom() + 1;
}

}  // namespace

// The lower edge becomes the new y: on a desktop 1080 high, a rectangle at y 100 with height 200
// gets y 780.
NSRect MIScreenRectToYUp(const QRect& r) {
  return {static_cast<float>(r.x()), static_cast<float>(DesktopBottom() - (r.y() + r.height())),
          static_cast<float>(r.width()), static_cast<float>(r.height())};
}

// The inverse of MIScreenRectToYUp: y 780 and height 200 give the top 1080 - 980 = 100. The top
// edge is rounded as one sum, so the errors of y and height do not add up.
QRect MIScreenRectFromYUp(const NSRect& r) {
  const int width = static_cast<int>(std::lround(r.width));
  const int height = static_cast<int>(std::lround(r.height));
  const int x = static_cast<int>(std::lround(r.x));
  const int top = DesktopBottom() - static_cast<int>(std::lround(r.y + r.height));
  return {x, top, width, height};
}

// The host is installed before the zoom indexes are applied, because applying them can already
// move the visible origin, which the view reports to its host. The controller must not be null.
MITimelineWindow::MITimelineWindow(MIMainViewController* controller, QWidget* parent)
    : QMainWindow(parent), fController(controller), fScrollView(new MIMainScrollView(nullptr, this)) {
  setObjectName(QStringLiteral("MainView"));
  fScrollView->setObjectName(QStringLiteral("fMainScrollView"));
  fScrollView->setHost(controller->timelineHost());
  setCentralWidget(fScrollView);
  topLevelContainerView()->setZoomIndexes(controller->hZoomIndex(), controller->vZoomIndex());
}

// The scroll view and its children go while the controller is still whole.
MITimelineWindow::~MITimelineWindow() { delete takeCentralWidget(); }

MITopLevelContainerRep* MITimelineWindow::topLevelContainerView() const { return fScrollView->timelineView(); }
MIRuler* MITimelineWindow::ruler() const { return fScrollView->ruler(); }
VostTime MITimelineWindow::playBarPosition() const { return topLevelContainerView()->getCurrentPlayBarTime(); }
VostTime MITimelineWindow::leftLocatorPosition() const { return topLevelContainerView()->getLeftLocatorTime(); }
VostTime MITimelineWindow::rightLocatorPosition() const { return topLevelContainerView()->getRightLocatorTime(); }
long MITimelineWindow::cursorZoneResets() const { return topLevelContainerView()->cursorRectsInvalidations(); }

// Reads the area inside the window decorations, and setWindowFrame() writes the same area, so
// storing a frame and applying it again does not shift the window by its title bar.
NSRect MITimelineWindow::windowFrame() const { return MIScreenRectToYUp(geometry()); }

void MITimelineWindow::setWindowFrame(const NSRect& frame) { setGeometry(MIScreenRectFromYUp(frame)); }

// Tries the window's own screen, then the primary one; the fixed size applies only when Qt reports
// no screen at all.
NSRect MITimelineWindow::screenVisibleFrame() const {
  const QScreen* current = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  return current == nullptr ? NSRect{0, 0, 1024, 768} : MIScreenRectToYUp(current->availableGeometry());
}

std::vector<NSRect> MITimelineWindow::allScreenVisibleFrames() const {
  std::vector<NSRect> frames;
  for (const QScreen* screen : QGuiApplication::screens())
    frames.push_back(MIScreenRectToYUp(screen->availableGeometry()));
  return frames;
}

bool MITimelineWindow::isMiniaturized() const { return isMinimized(); }

void MITimelineWindow::setPlayBarPosition(VostTime t) { topLevelContainerView()->setCurrentPlayBarPosition(t); }

void MITimelineWindow::setLocatorPositions(VostTime left, VostTime right) {
  topLevelContainerView()->setLeftLocatorPosition(left);
  topLevelContainerView()->setRightLocatorPosition(right);
}

void MITimelineWindow::moveVisibleRectToPlayBar() { topLevelContainerView()->moveVisibleRectToPlayBar(); }

NSRect MITimelineWindow::visibleRect() const { return topLevelContainerView()->visibleRect(); }

void MITimelineWindow::scrollToPoint(NSPoint p) { topLevelContainerView()->scrollPoint({p.x, p.y}); }

void MITimelineWindow::rulerNeedsDisplay() { ruler()->update(); }

void MITimelineWindow::timelineNeedsDisplay() { topLevelContainerView()->setNeedsDisplay(); }

void MITimelineWindow::resetCursorZones() { topLevelContainerView()->invalidateCursorRects(); }

MITimelinePort* MITimelineWindow::timeline() const { return topLevelContainerView(); }

// Pulls both indexes from the controller, and the view clamps them. The view does not report a
// zoom set this way to its host, so the change does not echo back.
void MITimelineWindow::zoomIndexesChanged() {
  topLevelContainerView()->setZoomIndexes(fController->hZoomIndex(), fController->vZoomIndex());
  fScrollView->updateZoomSliders();
}

void MITimelineWindow::setTopLevelContainer(MIObject* tlc) { topLevelContainerView()->setTopLevelContainer(tlc); }

// The timeline view keeps the top edge of its visible area itself when its viewport's
// height changes (the controller's windowWillResize rule in the view's own terms), so the
// window does not scroll it a second time.
void MITimelineWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  fController->windowDidResize();
}

void MITimelineWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  fController->windowDidMove();
}

// Qt reports the modifiers as they are after the key event, so pressing Shift alone already sends
// Shift, and its release sends the state without it. The event then goes on to QMainWindow.
void MITimelineWindow::keyPressEvent(QKeyEvent* event) {
  fController->flagsChanged(MIModifierFlagsFromKeyboard(static_cast<uint32_t>(event->modifiers().toInt())));
  QMainWindow::keyPressEvent(event);
}

void MITimelineWindow::keyReleaseEvent(QKeyEvent* event) {
  fController->flagsChanged(MIModifierFlagsFromKeyboard(static_cast<uint32_t>(event->modifiers().toInt())));
  QMainWindow::keyReleaseEvent(event);
}

void MITimelineWindow::closeEvent(QCloseEvent* event) {
  // The owner's close skips the question. With no handler installed, or when it answers false, the
  // window closes as usual.
  if (!fClosing && closeRequested && closeRequested()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void MITimelineWindow::changeEvent(QEvent* event) {
  // Qt sends this event both when the window gains and when it loses activation; only the gain is
  // passed on.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && activated)
    activated();
  QMainWindow::changeEvent(event);
}
