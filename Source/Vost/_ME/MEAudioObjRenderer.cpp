/*
 * Renders a set of workspace objects offline, one sequential block per call. The constructor
 * measures how deeply the objects nest, allocates one scratch buffer per level and creates the
 * offline plug-ins; the destructor deletes them. For each block, the objects that overlap it are
 * walked recursively: containers pass their children through, clips read audio into the level
 * below their own, and processors gather their children there before running a plug-in. The result
 * then reaches the output directly or through the document's mixer. Buffers accumulate, so each
 * must be cleared before its first use in a pass.
 */
#include "Source/Vost/_ME/MEAudioObjRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Zz/ZzException.h"

namespace {

// A processor renders through its offline plug-in unless it has none or playback passes
// its input through; then it encloses its children like a container.
bool RendersThroughPlugin(const TVostWSObj* object) {
  // A bypassed real-time plug-in switches the offline one off too, so the render matches what
  // playback lets through.
  return object->GetType() == VostWSObjType::kAudioProcessor && object->GetOfflinePlugin() != nullptr &&
         !(object->GetRealTimePlugin() != nullptr && object->GetRealTimePlugin()->GetByPass());
}

// Processors and clips read into the level below their own.
bool ReadsIntoNextLevel(const TVostWSObj* object) {
  return object->GetType() == VostWSObjType::kAudioProcessor || object->GetType() == VostWSObjType::kAudioClip;
}

// Returns the deepest level at which a clip or processor sits, or -1 when there is none. It also
// rejects a clip of nonzero duration whose data is absent or has neither one nor two channels, so
// such a set fails before rendering starts.
long DeepestReadingLevelBelow(const TVostWSObj* object, long level) {
  long deepest = -1;
  if (object->GetType() == VostWSObjType::kAudioClip) {
    const MEAudioClipData* data = static_cast<const MEAudioClip*>(object)->GetClipData();
    const long channels = data == nullptr ? 0 : data->GetNbChannels();
    if (channels != 1 && channels != 2 && object->GetDuration() > 0)
      ZzThrowGeneric("Only audio of one or two channels can be rendered.");
  }
  if (ReadsIntoNextLevel(object)) deepest = level;
  // A processor counts as a level even if it will later act as a plain container, because this
  // walk runs before the constructor creates the offline plug-ins. The result may thus be larger
  // than needed, never smaller.
  const long childLevel = object->GetType() == VostWSObjType::kAudioProcessor ? level + 1 : level;
  for (long i = 0; i < object->GetChildrenCount(); ++i)
    deepest = std::max(deepest, DeepestReadingLevelBelow(object->GetChild(i), childLevel));
  return deepest;
}

}  // namespace

TVostWSObj* MEWSObjAt(ZzArchPtrArray* objects, long index) {
  // The cast is unchecked: the array must hold workspace objects only.
  return static_cast<TVostWSObj*>(objects->GetItem(index));
}

// ---- construction ----

MEAudioObjRenderer::MEAudioObjRenderer(ZzArchPtrArray* objects, bool useGivenSpan, VostTime start, VostTime,
                                       unsigned long largestBlock, bool applyMixer, unsigned long outputChannels)
    : fApplyMixer(applyMixer), fObjects(objects), fLargestBlock(largestBlock), fOutputChannels(outputChannels) {
  if (largestBlock == 0 || largestBlock > static_cast<unsigned long>(kMaxBlockFrames))
    ZzThrowGeneric("An audio render block holds at most 65536 frames.");
  if (outputChannels != 1 && outputChannels != 2) ZzThrowGeneric("Audio renders to one or two channels only.");
  if (useGivenSpan) {
    fCurrentPosition = start;
  } else {
    VostTime end = 0;
    GetObjectSetTimeSpan(objects, &fCurrentPosition, &end);
    // An empty set renders silence from 0 rather than from the largest time.
    if (fCurrentPosition > end) fCurrentPosition = 0;
  }
  const long deepest = DeepestReadingLevel();
  // A reader at level L needs buffer L + 1, hence L + 2 buffers. With the mixer, a clip inside a
  // processor sits at level 2 and reads into buffer 3, so four are allocated.
  if (deepest > kLevelCount - 2)
    ZzThrowGeneric("The objects are nested too deeply to be rendered.");
  // Without the mixer the objects sit at level 0 and mix from it; with it they sit at 1 and
  // buffer 0 takes the pan for a mono output.
  fLevelsAllocated = std::max<long>(deepest + 2, fApplyMixer ? 2 : 1);
  // Room for two samples a frame whatever the routing, because a stereo clip is read whole even
  // when it goes into a mono output.
  const size_t samples = 2 * static_cast<size_t>(largestBlock);
  for (long k = 0; k < fLevelsAllocated; ++k) {
    fScratch[static_cast<size_t>(k)] = std::make_unique<float[]>(samples);
    fScratchPointers[static_cast<size_t>(k)] = fScratch[static_cast<size_t>(k)].get();
  }
  fProcessorOutput = std::make_unique<float[]>(samples);
  // The destructor does not run when a constructor throws, so plug-ins already created must be
  // deleted here before the exception passes on.
  try {
    RecursivelyCreateOfflinePluginsForAllObjsInArray(objects);
  } catch (...) {
    RecursivelyDeleteOfflinePluginsForAllObjsInArray(objects);
    throw;
  }
}

