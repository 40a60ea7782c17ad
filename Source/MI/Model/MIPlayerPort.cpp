/*
 * Forwards transport, locator and movie calls to the engine's document and its first audio player.
 * The player is looked up afresh on every call rather than kept, so a document without one gives
 * neutral answers and ignores player commands. Play and stop also switch whether the movie's time
 * follows, while seeking and locking go straight to the document.
 */
#include "Source/MI/Model/MIPlayerPort.h"

#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

MEWSObjAudioPlayer* MIEnginePlayer::player() const {
  MEDocPlayer* docPlayer = fDoc == nullptr ? nullptr : fDoc->GetDocPlayer();
  // The count is tested first so that index 0 is asked for only when it exists; further players
  // are never used here.
  return docPlayer == nullptr || docPlayer->GetNbPlayers() == 0 ? nullptr : docPlayer->GetPlayer(0);
}

bool MIEnginePlayer::isPlaying() const {
  const MEWSObjAudioPlayer* p = player();
  return p != nullptr && p->IsPlaying();
}

bool MIEnginePlayer::isLooping() const {
  const MEWSObjAudioPlayer* p = player();
  return p != nullptr && p->IsLooping();
}

// Without a player the answer is 0, the same as a real position at the start, so a caller cannot
// tell the two apart.
VostTime MIEnginePlayer::playPos() const {
  const MEWSObjAudioPlayer* p = player();
  return p == nullptr ? 0 : p->GetPlayPos();
}

VostTime MIEnginePlayer::leftLocator() const {
  const MEWSObjAudioPlayer* p = player();
  return p == nullptr ? 0 : p->GetLLocator();
}

VostTime MIEnginePlayer::rightLocator() const {
  const MEWSObjAudioPlayer* p = player();
  return p == nullptr ? 0 : p->GetRLocator();
}

// The lock calls go directly to the document, so one must be set; the caller pairs each lock with
// its own unlock.
void MIEnginePlayer::lockRead() { fDoc->LockRead(); }
void MIEnginePlayer::unlockRead() { fDoc->UnlockRead(); }
void MIEnginePlayer::lockWrite() { fDoc->LockWrite(); }
void MIEnginePlayer::unlockWrite() { fDoc->UnlockWrite(); }

void MIEnginePlayer::setLeftLocator(VostTime t) {
  if (MEWSObjAudioPlayer* p = player())
    p->SetLLocator(t);
}

void MIEnginePlayer::setRightLocator(VostTime t) {
  if (MEWSObjAudioPlayer* p = player())
    p->SetRLocator(t);
}

// The movie's clock starts only while the audio plays, so the player goes first.
void MIEnginePlayer::play() {
  if (MEWSObjAudioPlayer* p = player()) {
    p->Play();
    fDoc->SetDoesUpdateMovieVostTime(true);
  }
}

void MIEnginePlayer::stop() {
  if (MEWSObjAudioPlayer* p = player()) {
    // The reverse order of play: the movie stops following before the audio halts. Without a
    // player the following flag is left as it was.
    fDoc->SetDoesUpdateMovieVostTime(false);
    p->Stop();
  }
}

void MIEnginePlayer::toggleLoop() {
  if (MEWSObjAudioPlayer* p = player())
    p->ToggleLoop();
}

void MIEnginePlayer::seek(VostTime t) { fDoc->Seek(t); }
void MIEnginePlayer::seekToStart() { fDoc->SeekToStart(); }
void MIEnginePlayer::seekToEnd() { fDoc->SeekToEnd(); }
void MIEnginePlayer::preroll(VostTime t) { fDoc->Preroll(t); }

int32_t MIEnginePlayer::audioFrameRate() const { return static_cast<int32_t>(fDoc->GetAudioFrameRate()); }

int32_t MIEnginePlayer::movieTimeScale() const {
  const TVostMasterMovie* movie = fDoc->GetMasterMovie();
  // The stand-by values without a movie belong together: a frame duration of 20 at a scale of 600
  // is 1/30 of a second per frame.
  return movie == nullptr ? 600 : movie->GetTimeScale();
}

int32_t MIEnginePlayer::movieFrameDuration() const {
  const TVostMasterMovie* movie = fDoc->GetMasterMovie();
  return movie == nullptr ? 20 : movie->GetFrameDuration();
}

void MIEnginePlayer::setPositionAdvance(bool on) {
  if (MEWSObjAudioPlayer* p = player())
    p->SetPosInDocIncrementation(on);
}

bool MIEnginePlayer::positionAdvance() const {
  const MEWSObjAudioPlayer* p = player();
  // Answers true without a player, unlike isPlaying and isLooping, which answer false.
  return p == nullptr || p->GetPosInDocIncrementation();
}

void MIEnginePlayer::setMovieFollowsPlayPosition(bool follow) {
  // Needs only the document, so it works with no player, where play and stop would do nothing.
  if (fDoc != nullptr)
    fDoc->SetDoesUpdateMovieVostTime(follow);
}

void MIEnginePlayer::setMovieTime(VostTime t) {
  TVostMasterMovie* working = fDoc != nullptr ? fDoc->GetMasterMovie() : nullptr;
  QTMovie* movie = working != nullptr ? working->GetMovie() : nullptr;
  if (movie == nullptr)
    return;
  // Passes the time to the movie alone and gives the audio player no new position; the context
  // tells the helper whether playback is running and the document's poster setting.
  VostSetMovieVostTime(*movie, *working, t, VostSeekContext{isPlaying(), fDoc->GetPosterOnSeek()});
}
