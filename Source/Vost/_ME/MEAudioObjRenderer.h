#pragma once
// Renders a set of workspace objects into interleaved float frames, faster than real time
// and apart from playback. Each object's subtree is walked: audio clips are read, every
// audio processor runs its own offline copy of its plug-in over what it encloses, and the
// objects are either summed as they are or passed through their virtual output's fader,
// solo and pan into the real output's gains. Exports pull their audio through it.
//
// All scratch memory is allocated at construction; rendering a block allocates nothing.
// The caller keeps the objects, their tree and the mixing model unchanged while it renders.
#include <array>
#include <memory>

#include "Source/Vost/Archive/VostArchiveHandler.h"

class TVostWSObj;
class ZzArchPtrArray;

class MEAudioObjRenderer {
 public:
  // The most frames one block may hold.
  static constexpr long kMaxBlockFrames = 65536;
  // Scratch buffer k holds nesting level k; processors and clips read into level k + 1.
  static constexpr int kLevelCount = 64;

  // objects: the set (not owned), items are TVostWSObj. When useGivenSpan is set rendering
  // starts at `start`, else at the set's earliest start; `end` is the caller's to honour.
  // Throws when a block would exceed kMaxBlockFrames, when the channel count is not 1 or 2,
  // or when a processor or clip sits deeper than the scratch levels allow.
  MEAudioObjRenderer(ZzArchPtrArray* objects, bool useGivenSpan, VostTime start, VostTime end,
                     unsigned long largestBlock, bool applyMixer, unsigned long outputChannels);
  virtual ~MEAudioObjRenderer();
  MEAudioObjRenderer(const MEAudioObjRenderer&) = delete;
  MEAudioObjRenderer& operator=(const MEAudioObjRenderer&) = delete;

  // Renders the next `frames` frames (at most the largest block) into `out`, interleaved by
  // the output channel count, and advances the current position.
  void ReadNextFloatFrames(float* out, long frames);

  VostTime GetCurrentPosition() const { return fCurrentPosition; }

  // The earliest absolute start and the latest absolute end of the objects; an empty set
  // leaves the start after the end.
  static void GetObjectSetTimeSpan(ZzArchPtrArray* objects, VostTime* start, VostTime* end);
  // 2 when any object's top-parent routing is a stereo virtual output, else 1.
  static unsigned long GetMaxNbChannels(ZzArchPtrArray* objects);

  // Mixing helpers, all adding into the destination.
  static void MixStereoBufferToStereoBuffer(float* out, const float* in, long frames,
                                            float leftGain, float rightGain);
  static void MixStereoBufferToMonoBuffer(float* out, const float* in, long frames);
  static void MixMonoBufferToStereoBuffer(float* out, const float* in, long frames, float gain,
                                          float pan);
  static void MixMonoBufferToMonoBuffer(float* out, const float* in, long frames);

 private:
  void AddObjectDataIntoBuffer(TVostWSObj* object, bool stereo, float** buffers, long level,
                               long frameOffset, VostTime objectTime, long frames);
  static void RecursivelyCreateOfflinePluginsForAllObjsInArray(ZzArchPtrArray* objects);
  static void RecursivelyCreateOfflinePlugin(TVostWSObj* object);
  static void RecursivelyDeleteOfflinePluginsForAllObjsInArray(ZzArchPtrArray* objects);
  static void RecursivelyDeleteOfflinePlugin(TVostWSObj* object);

  VostTime fCurrentPosition = 0;
  bool fApplyMixer = false;
  ZzArchPtrArray* fObjects = nullptr;
  unsigned long fLargestBlock = 0;
  unsigned long fOutputChannels = 1;
  std::array<std::unique_ptr<float[]>, kLevelCount> fScratch;
  std::array<float*, kLevelCount> fScratchPointers{};
};