// The caller's array is kept by pointer and walked again here, so the array and its objects must
// outlive the renderer.
MEAudioObjRenderer::~MEAudioObjRenderer() { RecursivelyDeleteOfflinePluginsForAllObjsInArray(fObjects); }

long MEAudioObjRenderer::DeepestReadingLevel() const {
  long deepest = -1;
  const long level = fApplyMixer ? 1 : 0;
  for (long i = 0; i < fObjects->CountItems(); ++i)
    deepest = std::max(deepest, DeepestReadingLevelBelow(MEWSObjAt(fObjects, i), level));
  return deepest;
}

void MEAudioObjRenderer::RecursivelyCreateOfflinePluginsForAllObjsInArray(ZzArchPtrArray* objects) {
  for (long i = 0; i < objects->CountItems(); ++i) RecursivelyCreateOfflinePlugin(MEWSObjAt(objects, i));
}

void MEAudioObjRenderer::RecursivelyCreateOfflinePlugin(TVostWSObj* object) {
  // Plug-ins are prepared for the largest block any renderer accepts, not for this renderer's own,
  // possibly smaller, limit.
  object->CreateOfflineAudioPlugin(kMaxBlockFrames);
  for (long i = 0; i < object->GetChildrenCount(); ++i) RecursivelyCreateOfflinePlugin(object->GetChild(i));
}

void MEAudioObjRenderer::RecursivelyDeleteOfflinePluginsForAllObjsInArray(ZzArchPtrArray* objects) {
  for (long i = 0; i < objects->CountItems(); ++i) RecursivelyDeleteOfflinePlugin(MEWSObjAt(objects, i));
}

void MEAudioObjRenderer::RecursivelyDeleteOfflinePlugin(TVostWSObj* object) {
  object->DeleteOfflinePlugin();
  for (long i = 0; i < object->GetChildrenCount(); ++i) RecursivelyDeleteOfflinePlugin(object->GetChild(i));
}

// ---- the set ----

void MEAudioObjRenderer::GetObjectSetTimeSpan(ZzArchPtrArray* objects, VostTime* start, VostTime* end) {
  *start = std::numeric_limits<VostTime>::max();
  *end = std::numeric_limits<VostTime>::min() + 2;
  // Objects at 100 to 300 and 250 to 400 give 100 and 400. An empty set keeps the initial values,
  // with start above end, which is how the constructor recognizes it.
  for (long i = 0; i < objects->CountItems(); ++i) {
    const TVostWSObj* object = MEWSObjAt(objects, i);
    const VostTime s = object->GetAbsoluteStartTime();
    *start = std::min(*start, s);
    *end = std::max(*end, s + object->GetDuration());
  }
}

unsigned long MEAudioObjRenderer::GetMaxNbChannels(ZzArchPtrArray* objects) {
  // One stereo object is enough for two channels; an empty set gives one.
  for (long i = 0; i < objects->CountItems(); ++i)
    if (MEWSObjAt(objects, i)->GetTopParentVAORouting().bStereo) return 2;
  return 1;
}

// ---- rendering ----

