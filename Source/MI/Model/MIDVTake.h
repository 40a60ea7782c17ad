#pragma once
// A take of the DV capture panel. Its movie file is a video data-file reference of the
// document, made when the recording started and named by that reference's own index, so the
// document knows the file from the first frame on: the import hands the reference itself to
// the clips, and neither the save's clean-up nor another import can take the name. The take
// holds one use count on the reference for as long as it lives (each copy one more); a take
// discarded or left out of the import lets go of it, and the panel then removes the file
// when nothing else holds it.

#include <cstdint>
#include <string>

class TVostDoc;
class VostDataFileRef;

class MIDVTake {
public:
  MIDVTake() = default;
  explicit MIDVTake(VostDataFileRef* movieFileRef);
  MIDVTake(const MIDVTake& other);
  MIDVTake(MIDVTake&& other) noexcept;
  MIDVTake& operator=(const MIDVTake& other);
  MIDVTake& operator=(MIDVTake&& other) noexcept;
  ~MIDVTake();

  // Stores the reference and adds one use count to it; the one held before is released.
  void setMovieFileRef(VostDataFileRef* ref);
  VostDataFileRef* movieFileRef() const { return fMovieFileRef; }
  // The take's movie file; empty without a reference.
  std::string path() const;

  bool fSelected = false; // kept for the import
  int64_t frames = 0;     // whole DV frames in the movie
  int rateNum = 25;       // the movie's frame rate, rateNum / rateDen
  int rateDen = 1;
  int failure = 0;        // the write error that ended it early, 0 when none
  int number = 0;         // its place in the panel's list, from 1 (set for the import)

private:
  VostDataFileRef* fMovieFileRef = nullptr;
};

// A new video data-file reference of `doc` for a take's movie file, with one use count for
// the caller; its file does not exist yet. Null without a document.
VostDataFileRef* MIDVNewTakeFileRef(TVostDoc* doc);

// Takes a take's reference, which nothing holds any longer, out of its document and the
// working movie, and deletes it; with `removeFile`, its movie file goes too, unless another
// reference of the document points at that file.
void MIDVForgetTakeFileRef(VostDataFileRef* ref, bool removeFile);

// The clean-up of a take the panel made and nobody kept: the video reference of `doc`
// numbered `index`, when nothing holds it, goes with its file (MIDVForgetTakeFileRef). True
// when it went.
bool MIDVDeleteUnusedTakeFile(TVostDoc* doc, uint32_t index);
