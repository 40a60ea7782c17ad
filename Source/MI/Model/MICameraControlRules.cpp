/*
 * Decides how a capture panel reacts to a tape camera: what a polled transport state changes, what
 * a tape button should send, and which controls are usable. These decisions are returned as
 * outcome values for the caller to apply, and the caller also carries the mode, last state and
 * failure count from one poll to the next. Only the routine that starts the tape talks to the
 * transport itself, and it waits while doing so.
 */
#include "Source/MI/Model/MICameraControlRules.h"

#include "Platform/Capture/AvcTransport.h"

bool MICameraIsPlayState(int64_t state)
{
  return state == kAvcPlay || state == kAvcFastestReverse || state == kAvcFastestForward;
}

MITapeButtons MITapeButtonHighlights(int64_t state)
{
  MITapeButtons on;
  switch (state) {
  case kAvcPause:
    on.pause = true;
    break;
  case kAvcFastestReverse:
    on.rewind = on.play = true;
    break;
  case kAvcFastestForward:
    on.fastForward = on.play = true;
    break;
  case kAvcPlay:
    on.play = true;
    break;
  case kAvcRewind:
    on.rewind = true;
    break;
  case kAvcStop:
    on.stop = true;
    break;
  case kAvcFastForward:
    on.fastForward = true;
    break;
  default:
    break;
  }
  return on;
}

// Compares a reading with the previous one and reports only what changed. Missed answers below the
// limit keep the old state and mode, so a brief silence does not end a recording; an answer sets
// the count back to 0. With no earlier state to lose, a miss takes the idle path at once, without
// reporting the camera as gone.
MICameraPollOutcome MICameraPoll(int mode, int64_t previous, int64_t reading, int failures)
{
  MICameraPollOutcome out;
  out.mode = mode;
  out.state = previous;
  if (reading == kAvcNoAnswer) {
    out.failures = failures + 1;
    if (previous != kAvcNoAnswer && out.failures < kMICameraPollFailureLimit)
      return out;
    // Gone (or never heard): a recording ends cleanly with its take, and the panel goes idle.
    out.state = kAvcNoAnswer;
    if (previous != kAvcNoAnswer) {
      out.cameraGone = true;
      out.highlightsChanged = true;
      out.highlights = MITapeButtons();
    }
    if (mode == kMICaptureModeRecording)
      out.stopRecording = true;
    if (mode != kMICaptureModeTakePlayback)
      out.mode = kMICaptureModeIdle;
    return out;
  }
  out.failures = 0;
  out.state = reading;
  if (reading == previous)
    return out;
  out.highlightsChanged = true;
  out.highlights = MITapeButtonHighlights(reading);

  if (reading == kAvcStateRecordPause)
    out.tapeButtonsEnabled = MIChange::kOff;
  else if (previous == kAvcStateRecordPause)
    out.tapeButtonsEnabled = MIChange::kOn;

  // Checked before the other mode rules, and returns, so that they cannot override the preview
  // mode set here.
  if (mode == kMICaptureModeRecording && reading != kAvcPlay) {
    // Stopping the recording keeps its take and returns to the preview.
    out.stopRecording = true;
    out.mode = kMICaptureModePreview;
    // Blue screen goes off only when the tape enters a fast play state from a non-play state;
    // kAvcPlay itself cannot reach this branch.
    if (MICameraIsPlayState(previous))
      out.blueScreen = MIChange::kOn;
    else if (MICameraIsPlayState(reading))
      out.blueScreen = MIChange::kOff;
    else
      out.blueScreen = MIChange::kOn;
    return out;
  }
  if (reading == kAvcStateRecordPause) {
    out.mode = kMICaptureModePreview;
    return out;
  }
  if (out.mode == kMICaptureModePreview && reading == kAvcStop && previous == kAvcPlay) {
    out.mode = kMICaptureModeIdle;
    out.blueScreen = MIChange::kOn;
  } else if (out.mode != kMICaptureModeRecording && !MICameraIsPlayState(previous) && MICameraIsPlayState(reading)) {
    out.mode = kMICaptureModePreview;
  }
  return out;
}

// While recording, a button only beeps, so the tape is not disturbed. Playing means exactly
// kAvcPlay: Play pressed during fastest reverse sends kAvcPlay, not a pause. Rewind and fast
// forward choose a command but leave the mode unset.
MITapeActionOutcome MITapeActionFor(MITapeAction action, int mode, int64_t cameraState)
{
  MITapeActionOutcome out;
  if (mode == kMICaptureModeRecording) {
    out.beep = true;
    return out;
  }
  const bool playing = cameraState == kAvcPlay;
  switch (action) {
  case MITapeAction::kPlay:
  case MITapeAction::kPause:
    if (playing) {
      out.command = kAvcPause;
    } else {
      out.mode = kMICaptureModePreview;
      out.command = kAvcPlay;
    }
    break;
  case MITapeAction::kStop:
    out.mode = kMICaptureModeIdle;
    out.command = kAvcStop;
    break;
  case MITapeAction::kRewind:
    out.command = playing ? kAvcFastestReverse : kAvcRewind;
    break;
  case MITapeAction::kFastForward:
    out.command = playing ? kAvcFastestForward : kAvcFastForward;
    break;
  }
  return out;
}

MICameraControlsEnabled MICameraControlsFor(bool connected, int64_t cameraState)
{
  MICameraControlsEnabled out;
  if (!connected)
    return out;
  out.settings = true;
  out.tapeButtons = cameraState != kAvcStateRecordPause;
  out.record = true;
  return out;
}

// Gets the tape moving before a recording and returns true once it may begin. A camera in
// record-pause needs no tape motion. From pause the fixed waits add up to 1000 ms, from other
// non-playing states to 2000 ms, besides the wait for the time code. False means that Play got no
// answer or the time code did not move.
bool MICameraStartTapeForRecording(AvcTransport& transport, int64_t cameraState)
{
  using std::chrono::milliseconds;
  AvcClock& clock = transport.Bus()->Clock();
  if (cameraState == kAvcStateRecordPause)
    return true;
  if (cameraState == kAvcPlay) {
    clock.SleepFor(milliseconds(200));
    return true;
  }
  if (transport.Play() == kAvcNoAnswer)
    return false;
  if (cameraState != kAvcPause)
    clock.SleepFor(milliseconds(1000));
  if (!transport.WaitForTimeCodeToMove(kMICameraTimeCodeWait))
    return false;
  clock.SleepFor(milliseconds(800));
  clock.SleepFor(milliseconds(200));
  return true;
}
