/*
 * Plays one document through its track players and keeps the set of them, up to kMEMaxDocPlayers.
 * For each output block the players mix into the buffer in turn, the optional mixer analyses the
 * result, and the end of the document is then handled. TryPutDataIntoRAO does this under the
 * document's read lock, while PutDataIntoRAO takes no lock itself. Slot 0 always matters: its
 * position decides when the document ends.
 */
#include "Source/Vost/_ME/MEDocPlayer.h"

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEMixingInfoVAOMixer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

MEDocPlayer::MEDocPlayer(TVostDoc* doc) : fDoc(doc) {
  fPlayers[0] = new MEWSObjAudioPlayer(doc->GetTLC(), 0);
  fNbPlayers = 1;
}

// Reads the document, the count and then the players, the order in which WriteToArchive writes
// them.
MEDocPlayer::MEDocPlayer(VostArchiveHandler* handler) : VostArchivable(handler) {
  fDoc = dynamic_cast<TVostDoc*>(handler->ReadCPPObject());
  if (fDoc == nullptr) handler->FailRead("the document player has no document");
  const long count = handler->ReadSInt32();
  // At least one player is required because HandleEndOfDocument uses slot 0 unchecked; the upper
  // bound keeps the loop within fPlayers.
  if (count < 1 || count > kMEMaxDocPlayers) handler->FailRead("the document player's count is out of range");
  for (long i = 0; i < count; ++i) {
    VostArchivable* object = handler->ReadCPPObject();
    auto* player = dynamic_cast<MEWSObjAudioPlayer*>(object);
    if (player == nullptr) handler->FailRead("the document player holds something else than a player");
    fPlayers[static_cast<size_t>(i)] = player;
    // Raised only after the slot is filled, so the count never covers an empty one.
    fNbPlayers = i + 1;
  }
}

MEDocPlayer::~MEDocPlayer() {
  for (long i = 0; i < fNbPlayers; ++i) delete fPlayers[static_cast<size_t>(i)];
}

void MEDocPlayer::ForgetArchivedObjects() {
  // The players read are archived objects: the failed read deletes them.
  fPlayers.fill(nullptr);
  // With a count of 0 the destructor deletes nothing, so the players are not deleted twice.
  fNbPlayers = 0;
}

bool MEDocPlayer::WriteToArchive(VostArchiveHandler* handler) const {
  if (!VostArchivable::WriteToArchive(handler) || !handler->WriteCPPObject(fDoc) ||
      !handler->WriteSInt32(static_cast<int32_t>(fNbPlayers)))
    return false;
  for (long i = 0; i < fNbPlayers; ++i)
    if (!handler->WriteCPPObject(fPlayers[static_cast<size_t>(i)])) return false;
  return true;
}

void MEDocPlayer::SetVAOMixer(MEVAOMixer* mixer) {
  fMixer = mixer;
  for (long i = 0; i < fNbPlayers; ++i) fPlayers[static_cast<size_t>(i)]->SetVAOMixer(mixer);
}

void MEDocPlayer::SetMixingInfo(MEMixingInfo* info) {
  std::unique_ptr<MEVAOMixer> mixer;
  if (info != nullptr) mixer = std::make_unique<MEMixingInfoVAOMixer>(info);
  // The players are switched to the new mixer, or to null, before the old one is destroyed by the
  // move below; in the other order they would briefly point to a deleted mixer.
  SetVAOMixer(mixer.get());
  fOwnedMixer = std::move(mixer);
}

void MEDocPlayer::LetGoOfTracks() {
  for (long i = 0; i < fNbPlayers; ++i) fPlayers[static_cast<size_t>(i)]->LetGoOfTracks();
}

void MEDocPlayer::RecreateTrackMapping() {
  for (long i = 0; i < fNbPlayers; ++i) fPlayers[static_cast<size_t>(i)]->RecreateTrackMapping();
}

bool MEDocPlayer::TryPutDataIntoRAO(float* raoBuffer, unsigned long raoChannels, float** workBuffers,
                                    unsigned long frames) {
  // A nonzero result means the lock was not taken: the buffer is left as it was and the caller
  // gets false.
  if (fDoc->TryLockReadNoWait() != 0) return false;
  PutDataIntoRAO(raoBuffer, raoChannels, workBuffers, frames);
  fDoc->UnlockReadNoWait();
  return true;
}

void MEDocPlayer::PutDataIntoRAO(float* raoBuffer, unsigned long raoChannels, float** workBuffers,
                                 unsigned long frames) {
  const long n = static_cast<long>(frames);
  // The mirror buffers are reset before the players run and analysed after the last one, so the
  // analysis covers this block alone.
  if (fMixer != nullptr) fMixer->ResetVAOMirrorBuffers(n);
  for (long i = 0; i < fNbPlayers; ++i)
    fPlayers[static_cast<size_t>(i)]->MixCurrentDataInRAO(raoBuffer, raoChannels, workBuffers, frames);
  if (fMixer != nullptr) {
    fMixer->AnalyzeRAOBuffer(raoBuffer, n);
    fMixer->AnalyzeVAOMirrorBuffers(n);
  }
  HandleEndOfDocument();
}

// Checked once per block, after mixing. With a duration of 1000, position 999 plays on, while 1000
// or more rewinds a looping player to 0 without a notification, or stops it and announces the end.
// A player that is not playing returns at once, so staying past the end is not announced again.
void MEDocPlayer::HandleEndOfDocument() {
  MEWSObjAudioPlayer* player = fPlayers[0];
  if (!player->IsPlaying() || player->GetPlayPos() < fDoc->GetDuration()) return;
  if (player->IsLooping()) {
    player->Seek(0);
    return;
  }
  player->StopFromOutput();
  fDoc->GetBroadcaster()->Notify(kVostNotifyEndOfDocument, nullptr);
}
