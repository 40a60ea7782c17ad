#pragma once
// The document window: lays out the timeline and forwards what happens to the window (moves,
// resizes, modifier keys) to its controller. It keeps no state of the document; the
// controller tells it where the play bar and the locators are.

#include <QMainWindow>

#include <functional>

#include "Source/MI/Timeline/MIMainViewController.h"

class MIMainScrollView;
class MIRuler;
class MITopLevelContainerRep;

class MITimelineWindow : public QMainWindow, public MIMainWindowPort {
public:
  explicit MITimelineWindow(MIMainViewController* controller, QWidget* parent = nullptr);
  ~MITimelineWindow() override;

  MIMainViewController* controller() const { return fController; }
  MIMainScrollView* mainScrollView() const { return fScrollView; }
  MITopLevelContainerRep* topLevelContainerView() const;
  MIRuler* ruler() const;
  VostTime playBarPosition() const;
  VostTime leftLocatorPosition() const;
  VostTime rightLocatorPosition() const;
  long cursorZoneResets() const;

  // Closing: unless the window is being closed by its owner (setClosing), a close the user
  // asks for goes to `closeRequested`, which answers whether it took the decision over (the
  // window then stays until its owner closes it).
  std::function<bool()> closeRequested;
  void setClosing(bool closing) { fClosing = closing; }
  // The window became the active one.
  std::function<void()> activated;

  // ---- MIMainWindowPort
  NSRect windowFrame() const override;
  void setWindowFrame(const NSRect& frame) override;
  NSRect screenVisibleFrame() const override;
  std::vector<NSRect> allScreenVisibleFrames() const override;
  bool isMiniaturized() const override;
  void setPlayBarPosition(VostTime t) override;
  void setLocatorPositions(VostTime left, VostTime right) override;
  void moveVisibleRectToPlayBar() override;
  NSRect visibleRect() const override;
  void scrollToPoint(NSPoint p) override;
  void rulerNeedsDisplay() override;
  void timelineNeedsDisplay() override;
  void resetCursorZones() override;
  MITimelinePort* timeline() const override;
  void zoomIndexesChanged() override;
  void setTopLevelContainer(MIObject* tlc) override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  MIMainViewController* fController;
  MIMainScrollView* fScrollView;
  bool fClosing = false;
};

// Screen rectangles between the window system (y down, from the top of the desktop) and the
// y-up coordinates the window rules use (from the bottom of the primary screen's desktop).
NSRect MIScreenRectToYUp(const QRect& r);
QRect MIScreenRectFromYUp(const NSRect& r);
