#pragma once
// A take whose writer never wrote its index (the program was killed while capturing) holds
// its frames all the same: the muxer writes each DV frame and then its sound straight into
// the movie's data, in that order, flushed frame by frame. The frames have a fixed size and
// start with a DIF header, so the take can be read back frame by frame and written anew,
// with an index, by the take writer itself.

#include <cstdint>
#include <string>

#include "Platform/Capture/DvFrame.h"
#include "Platform/Movie/QTTypes.h"

enum class DvTakeIndexState {
  kIndexed,       // a movie with its index
  kMissingIndex,  // movie data without an index: a take cut short
  kNotATake,      // unreadable, or not laid out as a movie file
};

// Looks at the top-level atoms of the movie file at `path`.
DvTakeIndexState DvTakeIndexStateOf(const std::string& path);

struct DvTakeRebuild {
  QTStatus status = kQTParamErr;
  int64_t frames = 0;   // whole frames found and written
  DvSystem system = DvSystem::kUnknown;
  int soundRate = 0;
  // Frames that lay in the data but were not whole (a damaged stretch), as many as their
  // length shows; the frames on either side are kept.
  int64_t framesLeftOut = 0;
};

// Reads the whole frames of the take `source` (kMissingIndex) with the sound that follows
// each, and writes them with DvTakeWriter into a new take at `destination` (which must not
// exist: nothing there is replaced). The sound keeps its samples; its rate is the one the
// sound's length per frame shows, `soundRateHint` when that agrees. A frame cut short at the
// end is left out; a whole last frame is kept with the whole sample frames of its sound. A
// frame that is not whole is left out and the search goes on to the next whole one. Where a
// damaged frame hides where the sound before it ends, that sound keeps only what is sound for
// sure (as much as every frame before had) and is made up with silence to the usual length
// (all silence before any frame showed it): the sound stays in step with the pictures and
// never takes picture bytes for samples. The file
// is read once, forward, in large blocks. The file appears at `destination` only once it is complete and reads back
// with as many frames; otherwise nothing is left there.
DvTakeRebuild DvRebuildTake(const std::string& source, const std::string& destination, int soundRateHint);
