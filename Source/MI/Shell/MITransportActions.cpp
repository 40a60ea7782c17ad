/*
 * Links the transport to Qt widgets: a repeating timer drives the transport, and the transport's
 * questions and requests come back here as host calls. They are answered from the current
 * controller, which is held weakly and so reads as null once destroyed, or are passed to optional
 * hooks that are skipped while empty. The play action and its title may arrive in either order,
 * because the last title is kept and applied to a new action.
 */
#include "Source/MI/Shell/MITransportActions.h"

#include <QAction>
#include <QGuiApplication>
#include <QTimer>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Timeline/MIMainViewController.h"

MITransportActions::MITransportActions(QObject* parent) : QObject(parent), fTimer(new QTimer(this)) {
  fTimer->setTimerType(Qt::PreciseTimer);
  fTimer->setInterval(kMIPlayBarTickMilliseconds);
  QObject::connect(fTimer, &QTimer::timeout, this, [this] { fTransport.playBarTimerTicked(); });
  // Ticks are delivered by the event loop, so none arrives before construction is finished.
  fTimer->start();
}

MITransportActions::~MITransportActions() = default;

void MITransportActions::setCurrentController(MIMainViewController* controller) { fCurrent = controller; }

void MITransportActions::setPlayAction(QAction* action) {
  // Cutting the old action's connection first keeps a replaced item from starting playback, and
  // keeps an action set twice from calling startPlaying twice per click.
  if (!fPlayAction.isNull())
    QObject::disconnect(fPlayAction.data(), &QAction::triggered, this, nullptr);
  fPlayAction = action;
  if (action == nullptr)
    return;
  action->setText(QString::fromStdString(fTitle));
  QObject::connect(action, &QAction::triggered, this, [this] { fTransport.startPlaying(); });
}

MIPlayerPort* MITransportActions::currentPlayer() {
  MIMainViewController* controller = fCurrent.data();
  // A controller alone is not enough: without a model and an open document the transport is told
  // there is no player.
  if (controller == nullptr || controller->documentModel() == nullptr ||
      controller->documentModel()->vostDocument() == nullptr)
    return nullptr;
  return &controller->player();
}

std::vector<MIPlayBarClient*> MITransportActions::windowControllers() {
  // A controller without a window is left out, so the list holds one entry or none.
  if (fCurrent.isNull() || fCurrent->window() == nullptr)
    return {};
  return {fCurrent.data()};
}

MIPlayBarClient* MITransportActions::mainViewController() { return fCurrent.data(); }

bool MITransportActions::isApplicationActive() const {
  if (isActive)
    return isActive();
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void MITransportActions::postNotification(const char* name) {
  if (onNotification)
    onNotification(name);
}

void MITransportActions::setPlayMenuTitle(const std::string& title) {
  fTitle = title;
  if (!fPlayAction.isNull())
    fPlayAction->setText(QString::fromStdString(title));
}

void MITransportActions::setTimePaletteContinualUpdate(bool on) {
  if (onTimePaletteContinualUpdate)
    onTimePaletteContinualUpdate(on);
}

void MITransportActions::restartGenerationOfThumbnails() {
  if (onRestartThumbnails)
    onRestartThumbnails();
}

void MITransportActions::markDocumentEdited() {
  if (!fCurrent.isNull() && fCurrent->document() != nullptr)
    fCurrent->document()->updateDocumentChangeCount();
}

void MITransportActions::updateLoopButton(bool looping) {
  if (onLoopButton)
    onLoopButton(looping);
}

void MITransportActions::overviewNeedsDisplay() {
  if (onOverviewNeedsDisplay)
    onOverviewNeedsDisplay();
}
