/*
 * Converts between Qt's y-down desktop rectangles and the palettes' y-up frames, and reads or sets
 * window frames in those terms. The flip itself is left to two shared rule functions, so the other
 * functions go through toYUp and fromYUp.
 */
#include "Source/MI/Palettes/MIScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "Source/MI/Timeline/MITimelineWindow.h"

namespace MIScreenGeometry {

MIScreenList screens() {
  MIScreenList list;
  // Also covers a missing application, since the cast of a null instance gives null.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return list;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) list.push_back({toYUp(primary->geometry()), toYUp(primary->availableGeometry())});
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != primary) list.push_back({toYUp(screen->geometry()), toYUp(screen->availableGeometry())});
  return list;
}

NSRect toYUp(const QRect& r) { return MIScreenRectToYUp(r); }

QRect fromYUp(const NSRect& r) { return MIScreenRectFromYUp(r); }

NSRect windowFrame(const QWidget& window) {
  // Before the window manager framed it, the frame is the client area.
  return toYUp(window.frameGeometry());
}

// Qt places the client area, so the current borders are measured and taken off. With borders of 8
// left, 30 top and 16 x 38 in total, a 400 x 300 frame gives a 384 x 262 client area moved by 8
// and 30. The size never drops below 1.
void setWindowFrame(QWidget& window, const NSRect& frame) {
  const QRect target = fromYUp(frame);
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  const int left = inner.x() - outer.x();
  const int top = inner.y() - outer.y();
  const int extraW = outer.width() - inner.width();
  const int extraH = outer.height() - inner.height();
  window.setGeometry(target.x() + left, target.y() + top, std::max(1, target.width() - extraW),
                     std::max(1, target.height() - extraH));
}

NSRect visibleFrameOfWindowScreen(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // A fixed 1024 x 768 area stands in when there is no screen at all.
  return screen == nullptr ? NSRect{0, 0, 1024, 768} : toYUp(screen->availableGeometry());
}

} // namespace MIScreenGeometry
