#pragma once
// Thumbnails off the interface thread. The interface thread maps a clip and a time on the
// clip to where its picture comes from (file, video stream, time in the stream); a worker
// thread then decodes that with a decoder of its own, never touching the document, the
// working movie or its picture cache. What the worker makes is, pixel for pixel, what
// TVideoObject::GetPict gives for the same clip and time.
//
// The mapping reads the document and the working movie, so it runs where they are edited
// (the interface thread), or under the document's read lock. The source it answers is a
// plain value: it stays right for the worker however the document changes afterwards,
// only perhaps no longer what the clip shows.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Movie/QTImage.h"
#include "Source/Vost/VostTime.h"

class QTFrameDecoder;
class TVideoObject;

struct VostPictureSource {
  // The media file (its reference's GetFilePath).
  std::string path;
  // Its video stream, counting from 1 (as QTFrameDecoder::Open takes it).
  int stream = 0;
  // The time in the file, in audio frames at the document's rate (the chunk's
  // GetSourceTimeAt).
  VostTime sourceTime = kVostUndefinedTime;
  // The same time as the decoder is asked for it: value/scale seconds in the stream.
  int64_t value = 0;
  int32_t scale = 0;
  // The size GetPict gives the picture at: the working movie's working size.
  int width = 0;
  int height = 0;

  bool operator==(const VostPictureSource&) const = default;
};

// Where the picture that `object` shows at `time` from its start comes from. False when the
// object shows no picture of a file of its own there: a container, a text clip or a
// transition, a time outside the clip, a file no longer in the working movie, or a place
// where the working movie holds no frame for it.
bool VostGetPictureSource(const TVideoObject& object, VostTime time, VostPictureSource& source);

// A worker's decoder of picture sources: keeps the decoder of the last file and stream
// open, so that a strip of one clip decodes forward. One per thread; it shares nothing.
// Marks the calling thread as a thumbnail worker. GetPict reads the working movie and its
// renderer, which belong to the interface thread: a call on a marked thread is counted and,
// in debug builds, stops the program.
void VostMarkPictureWorkerThread();
bool VostIsPictureWorkerThread();
// GetPict calls made on marked threads since the start (for tests).
long VostPictureWorkerGetPictCalls();
// Called at the top of every GetPict.
void VostCheckGetPictThread();

class VostPictureDecoder {
public:
  VostPictureDecoder();
  ~VostPictureDecoder();
  VostPictureDecoder(const VostPictureDecoder&) = delete;
  VostPictureDecoder& operator=(const VostPictureDecoder&) = delete;

  // The picture at the source, at the source's size (GetPict's picture, pixel for pixel) or,
  // given a width and height, scaled the same way to that size (a strip's thumbnail, made
  // without the working size in between). Null when the file cannot be opened or holds no
  // frame there; a file that failed to open is not tried again until another is asked for.
  QTImage Decode(const VostPictureSource& source, int width = 0, int height = 0);

private:
  std::unique_ptr<QTFrameDecoder> fDecoder;
  std::string fPath;
  int fStream = 0;
  bool fOpenFailed = false;
};