void MEAudioObjRenderer::ReadNextFloatFrames(float* out, long frames) {
  // The scratch buffers were sized from the constructor's block limit, so a larger request would
  // run past their ends.
  if (frames < 0 || frames > static_cast<long>(fLargestBlock))
    ZzThrowGeneric("An audio render block is larger than the renderer was made for.");
  std::fill_n(out, frames * static_cast<long>(fOutputChannels), 0.0f);
  for (long i = 0; i < fObjects->CountItems(); ++i) {
    TVostWSObj* object = MEWSObjAt(fObjects, i);
    const VostTime start = object->GetAbsoluteStartTime();
    // Spans are half open: an object covering 1000 to 1500 is skipped by a block starting at 1500
    // and by one ending at 1000.
    if (start >= fCurrentPosition + frames || start + object->GetDuration() <= fCurrentPosition) continue;
    std::fill_n(fScratchPointers[0], 2 * frames, 0.0f);
    // Negative when the object starts inside the block: position 900 and start 1000 give -100,
    // which AddObjectDataIntoBuffer turns into an offset.
    const VostTime objectTime = fCurrentPosition - start;
    if (fApplyMixer)
      RenderObjectWithMixer(object, out, objectTime, frames);
    else
      RenderObjectWithoutMixer(object, out, objectTime, frames);
  }
  // Blocks follow one another without gaps, and the position moves on even when nothing
  // overlapped. An exception leaves it where it was.
  fCurrentPosition += frames;
}

void MEAudioObjRenderer::RenderObjectWithoutMixer(TVostWSObj* object, float* out, VostTime objectTime,
                                                  long frames) {
  // The object is first gathered in level 0 at its own routing's width, and only then converted to
  // the output's channel count.
  const bool stereo = object->GetTopParentVAORouting().bStereo;
  float* level0 = fScratchPointers[0];
  AddObjectDataIntoBuffer(object, stereo, fScratchPointers.data(), 0, 0, objectTime, frames, 1.0f);
  // The callers give objects of the output's channel count; any other meets the output at
  // equal power, like a clip meets its output.
  if (fOutputChannels == 2) {
    if (stereo)
      MixStereoBufferToStereoBuffer(out, level0, frames, 1.0f, 1.0f);
    else
      MixMonoBufferToStereoBuffer(out, level0, frames, 1.0f, 0.0f);
  } else {
    if (stereo)
      MixStereoBufferToMonoBuffer(out, level0, frames);
    else
      MixMonoBufferToMonoBuffer(out, level0, frames);
  }
}

void MEAudioObjRenderer::RenderObjectWithMixer(TVostWSObj* object, float* out, VostTime objectTime, long frames) {
  const TVostDoc* doc = object->GetDoc();
  const MEMixingInfo* mixing = doc == nullptr ? nullptr : doc->GetMixingInfo();
  // An object without a document or mixing settings, or with a routing index out of range, adds
  // nothing and raises no error.
  if (mixing == nullptr) return;
  const MEVAORouting routing = object->GetTopParentVAORouting();
  const bool stereo = routing.bStereo;
  const long v = routing.index;
  if (v < 0 || v >= kMEVAOCount) return;
  // What playback leaves out: a muted virtual output, a muted real output and every real
  // output but a soloed one. Unlike playback, a render does not depend on how many outputs
  // the current device has.
  if (stereo ? mixing->IsStereoVAOMuted(v) : mixing->IsMonoVAOMuted(v)) return;
  const long rao = stereo ? mixing->GetStereoRAOForStereoVAO(v) : mixing->GetStereoRAOForMonoVAO(v);
  const long soloedRAO = mixing->GetSoloedStereoRAO();
  if (mixing->IsStereoRAOMuted(rao) || (soloedRAO != -1 && soloedRAO != rao)) return;

  float* level1 = fScratchPointers[1];
  // The caller clears level 0 only, so without this the previous object's audio would be mixed in
  // again.
  std::fill_n(level1, 2 * frames, 0.0f);
  AddObjectDataIntoBuffer(object, stereo, fScratchPointers.data(), 1, 0, objectTime, frames, 1.0f);
  mixing->AttenuateVAOBuffer_Offline(stereo, v, level1, frames);
  // For stereo the pan goes straight into the output, which already holds earlier objects, so that
  // step has to add. For mono it goes into level 0, cleared by the caller, and is folded down
  // afterwards.
  float* panned = fOutputChannels == 2 ? out : fScratchPointers[0];
  const auto vao = static_cast<unsigned long>(v);
  const auto n = static_cast<unsigned long>(frames);
  if (stereo)
    mixing->MixMapPanStereoVAOIntoStereoBuffer_Offline(panned, vao, level1, n);
  else
    mixing->MixMapPanMonoVAOIntoStereoBuffer_Offline(panned, vao, level1, n);
  if (fOutputChannels == 1) MixStereoBufferToMonoBuffer(out, panned, frames);
}

