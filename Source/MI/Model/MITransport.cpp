/*
 * Carries out transport commands on the current document's player, then brings the menu, palettes
 * and windows into line. The actions ask the host for the player each time instead of keeping it,
 * and do nothing to a player that is null. Playing, pausing and stopping share StopIfPlaying,
 * while the jumps seek first and then finish in RefreshAfterJump. Between commands,
 * playBarTimerTicked moves the play bars; the follow flag decides whether it and the jumps also
 * scroll.
 */
#include "Source/MI/Model/MITransport.h"

#include <cmath>
#include <limits>

#include "Source/MI/Model/MIPlayerPort.h"

VostTime MIVideoFrameStep(int32_t audioFrameRate, int32_t timeScale, int32_t frameDuration) {
  if (audioFrameRate <= 0 || timeScale <= 0 || frameDuration <= 0)
    return 0;
  // The casts keep the fraction of the frame rate: as integers 2997 / 100 would be 29 and the step
  // 1655 instead of 1601.
  const float step = static_cast<float>(audioFrameRate) /
                     (static_cast<float>(timeScale) / static_cast<float>(frameDuration));
  // Converting a value outside the 64-bit range is undefined; such a timing steps nowhere.
  if (!std::isfinite(step) || step < 1.0f || step >= 9.2e18f)
    return 0;
  return static_cast<VostTime>(step);
}

VostTime MIStepLeft(VostTime position, VostTime step) {
  return position - step < 0 ? 0 : position - step;
}

VostTime MIStepRight(VostTime position, VostTime step) {
  VostTime sum = 0;
  // Plain signed addition would be undefined on overflow. Saturating upward is right because
  // MIVideoFrameStep never returns a negative step.
  return __builtin_add_overflow(position, step, &sum) ? std::numeric_limits<VostTime>::max() : sum;
}

bool MITransportController::isLooping() const {
  const MIPlayerPort* player = fHost->currentPlayer();
  return player != nullptr && player->isLooping();
}

bool MITransportController::isPlaying() const {
  const MIPlayerPort* player = fHost->currentPlayer();
  return player != nullptr && player->isPlaying();
}

void MITransportController::StopIfPlaying(MIPlayerPort* player) {
  if (!player->isPlaying())
    return;
  fHost->postNotification(kZOVMovieStoppedPlayingNotification);
  player->stop();
  fHost->restartGenerationOfThumbnails();
}

void MITransportController::startPlaying() {
  if (MIPlayerPort* player = fHost->currentPlayer()) {
    // Works as a toggle: called while the player runs, it stops it and leaves the position alone.
    if (!player->isPlaying()) {
      fHost->postNotification(kZOVMovieStartedPlayingNotification);
      player->play();
    } else {
      StopIfPlaying(player);
    }
    // The title is chosen from the player's state at this moment, so this has to follow play() or
    // the stop.
    updatePlayMenuItem();
  }
  fHost->setTimePaletteContinualUpdate(true);
}

void MITransportController::pausePlaying() {
  if (MIPlayerPort* player = fHost->currentPlayer()) {
    StopIfPlaying(player);
    updatePlayMenuItem();
    fHost->setTimePaletteContinualUpdate(false);
  }
}

void MITransportController::stopPlaying() {
  if (MIPlayerPort* player = fHost->currentPlayer()) {
    StopIfPlaying(player);
    updatePlayMenuItem();
    // Looping decides where the position returns to: the left locator, or else the document start.
    // Either jump also refreshes the views.
    if (player->isLooping())
      goToLeftLocator();
    else
      gotoDocStart();
  }
  fHost->setTimePaletteContinualUpdate(false);
}

void MITransportController::endOfDocumentReached() {
  MIPlayerPort* player = fHost->currentPlayer();
  // For a player that has already stopped, StopIfPlaying would return early and skip the
  // notification and thumbnails, so those steps are done here. A player still running is left to
  // stopPlaying, which keeps it to one notification either way.
  if (player != nullptr && !player->isPlaying()) {
    fHost->postNotification(kZOVMovieStoppedPlayingNotification);
    player->stop();
    fHost->restartGenerationOfThumbnails();
  }
  stopPlaying();
}

void MITransportController::RefreshAfterJump() {
  if (MIPlayBarClient* main = fHost->mainViewController()) {
    main->updatePlayBar();
    main->updateLocators();
  }
  for (MIPlayBarClient* controller : fHost->windowControllers()) {
    controller->updatePlayBar();
    fHost->overviewNeedsDisplay();
    if (fFollowPlayBar)
      controller->moveVisibleRectToPlayBar();
  }
}

void MITransportController::gotoDocStart() {
  MIPlayerPort* player = fHost->currentPlayer();
  if (player == nullptr)
    return;
  player->seekToStart();
  // The position is read back after the seek, so the preroll starts from where the player says it
  // is.
  player->preroll(player->playPos());
  RefreshAfterJump();
}

void MITransportController::gotoDocEnd() {
  MIPlayerPort* player = fHost->currentPlayer();
  if (player == nullptr)
    return;
  player->seekToEnd();
  RefreshAfterJump();
}

void MITransportController::goToLeftLocator() {
  MIPlayerPort* player = fHost->currentPlayer();
  if (player == nullptr)
    return;
  // Read once, so the seek and the preroll use the same time.
  const VostTime left = player->leftLocator();
  player->seek(left);
  player->preroll(left);
  RefreshAfterJump();
}

void MITransportController::goToRightLocator() {
  MIPlayerPort* player = fHost->currentPlayer();
  if (player == nullptr)
    return;
  const VostTime right = player->rightLocator();
  player->seek(right);
  player->preroll(right);
  RefreshAfterJump();
}

void MITransportController::Nudge(bool right) {
  MIPlayerPort* player = fHost->currentPlayer();
  if (player == nullptr)
    return;
  // A timing without a usable step gives 0, and the nudge then seeks to the current position. With
  // a step of 1601, a left nudge from 1000 lands at 0.
  const VostTime step =
      MIVideoFrameStep(player->audioFrameRate(), player->movieTimeScale(), player->movieFrameDuration());
  const VostTime position = player->playPos();
  const VostTime target = right ? MIStepRight(position, step) : MIStepLeft(position, step);
  player->seek(target);
  player->preroll(target);
  if (MIPlayBarClient* main = fHost->mainViewController()) {
    main->updatePlayBar();
    main->updateLocators();
  }
}

void MITransportController::nudgeLeft() { Nudge(false); }
void MITransportController::nudgeRight() { Nudge(true); }

void MITransportController::toggleLoop() {
  MIPlayerPort* player = fHost->currentPlayer();
  if (player == nullptr)
    return;
  player->toggleLoop();
  fHost->markDocumentEdited();
  // The state is read back after the toggle, so the button shows what the player now reports.
  fHost->updateLoopButton(player->isLooping());
}

void MITransportController::updatePlayMenuItem() {
  fHost->setPlayMenuTitle(isPlaying() ? kMIPauseMenuTitle : kMIPlayMenuTitle);
}

void MITransportController::playBarTimerTicked() {
  if (!fHost->isApplicationActive() || fHost->currentPlayer() == nullptr)
    return;
  for (MIPlayBarClient* controller : fHost->windowControllers()) {
    // Skips just this window; the remaining ones still get their update.
    if (!controller->isDocumentPlaying() || controller->isWindowMiniaturized())
      continue;
    controller->updatePlayBar();
    fHost->overviewNeedsDisplay();
    if (fFollowPlayBar)
      controller->moveVisibleRectToPlayBar();
  }
}
