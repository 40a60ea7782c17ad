/*
 * Keeps the movies of open documents in step with their audio. A tick notification takes the
 * document array's read lock, walks the array and hands each TVostDoc to a helper, which passes
 * the first player's position and play state on to the movie. The helper's result says whether a
 * movie was moved, and that feeds the counters.
 */
#include "Source/MI/Model/MISyncTickHandler.h"

#include "Source/Vost/MovieHelper.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEDocPlayer.h"
#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

namespace {

// The read side of the document array: the output callback only reads it too, so neither
// waits for the other.
class DocArrayReadGuard {
public:
  DocArrayReadGuard() { TVostMediaEngine::LockReadDocArray(); }
  ~DocArrayReadGuard() { TVostMediaEngine::UnlockReadDocArray(); }
  DocArrayReadGuard(const DocArrayReadGuard&) = delete;
  DocArrayReadGuard& operator=(const DocArrayReadGuard&) = delete;
};

bool FollowAudio(TVostDoc& doc) {
  if (!doc.GetDoesUpdateMovieVostTime())
    return false;
  TVostMasterMovie* working = doc.GetMasterMovie();
  QTMovie* movie = working != nullptr ? working->GetMovie() : nullptr;
  MEDocPlayer* players = doc.GetDocPlayer();
  // The player count is checked before GetPlayer(0), so index 0 exists when it is asked for.
  if (movie == nullptr || players == nullptr || players->GetNbPlayers() == 0)
    return false;
  const MEWSObjAudioPlayer* player = players->GetPlayer(0);
  if (player == nullptr)
    return false;
  const VostSeekContext context{player->IsPlaying(), doc.GetPosterOnSeek()};
  return VostAdjustMovieVostTime(*movie, *working, player->GetPlayPos(), context);
}

}  // namespace

void MISyncTickHandler::notificationReceived(unsigned long code, void*) {
  if (code != kVostNotifySyncTick)
    return;
  ++fTicks;
  // Held until the function returns, because the walk uses the count, the indexes and the document
  // pointers together.
  const DocArrayReadGuard guard;
  fWalked = TVostMediaEngine::GetNbDocs();
  for (long i = 0; i < fWalked; ++i) {
    // An entry that is null or of another type casts to null: it is skipped but still counted in
    // fWalked.
    auto* doc = dynamic_cast<TVostDoc*>(TVostMediaEngine::GetDoc(i));
    if (doc != nullptr && FollowAudio(*doc))
      ++fAdjusted;
  }
}
