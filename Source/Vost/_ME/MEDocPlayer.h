#pragma once
// A document's player: it owns the document's object-tree players (entry 0 plays the
// top-level container and carries the transport the application shows) and mixes the
// document into the real outputs once per device block, with the meters of the mixing
// model around the mix and the end of the document handled: back to the start when
// looping, else stop and notify 1989 once.
//
// Threads. PutDataIntoRAO runs on the output thread with the document's read side held
// (TryPutDataIntoRAO takes it without waiting and mixes nothing when a writer holds it);
// it never allocates or locks. Everything else runs on the interface thread.
#include <array>
#include <memory>

#include "Source/Vost/Archive/VostArchivable.h"

class MEMixingInfo;
class MEVAOMixer;
class MEWSObjAudioPlayer;
class TVostDoc;
class VostArchiveHandler;

inline constexpr long kMEMaxDocPlayers = 256;

class MEDocPlayer : public VostArchivable {
 public:
  // Entry 0 plays the document's top-level container as player 0.
  explicit MEDocPlayer(TVostDoc* doc);
  // Reads the record; a count outside 1 .. 256 or a missing player ends the read.
  explicit MEDocPlayer(VostArchiveHandler* handler);
  ~MEDocPlayer() override;
  MEDocPlayer(const MEDocPlayer&) = delete;
  MEDocPlayer& operator=(const MEDocPlayer&) = delete;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  TVostDoc* GetDoc() const { return fDoc; }
  long GetNbPlayers() const { return fNbPlayers; }
  MEWSObjAudioPlayer* GetPlayer(long index) const { return fPlayers[static_cast<size_t>(index)]; }
  // The mixer every entry mixes through (not owned), or the document's mixing model.
  void SetVAOMixer(MEVAOMixer* mixer);
  void SetMixingInfo(MEMixingInfo* info);

  void RecreateTrackMapping();
  // Each player lets go of its tracks (MEWSObjAudioPlayer::LetGoOfTracks).
  void LetGoOfTracks();

  // With the document's read side held: adds `frames` frames into `raoBuffer` (frames of
  // `raoChannels` samples); `workBuffers` are the output player's 64 work buffers.
  void PutDataIntoRAO(float* raoBuffer, unsigned long raoChannels, float** workBuffers,
                      unsigned long frames);
  // Takes the read side without waiting; false (nothing mixed, nothing advanced) while a
  // writer holds the document.
  bool TryPutDataIntoRAO(float* raoBuffer, unsigned long raoChannels, float** workBuffers,
                         unsigned long frames);

 private:
  void HandleEndOfDocument();

  TVostDoc* fDoc = nullptr;
  long fNbPlayers = 0;
  std::array<MEWSObjAudioPlayer*, kMEMaxDocPlayers> fPlayers{};
  MEVAOMixer* fMixer = nullptr;
  std::unique_ptr<MEVAOMixer> fOwnedMixer;
};
