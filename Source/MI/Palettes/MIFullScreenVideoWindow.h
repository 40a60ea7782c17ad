#pragma once
// Full-screen video: the borderless black window that covers the chosen screen above every
// other window, the screen-choice dialog with its map of the screens, and the map itself.
// The viewer enters and leaves full screen (MIViewerController::setFullScreen).
//
// The window hides the cursor at once and again after 5 s without mouse motion. On the
// screen with the menu bar, the mouse in the strip along the top lets the other windows
// show over the picture until it moves back down. Any key leaves full screen.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Source/MI/Model/MIFullScreenRules.h"

class MIMovieView;
class QScreen;

class MIFullScreenVideoWindow final : public QWidget {
public:
  MIFullScreenVideoWindow();
  ~MIFullScreenVideoWindow() override;

  // Covers the screen, comes to the front and takes the keyboard; the cursor hides.
  void makeKeyAndOrderFront(QScreen* screen);
  // Goes away; the cursor timer stops.
  void orderOut();

  // The strip along the top that lets the menu bar show (only the menu-bar screen has one).
  void showMenuBarUnderMouse(bool show);
  bool tracksMenuBarStrip() const { return fStripHeight > 0; }
  // Whether the window is above everything else now (false while the mouse is in the strip).
  bool isAtTopLevel() const { return fAtTopLevel; }

  // Any key; the viewer leaves full screen.
  void setKeyHandler(std::function<void()> handler) { fKeyHandler = std::move(handler); }

  // The clock the cursor timer reads (seconds); tests give their own.
  void setClock(std::function<double()> clock) { fClock = std::move(clock); }
  const MICursorHider& cursorHider() const { return fHider; }
  // The timer's firing, as the repeating timer calls it.
  void hideCursor();
  // A mouse motion at a point of the window.
  void mouseMovedTo(QPoint p);

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  double now() const;
  void applyCursor();
  void setAtTopLevel(bool top);

  QTimer fTimer;
  QElapsedTimer fElapsed;
  std::function<double()> fClock;
  MICursorHider fHider;
  std::function<void()> fKeyHandler;
  int fStripHeight = 0;
  bool fAtTopLevel = true;
};

// The map of the screens: grey screens with the selected one outlined in blue; Tab selects
// the next one, a click selects the one under it.
class MIScreensView final : public QWidget {
  // Found by type in the picker's dialog (findChild needs it).
  Q_OBJECT

public:
  // The screens and the main one as the platform lists them now.
  explicit MIScreensView(QWidget* parent = nullptr);
  // A given list (tests): frames in global y-down coordinates.
  MIScreensView(std::vector<NSRect> frames, size_t mainScreen, QWidget* parent = nullptr);

  MIScreenMap& map() { return fMap; }
  // The screen selected (null when the list came from a test or the screen is gone).
  QScreen* getSelectedScreen() const;

protected:
  // Tab selects the next screen here rather than moving the focus on.
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  std::vector<QPointer<QScreen>> fScreens;
  MIScreenMap fMap;
};

// The screen-choice dialog, made on the first choice among several screens and kept.
class MIPickScreenController final {
public:
  static MIPickScreenController& sharedPickScreenController();
  ~MIPickScreenController();

  // With at most one screen, the primary one without a dialog; else the one chosen in the
  // modal dialog, null after Cancel.
  QScreen* pickScreen();

  // The dialog (made on first use) and its buttons.
  QDialog* window();
  MIScreensView* screensView();
  void okClicked();
  void cancelClicked();

private:
  MIPickScreenController() = default;

  QPointer<QDialog> fWindow;
  QPointer<MIScreensView> fScreensView;
  QPointer<QScreen> fScreen;
};
