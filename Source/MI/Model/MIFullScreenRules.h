#pragma once
// Full-screen video rules: where the picture goes on the chosen screen, the map of the
// screens the user picks from, and when the cursor hides. Rectangles here are y-down, in
// the coordinates the screens report (global for screens, the window's own for the picture).

#include <cstddef>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"

// The movie's box fitted into a screen of the given size, proportions kept and rounded to
// whole pixels, centred in the window that covers the screen. A 720 x 540 box on a
// 1280 x 1024 screen gives 1280 x 960 at (0, 32). An empty box or screen gives an empty rect.
NSRect MIFullScreenPictureRect(float movieWidth, float movieHeight, float screenWidth, float screenHeight);

// The map of the screens in the screen-choice dialog. The screens and the main one are
// those of the moment it was made; the selection is always a valid index.
class MIScreenMap {
public:
  // frames: the screens in the platform's order; main: the index of the main screen (an
  // index past the end selects the first).
  MIScreenMap(std::vector<NSRect> frames, size_t main);

  size_t count() const { return fFrames.size(); }
  size_t selected() const { return fSelected; }
  size_t mainScreen() const { return fMain; }
  // The union of all the frames.
  const NSRect& desktop() const { return fDesktop; }

  // Fits the desktop into the drawing area (proportions kept) and returns it; the mapped
  // frames below follow the last call.
  NSRect layOut(const NSRect& area);
  NSRect mappedFrame(size_t index) const;
  // The main screen's fill leaves a strip of 8 points at its top for the menu bar.
  NSRect fillRect(size_t index) const;

  // Tab: the next screen, the first after the last.
  void selectNext();
  // A click at p (drawing-area coordinates): the first screen whose mapped frame holds it,
  // edges included; a click outside every screen keeps the selection. True when it hit one.
  bool clickAt(NSPoint p);

private:
  std::vector<NSRect> fFrames;
  NSRect fDesktop;
  NSRect fLocalDesktop;
  size_t fMain = 0;
  size_t fSelected = 0;
};

inline constexpr double kMICursorHideDelay = 5.0;

// The full-screen cursor: hidden at once when the window shows, shown by every mouse motion
// and hidden again by a repeating 5 s timer whose next firing each motion postpones by 5 s.
// Times are seconds on any monotonic clock (tests pass their own).
class MICursorHider {
public:
  // The window shows at `now`: the cursor hides, the timer starts.
  void start(double now);
  // The window goes away: the timer stops and the cursor shows.
  void stop();
  // The mouse moved: the cursor shows until the next firing, 5 s from now.
  void mouseMoved(double now);
  // Fires the timer as often as it has come due by `now` (hiding the cursor).
  void advanceTo(double now);

  bool running() const { return fRunning; }
  bool cursorHidden() const { return fHidden; }
  // When the timer fires next.
  double nextFire() const { return fNextFire; }

private:
  bool fRunning = false;
  bool fHidden = false;
  double fNextFire = 0.0;
};
