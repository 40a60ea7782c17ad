#pragma once
// The transport actions of the application: play and pause, stop, the jumps to the start,
// the end and the locators, one-video-frame steps, the loop switch, following the play
// bar, the Play menu item's title and the play-bar tick that runs twenty times a second.
// Everything acts on the current document's player through MITransportHost, which the
// shell implements (current document, its window controllers, the palettes and menus);
// main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"

class MIPlayerPort;

inline constexpr const char* kZOVMovieStartedPlayingNotification = "Movie Started Playing Notification";
inline constexpr const char* kZOVMovieStoppedPlayingNotification = "Movie Stopped Playing Notification";
inline constexpr const char* kMIPlayMenuTitle = "Play\tSpace";
inline constexpr const char* kMIPauseMenuTitle = "Pause\tSpace";
// The tag of the Play item of the menu bar.
inline constexpr int kMIPlayMenuItemTag = 32;
// The interval of the play-bar tick, in milliseconds.
inline constexpr int kMIPlayBarTickMilliseconds = 50;

// One video frame in sample frames: r / (s / d) in single precision, truncated toward zero,
// r the audio rate, s the movie's time scale and d one frame in its units (48,000 at 2997
// and 100 gives 1601). A timing that gives no finite positive step gives 0.
VostTime MIVideoFrameStep(int32_t audioFrameRate, int32_t timeScale, int32_t frameDuration);
// One step earlier, never before 0; one step later, saturating at the largest time.
VostTime MIStepLeft(VostTime position, VostTime step);
VostTime MIStepRight(VostTime position, VostTime step);

// A document window's controller as the transport sees it.
class MIPlayBarClient {
public:
  virtual ~MIPlayBarClient() = default;
  virtual void updatePlayBar() = 0;
  virtual void updateLocators() = 0;
  // Scrolls the timeline so that the play bar stays in view.
  virtual void moveVisibleRectToPlayBar() = 0;
  virtual bool isWindowMiniaturized() const = 0;
  // Whether the player of this window's document is playing.
  virtual bool isDocumentPlaying() const = 0;
};

class MITransportHost {
public:
  virtual ~MITransportHost() = default;
  // The current document's player; null without a current document.
  virtual MIPlayerPort* currentPlayer() = 0;
  // The window controllers of the current document.
  virtual std::vector<MIPlayBarClient*> windowControllers() = 0;
  // The controller of the main timeline window, or null.
  virtual MIPlayBarClient* mainViewController() = 0;
  // Active and not hidden.
  virtual bool isApplicationActive() const = 0;
  virtual void postNotification(const char* name) = 0;
  virtual void setPlayMenuTitle(const std::string& title) = 0;
  // The time palette's continual update: on (true) or off.
  virtual void setTimePaletteContinualUpdate(bool on) = 0;
  virtual void restartGenerationOfThumbnails() = 0;
  // One change done on the current document.
  virtual void markDocumentEdited() = 0;
  virtual void updateLoopButton(bool looping) = 0;
  virtual void overviewNeedsDisplay() = 0;
};

class MITransportController {
public:
  explicit MITransportController(MITransportHost* host) : fHost(host) {}

  void startPlaying();
  void pausePlaying();
  void stopPlaying();
  void gotoDocStart();
  void gotoDocEnd();
  void goToLeftLocator();
  void goToRightLocator();
  void nudgeLeft();
  void nudgeRight();
  void toggleLoop();
  // The document played to its end: the engine has stopped the player by itself, so the
  // working movie's clock, the thumbnails and every view of the transport (the playback
  // palette through the stopped notification, the Play item, the time palette) are told as
  // if the user had stopped it; then the play position goes back as stopPlaying does.
  void endOfDocumentReached();
  void followPlaybar() { fFollowPlayBar = !fFollowPlayBar; }

  bool isLooping() const;
  bool isPlaying() const;
  bool shouldFollowPlaybar() const { return fFollowPlayBar; }
  void setShouldFollowPlaybar(bool follow) { fFollowPlayBar = follow; }
  void updatePlayMenuItem();
  // The play-bar tick: nothing while the application is in the background or hidden, or
  // without a current document or window; else every window whose document plays and that
  // is not miniaturised moves its play bar (and scrolls when following).
  void playBarTimerTicked();

private:
  // Stops a playing player with its notification and thumbnail restart.
  void StopIfPlaying(MIPlayerPort* player);
  void RefreshAfterJump();
  void Nudge(bool right);

  MITransportHost* fHost;
  bool fFollowPlayBar = true;
};