void MEAudioObjRenderer::AddObjectDataIntoBuffer(TVostWSObj* object, bool stereo, float** buffers, long level,
                                                 long frameOffset, VostTime objectTime, long frames, float gain) {
  // The effective mute, as playback hears it through the gains: a muted container with a
  // child unmuted since is heard, and so is a solo inside a muted container.
  if (object->IsAudioMuted()) return;
  // A time of -100 with 512 frames becomes time 0, 412 frames and an offset 100 frames further
  // into the buffer.
  if (objectTime < 0) {
    frameOffset += static_cast<long>(-objectTime);
    frames -= static_cast<long>(-objectTime);
    objectTime = 0;
  }
  if (frames <= 0) return;
  const VostTime duration = object->GetDuration();
  // Trimming to the duration also bounds the children, which receive the reduced count: nothing
  // sounds past its container's end.
  if (objectTime + frames > duration) frames = static_cast<long>(duration - objectTime);
  if (frames <= 0) return;
  if (ReadsIntoNextLevel(object) && level + 1 >= fLevelsAllocated)
    ZzThrowGeneric("The objects are nested too deeply to be rendered.");
  const long samplesPerFrame = stereo ? 2 : 1;
  // Offsets count frames while the buffer counts samples, so 100 frames are 200 floats in stereo.
  float* destination = buffers[level] + frameOffset * samplesPerFrame;
  // With the mixer an object's gain scales what it carries the way playback applies it:
  // a processor's own gain scales its plug-in's output, the others' scale their audio.
  const float ownGain = fApplyMixer ? object->GetAudioGain() : 1.0f;
  if (RendersThroughPlugin(object)) {
    // The two gains stay separate: the enclosing objects' gain acts on the children before the
    // plug-in, the processor's own after it. Multiplying them beforehand would change the result
    // of a plug-in that does not respond linearly.
    AddProcessorData(object, stereo, destination, buffers, level, objectTime, frames, gain, ownGain);
  } else if (object->GetType() == VostWSObjType::kAudioClip) {
    AddClipData(object, stereo, destination, buffers, level, objectTime, frames, gain * ownGain);
  } else {
    for (long i = 0; i < object->GetChildrenCount(); ++i) {
      TVostWSObj* child = object->GetChild(i);
      // Child start times are relative to the parent. At parent time 50, a child starting at 80
      // gets -30 and enters 30 frames later.
      AddObjectDataIntoBuffer(child, stereo, buffers, level, frameOffset, objectTime - child->GetStartTime(),
                              frames, gain * ownGain);
    }
  }
}

void MEAudioObjRenderer::AddProcessorData(TVostWSObj* processor, bool stereo, float* destination, float** buffers,
                                          long level, VostTime objectTime, long frames, float gain, float ownGain) {
  const long samplesPerFrame = stereo ? 2 : 1;
  float* input = buffers[level + 1];
  std::fill_n(input, frames * samplesPerFrame, 0.0f);
  for (long i = 0; i < processor->GetChildrenCount(); ++i) {
    TVostWSObj* child = processor->GetChild(i);
    // The offset restarts at 0 because the input buffer begins at the processor's first audible
    // frame; the block offset is already contained in the destination.
    AddObjectDataIntoBuffer(child, stereo, buffers, level + 1, 0, objectTime - child->GetStartTime(), frames, gain);
  }
  // The plug-in adds into a cleared buffer, which then goes into the level scaled by the
  // processor's gain: the same sums as playback's, so a render equals it to the sample.
  float* output = fProcessorOutput.get();
  // All processors share this one buffer. That works because the children have finished by now,
  // and a nested processor has already added its output to the input level. Clearing it before the
  // child loop would leave nested output in it.
  std::fill_n(output, frames * samplesPerFrame, 0.0f);
  VQUEXPlugin* plugin = processor->GetOfflinePlugin();
  plugin->fInBufferPtr[0] = input;
  plugin->fOutBufferPtr[0] = output;
  plugin->fNbInChannels[0] = static_cast<int32_t>(samplesPerFrame);
  plugin->fNbOutChannels[0] = static_cast<int32_t>(samplesPerFrame);
  plugin->ProtectedProcessFramesAdd(frames);
  for (long s = 0; s < frames * samplesPerFrame; ++s) destination[s] += ownGain * output[s];
}

