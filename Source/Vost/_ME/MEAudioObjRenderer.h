#pragma once
// Renders a set of workspace objects into interleaved float frames, faster than real time
// and apart from playback. Each object's subtree is walked: audio clips are read, every
// audio processor runs its own offline copy of its plug-in over what it encloses, and the
// objects are either summed as they are or passed through their virtual output's fader,
// solo and pan into the real output's gains. Exports pull their audio through it.
//
// Without the mixer an object's own audio is rendered: only the objects' own mute flags
// count, and a clip whose channel count differs from its virtual output's goes in at equal
// power (0.7071 a side). With the mixer the render is what playback plays: object gains
// (mute and audio solo), virtual-output and real-output mutes and solos, and playback's
// channel rules (a mono clip at full level on both sides, a stereo clip into a mono output
// as the plain sum), so that a render equals the real-time mix sample for sample.
//
// All scratch memory is allocated at construction; rendering a block allocates nothing.
// The caller keeps the objects, their tree and the mixing model unchanged while it renders.
#include <array>
#include <memory>

#include "Source/Vost/Archive/VostArchiveHandler.h"

class TVostWSObj;
class ZzArchPtrArray;

// The workspace object at `index` of an array of them.
TVostWSObj* MEWSObjAt(ZzArchPtrArray* objects, long index);

class MEAudioObjRenderer {
 public:
  // The most frames one block may hold.
  static constexpr long kMaxBlockFrames = 65536;
  // Scratch buffer k holds nesting level k; processors and clips read into level k + 1.
  static constexpr int kLevelCount = 64;

  // objects: the set (not owned), items are TVostWSObj. When useGivenSpan is set rendering
  // starts at `start`, else at the set's earliest start (0 for an empty set); `end` is the
  // caller's to honour.
  // Throws (a ZzException pointer) when the largest block exceeds kMaxBlockFrames, when the
  // output channel count or a clip's channel count is not 1 or 2, or when a processor or
  // clip sits deeper than the scratch levels allow.
  MEAudioObjRenderer(ZzArchPtrArray* objects, bool useGivenSpan, VostTime start, VostTime end,
                     unsigned long largestBlock, bool applyMixer, unsigned long outputChannels);
  virtual ~MEAudioObjRenderer();
  MEAudioObjRenderer(const MEAudioObjRenderer&) = delete;
  MEAudioObjRenderer& operator=(const MEAudioObjRenderer&) = delete;

  // Renders the next `frames` frames (at most the largest block) into `out`, interleaved by
  // the output channel count, and advances the current position. Throws a
  // ZzExceptionVostErr when a clip's audio could not be read in full (what could not be
  // read would be silence, so the render is not what the document holds), and a
  // ZzGenericException for a block larger than the largest block or a tree that grew
  // deeper than at construction; the position then stays.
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
  // gain: the product of the enclosing objects' gains (1 without the mixer).
  void AddObjectDataIntoBuffer(TVostWSObj* object, bool stereo, float** buffers, long level,
                               long frameOffset, VostTime objectTime, long frames, float gain);
  void AddProcessorData(TVostWSObj* processor, bool stereo, float* destination, float** buffers,
                        long level, VostTime objectTime, long frames, float gain, float ownGain);
  void AddClipData(TVostWSObj* clip, bool stereo, float* destination, float** buffers,
                   long level, VostTime objectTime, long frames, float gain);
  void RenderObjectWithMixer(TVostWSObj* object, float* out, VostTime objectTime, long frames);
  void RenderObjectWithoutMixer(TVostWSObj* object, float* out, VostTime objectTime, long frames);
  // The deepest level a processor or clip of the set sits at; throws for a clip whose
  // channel count is not 1 or 2.
  long DeepestReadingLevel() const;
  static void RecursivelyCreateOfflinePluginsForAllObjsInArray(ZzArchPtrArray* objects);
  static void RecursivelyCreateOfflinePlugin(TVostWSObj* object);
  static void RecursivelyDeleteOfflinePluginsForAllObjsInArray(ZzArchPtrArray* objects);
  static void RecursivelyDeleteOfflinePlugin(TVostWSObj* object);

  VostTime fCurrentPosition = 0;
  bool fApplyMixer = false;
  ZzArchPtrArray* fObjects = nullptr;
  unsigned long fLargestBlock = 0;
  unsigned long fOutputChannels = 1;
  // Levels 0 .. fLevelsAllocated - 1 have their buffer (2 x largest block floats each).
  long fLevelsAllocated = 0;
  std::array<std::unique_ptr<float[]>, kLevelCount> fScratch;
  std::array<float*, kLevelCount> fScratchPointers{};
  // What a processor's plug-in writes before it is added into the processor's level; used
  // by one processor at a time, once its children are rendered.
  std::unique_ptr<float[]> fProcessorOutput;
};
