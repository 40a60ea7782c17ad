/*
 * Supplies the chunk writer with a newly allocated chunk and the clip's channel count, and
 * remembers which clip and start frame the output belongs to.
 */
#include "OfflineProcessing/OfflineAudioClipWriter.h"

#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

// The base constructor already opens the file, so both helpers run before fClip is set and work
// from the argument alone.
OfflineAudioClipWriter::OfflineAudioClipWriter(MEAudioClip* clip, VostTime start, VostTime)
    : OfflineAudioChunkWriter(clip != nullptr ? clip->GetDoc() : nullptr, NewChunkOf(clip), ChannelsOf(clip)),
      fClip(clip),
      fStart(start) {}

MEAudioChunk OfflineAudioClipWriter::NewChunkOf(const MEAudioClip* clip) {
  // A missing clip, document or manager leads to a chunk made from the document pointer alone.
  TVostDoc* doc = clip != nullptr ? clip->GetDoc() : nullptr;
  MEAudioChunkFileManager* manager = doc != nullptr ? doc->GetAudioChunkFileManager() : nullptr;
  // Chunk files live in the project folder; a document without one has no place for them.
  if (manager == nullptr || *doc->GetProjectFolderPath() == '\0') return MEAudioChunk(doc);
  return manager->AllocateNewZeroRefMTGAChunk();
}

long OfflineAudioClipWriter::ChannelsOf(const MEAudioClip* clip) {
  const MEAudioClipData* data = clip != nullptr ? clip->GetClipData() : nullptr;
  return data != nullptr ? data->GetNbChannels() : 0;
}