void MEAudioObjRenderer::AddClipData(TVostWSObj* clip, bool stereo, float* destination, float** buffers, long level,
                                     VostTime objectTime, long frames, float gain) {
  MEAudioClipData* data = static_cast<MEAudioClip*>(clip)->GetClipData();
  if (data == nullptr) return;
  const bool stereoData = data->GetNbChannels() == 2;
  float* read = buffers[level + 1];
  // The dedicated reader slot keeps these reads apart from those of the other thread types. A read
  // error ends the render with an exception instead of passing on silence.
  ThrowOnVostErr(data->ReadFloatFramesToFlatBuffer(read, objectTime, frames, kMEOfflineRendererThread));
  // The gain is not applied on this path; it is 1 here, since own gains count only with the mixer.
  if (!fApplyMixer) {
    if (stereo && stereoData)
      MixStereoBufferToStereoBuffer(destination, read, frames, 1.0f, 1.0f);
    else if (stereo)
      MixMonoBufferToStereoBuffer(destination, read, frames, 1.0f, 0.0f);
    else if (stereoData)
      MixStereoBufferToMonoBuffer(destination, read, frames);
    else
      MixMonoBufferToMonoBuffer(destination, read, frames);
    return;
  }
  // Playback's channel rules: a mono clip at full level on both sides, a stereo clip into a
  // mono output as the plain sum.
  if (stereo == stereoData) {
    const long samples = frames * (stereo ? 2 : 1);
    for (long s = 0; s < samples; ++s) destination[s] += gain * read[s];
  } else if (stereo) {
    for (long f = 0; f < frames; ++f) {
      const float v = gain * read[f];
      destination[2 * f] += v;
      destination[2 * f + 1] += v;
    }
  } else {
    // Left and right of 0.5 at gain 1 give 1.0 here, against about 0.707 on the path without the
    // mixer.
    for (long f = 0; f < frames; ++f) destination[f] += gain * read[2 * f] + gain * read[2 * f + 1];
  }
}

// ---- mixing helpers ----

void MEAudioObjRenderer::MixStereoBufferToStereoBuffer(float* out, const float* in, long frames, float leftGain,
                                                       float rightGain) {
  for (long f = 0; f < frames; ++f) {
    out[2 * f] += leftGain * in[2 * f];
    out[2 * f + 1] += rightGain * in[2 * f + 1];
  }
}

// Scales each side by about 0.707 and adds without clamping, so two full-scale sides reach about
// 1.414. The sum is rounded to float after each side; merging the two statements could change the
// last bits.
void MEAudioObjRenderer::MixStereoBufferToMonoBuffer(float* out, const float* in, long frames) {
  constexpr double kHalfPower = 0.7071067811865476;
  for (long f = 0; f < frames; ++f) {
    out[f] = static_cast<float>(out[f] + kHalfPower * in[2 * f]);
    out[f] = static_cast<float>(out[f] + kHalfPower * in[2 * f + 1]);
  }
}

void MEAudioObjRenderer::MixMonoBufferToStereoBuffer(float* out, const float* in, long frames, float gain,
                                                     float pan) {
  // Maps pan -1 to 1 onto 0 to a quarter turn, so the squares of both gains add up to the squared
  // gain. Pan -1 is left only, and pan 0 gives each side about 0.707.
  const double angle = (static_cast<double>(pan) + 1.0) * std::numbers::pi / 4.0;
  const auto left = static_cast<float>(std::cos(angle) * gain);
  const auto right = static_cast<float>(std::sin(angle) * gain);
  for (long f = 0; f < frames; ++f) {
    out[2 * f] += left * in[f];
    out[2 * f + 1] += right * in[f];
  }
}

void MEAudioObjRenderer::MixMonoBufferToMonoBuffer(float* out, const float* in, long frames) {
  for (long f = 0; f < frames; ++f) out[f] += in[f];
}
