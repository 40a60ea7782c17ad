/*
 * Turns a clip and a time into a plain description of a place in a media file, and decodes such
 * descriptions with a decoder that uses neither the document nor the working movie. The mapping
 * follows the chunk, its file, the document and the working movie to the original track, gives up
 * at the first missing link, and fills in the answer only once all checks have passed. Worker
 * marks are kept per thread, while the count of misplaced calls is shared by the threads.
 */
#include "Source/Vost/VostPictureSource.h"

#include <atomic>
#include <cassert>

#include "Platform/Movie/QTFrameDecoder.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/VostChunk.h"
#include "Source/Vost/VostVideoDocumentServices.h"

namespace {

thread_local bool tPictureWorker = false;
std::atomic<long> gWorkerGetPictCalls{0};

}  // namespace

void VostMarkPictureWorkerThread() { tPictureWorker = true; }

bool VostIsPictureWorkerThread() { return tPictureWorker; }

long VostPictureWorkerGetPictCalls() { return gWorkerGetPictCalls.load(std::memory_order_relaxed); }

void VostCheckGetPictThread() {
  if (!tPictureWorker)
    return;
  // Counted before the assert, so builds without asserts still record the call. Relaxed order is
  // enough because the count guards no other data.
  gWorkerGetPictCalls.fetch_add(1, std::memory_order_relaxed);
  assert(!"GetPict called on a thumbnail worker thread");
}

bool VostGetPictureSource(const TVideoObject& object, VostTime time, VostPictureSource& source) {
  VostTime timeInChunk = 0;
  const TVideoChunk* chunk = object.GetChunkAtClipTime(time, timeInChunk);
  VostChunkFile* file = chunk ? chunk->GetFile() : nullptr;
  TVostDoc* doc = file ? file->GetDoc() : nullptr;
  TVostMasterMovie* movie = doc ? doc->GetMasterMovie() : nullptr;
  const TVostMasterMovieOriginalTrack* original = movie ? movie->GetOriginalTrack() : nullptr;
  const QTTrack* track = original ? original->GetQTTrack() : nullptr;
  if (!track)
    return false;
  // The same track time TVideoChunk::GetPict asks the original track for.
  const VostTime sourceTime = chunk->GetSourceTimeAt(timeInChunk);
  const int64_t trackTime = original->GetTrackTimeOfFile(file, sourceTime);
  QTTrackSource located;
  if (trackTime < 0 || !QTMovieRenderer::LocateTrackSource(*track, trackTime, located))
    return false;
  // The original track may show another file there once the file's media was redirected
  // (a file leaving the document shows the background): then the clip's file is not what
  // the movie shows, and no source is better than a wrong one.
  const std::string path = file->GetFilePath();
  if (located.path != path)
    return false;
  source.path = path;
  source.stream = located.streamOrdinal;
  source.sourceTime = sourceTime;
  source.value = located.value;
  source.scale = located.scale;
  source.width = located.width;
  source.height = located.height;
  return true;
}

VostPictureDecoder::VostPictureDecoder() = default;
// Defined here because the header only declares QTFrameDecoder, and the unique_ptr needs the whole
// type to delete it.
VostPictureDecoder::~VostPictureDecoder() = default;

QTImage VostPictureDecoder::Decode(const VostPictureSource& source, int width, int height) {
  if (source.path != fPath || source.stream != fStream) {
    fDecoder.reset();
    fPath = source.path;
    fStream = source.stream;
    fOpenFailed = QTFrameDecoder::Open(fPath, fStream, fDecoder) != kQTNoErr;
  }
  // The decoder is also null when the first source is a default one: it equals the initial path
  // and stream, so nothing was opened above.
  if (fOpenFailed || !fDecoder)
    return {};
  const QTImage picture = fDecoder->PictureAt(source.value, source.scale);
  if (picture.IsNull())
    return picture;
  return width > 0 && height > 0 ? picture.Scaled(width, height) : picture.Scaled(source.width, source.height);
}
