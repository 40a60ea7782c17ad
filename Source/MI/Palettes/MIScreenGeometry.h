#pragma once
// Screens and window frames in the y-up coordinates of the palette rules: y counts up from
// the bottom edge of the desktop, the same origin the timeline window's frames use, so a
// frame saved by one window reads the same in another. One conversion for every palette.

#include <QRect>

#include "Source/MI/Model/MIPaletteLayout.h"

class QWidget;

namespace MIScreenGeometry {

// The attached screens, the primary one first; empty without a GUI application.
MIScreenList screens();
// A Qt (y-down) desktop rectangle and back.
NSRect toYUp(const QRect& r);
QRect fromYUp(const NSRect& r);
// A top-level window's frame, title bar and borders included, y-up.
NSRect windowFrame(const QWidget& window);
// Places a top-level window so that its frame (borders included) is `frame`.
void setWindowFrame(QWidget& window, const NSRect& frame);
// The visible frame of the screen the window is on (the primary one when it is on none).
NSRect visibleFrameOfWindowScreen(const QWidget& window);

} // namespace MIScreenGeometry
