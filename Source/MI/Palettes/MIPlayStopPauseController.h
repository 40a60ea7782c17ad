#pragma once
// The playback palette: the transport buttons of the current document. It keeps no
// transport state of its own: each button runs the application's transport action, the
// play button follows the started and stopped notifications (whoever caused them: the
// palette, the menu, Space or Return), the loop button follows the current document's
// player when a document becomes current and at every loop toggle, and the camera button
// beeps and stays off (the transport never drives a camera).

#include <QPointer>

#include <functional>

#include "Source/MI/Palettes/MIDivirizPalette.h"

class QAbstractButton;
class QObject;
class MINotificationHub;

// What the buttons ask of the application; an empty entry does nothing.
struct MIPlaybackActions {
  std::function<void()> gotoDocStart;
  std::function<void()> gotoDocEnd;
  std::function<void()> startPlaying;
  std::function<void()> pausePlaying;
  std::function<void()> stopPlaying;
  std::function<void()> toggleLoop;
  // Whether the current document's player loops (false without one).
  std::function<bool()> currentDocumentLoops;
  // The system beep.
  std::function<void()> beep;
};

class MIPlayStopPauseController final : public MIDivirizPalette {
public:
  MIPlayStopPauseController(MIPaletteController& controller, MINotificationHub* hub, MIPlaybackActions actions);
  ~MIPlayStopPauseController() override;

  static MIPlayStopPauseController* sharedPlayStopPauseController();

  std::string visibleDefaultName() const override { return "PlayStopPauseVisible"; }
  bool factoryVisibleDefault() const override { return true; }
  std::string nibName() const override { return "PlayStopPause"; }
  int menuTag() const override { return 69; }
  QString menuName() const override { return QStringLiteral("Playback"); }
  bool ignoresUndoRedoActions() const override { return true; }
  bool ignoreArrowKeys() const override { return true; }
  // Never takes the keyboard: Space and Return keep reaching the document.
  void show(bool) override { MIDivirizPalette::show(false); }
  using MIDivirizPalette::show;

  void movieStartedPlaying();
  void movieStoppedPlaying();
  void currentDocumentChanged();
  void updateLoopButton(bool looping);
  // `sender` is the button pressed (the palette's own camera button or another).
  void cameraButtonPressed(QAbstractButton* sender);

  // The button of an outlet name ("playButton", "loopButton", ...); loads the window.
  QAbstractButton* button(const char* outlet);
  bool isControllingCamera() const { return fControllingCamera; }

protected:
  QWidget* buildWindow() override;

private:
  MIPlaybackActions fActions;
  QPointer<QObject> fConnections;
  bool fControllingCamera = false;
  // The states the buttons show, kept while the window is not loaded.
  bool fPlaying = false;
  bool fLooping = false;
};
