/*
 * Builds a row of checkable tool buttons from a table and connects them to the application's
 * callbacks. Clicks go out through fActions; the playing and looping states come back through the
 * hub's signals or updateLoopButton and are kept in fPlaying and fLooping. Those two fields, not
 * the clicks, decide what the play and loop buttons show, so a window built late starts out right.
 * The handlers that follow notifications touch buttons only once the window is loaded.
 */
#include "Source/MI/Palettes/MIPlayStopPauseController.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

#include "Source/MI/Shell/MINotificationHub.h"
#include "Source/MI/Timeline/MIImageController.h"

namespace {

MIPlayStopPauseController* gSharedPlayStopPause = nullptr;

struct ButtonSpec {
  const char* outlet;
  const char* image;  // the art's name between "playbar_button_" and "_off"/"_on"
  const char* tip;
};

// The table's order is the order in the row. Each outlet becomes the button's object name, by
// which buildWindow and button() find it, so a renamed outlet must change in every lookup.
constexpr ButtonSpec kButtons[] = {
    {"backButton", "back", "Go to start"},   {"playButton", "play", "Play"},
    {"pauseButton", "pause", "Pause"},       {"stopButton", "stop", "Stop"},
    {"forwardButton", "forward", "Go to end"}, {"loopButton", "loop", "Loop"},
    {"cameraButton", "camera", "Camera"},    {"markButton", "mark", "Mark"},
    {"microButton", "micro", "Record audio"}, {"midiButton", "midi", "MIDI"},
    {"recordButton", "record", "Record"},    {"textButton", "text", "Text"},
};

void Run(const std::function<void()>& action) {
  if (action) action();
}

} // namespace

MIPlayStopPauseController::MIPlayStopPauseController(MIPaletteController& controller, MINotificationHub* hub,
                                                     MIPlaybackActions actions)
    : MIDivirizPalette(controller), fActions(std::move(actions)), fConnections(new QObject(this)) {
  gSharedPlayStopPause = this;
  if (hub != nullptr) {
    connect(hub, &MINotificationHub::movieStartedPlaying, fConnections, [this] { movieStartedPlaying(); });
    connect(hub, &MINotificationHub::movieStoppedPlaying, fConnections, [this] { movieStoppedPlaying(); });
    connect(hub, &MINotificationHub::currentDocumentChanged, fConnections, [this] { currentDocumentChanged(); });
  }
}

MIPlayStopPauseController::~MIPlayStopPauseController() {
  if (gSharedPlayStopPause == this) gSharedPlayStopPause = nullptr;
}

MIPlayStopPauseController* MIPlayStopPauseController::sharedPlayStopPauseController() { return gSharedPlayStopPause; }

QWidget* MIPlayStopPauseController::buildWindow() {
  auto* window = new QWidget;
  window->setWindowTitle(QStringLiteral("Playback"));
  auto* row = new QHBoxLayout(window);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(2);
  for (const ButtonSpec& spec : kButtons) {
    auto* button = new QToolButton(window);
    button->setObjectName(QString::fromLatin1(spec.outlet));
    button->setToolTip(QString::fromLatin1(spec.tip));
    button->setCheckable(true);
    button->setAutoRaise(true);
    const std::string base = std::string("playbar_button_") + spec.image;
    QIcon icon;
    // The icon's Off and On states follow the button's checked state, so setChecked alone changes
    // the art.
    icon.addPixmap(QPixmap::fromImage(MIImageController::imageNamed(base + "_off")), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(MIImageController::imageNamed(base + "_on")), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    row->addWidget(button);
  }
  auto find = [window](const char* outlet) { return window->findChild<QToolButton*>(QString::fromLatin1(outlet)); };
  // Momentary buttons: the click runs the action and the button shows off again.
  auto momentary = [find](const char* outlet, std::function<void()> action) {
    QToolButton* b = find(outlet);
    connect(b, &QToolButton::clicked, b, [b, action = std::move(action)] {
      // A checkable button has already toggled itself when clicked arrives, so it is set back
      // before the action runs.
      b->setChecked(false);
      Run(action);
    });
  };
  momentary("backButton", [this] { Run(fActions.gotoDocStart); });
  momentary("forwardButton", [this] { Run(fActions.gotoDocEnd); });
  momentary("pauseButton", [this] {
    if (!fControllingCamera) Run(fActions.pausePlaying);
  });
  momentary("stopButton", [this] { Run(fActions.stopPlaying); });
  // These get an empty action: a click only turns the button off again.
  for (const char* nothing : {"markButton", "microButton", "midiButton", "recordButton", "textButton"})
    momentary(nothing, {});
  // Play and loop show the document's state, not the click: the notification and the
  // loop toggle set them.
  QToolButton* play = find("playButton");
  connect(play, &QToolButton::clicked, play, [this, play] {
    // Undoes the click's own toggle before starting. With fPlaying false, the click turns the
    // button on, this line turns it off, and movieStartedPlaying turns it on once playing has
    // begun. Restoring after the action could overwrite a notification sent during it.
    play->setChecked(fPlaying);
    if (!fControllingCamera) Run(fActions.startPlaying);
  });
  QToolButton* loop = find("loopButton");
  connect(loop, &QToolButton::clicked, loop, [this, loop] {
    loop->setChecked(fLooping);
    Run(fActions.toggleLoop);
  });
  QToolButton* camera = find("cameraButton");
  connect(camera, &QToolButton::clicked, camera, [this, camera] { cameraButtonPressed(camera); });
  // Notifications that came before the window was built changed only the fields, so the new
  // buttons take their state from there.
  play->setChecked(fPlaying);
  loop->setChecked(fLooping);
  window->setFixedSize(window->sizeHint());
  return window;
}

QAbstractButton* MIPlayStopPauseController::button(const char* outlet) {
  return window()->findChild<QAbstractButton*>(QString::fromLatin1(outlet));
}

void MIPlayStopPauseController::movieStartedPlaying() {
  fPlaying = true;
  if (isWindowLoaded()) button("playButton")->setChecked(true);
}

void MIPlayStopPauseController::movieStoppedPlaying() {
  fPlaying = false;
  if (isWindowLoaded()) button("playButton")->setChecked(false);
}

void MIPlayStopPauseController::currentDocumentChanged() {
  // Without a currentDocumentLoops callback the loop button shows off.
  updateLoopButton(fActions.currentDocumentLoops && fActions.currentDocumentLoops());
}

void MIPlayStopPauseController::updateLoopButton(bool looping) {
  fLooping = looping;
  if (isWindowLoaded()) button("loopButton")->setChecked(looping);
}

// A checked sender sets fControllingCamera only while the beep runs; afterwards the flag and the
// sender are both off again. A null or unchecked sender clears the flag without a beep. Looking up
// the palette's own button loads the window, and that button is set to match when another one was
// the sender.
void MIPlayStopPauseController::cameraButtonPressed(QAbstractButton* sender) {
  fControllingCamera = sender != nullptr && sender->isChecked();
  if (fControllingCamera) {
    Run(fActions.beep);
    fControllingCamera = false;
    sender->setChecked(false);
  }
  QAbstractButton* own = button("cameraButton");
  if (sender != own) own->setChecked(fControllingCamera);
}
