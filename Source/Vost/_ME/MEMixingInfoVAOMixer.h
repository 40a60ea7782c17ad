/*
 * Puts a mixing model behind the mixer interface by passing each call, with its arguments
 * unchanged, to the one MEMixingInfo given at construction. Besides that pointer the adapter keeps
 * no state, so results, call order and thread rules are those of the model.
 */
#pragma once
// A document's mixing model as the mixer of its players.
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEVAOMixer.h"

class MEMixingInfoVAOMixer final : public MEVAOMixer {
 public:
  // The pointer is stored without a check and used by each method, so the model must exist before
  // the first call and outlive this object.
  explicit MEMixingInfoVAOMixer(MEMixingInfo* info) : fInfo(info) {}

  bool IsMonoVAOMuted(long v) const override { return fInfo->IsMonoVAOMuted(v); }
  bool IsStereoVAOMuted(long v) const override { return fInfo->IsStereoVAOMuted(v); }
  bool IsMonoVAOMutedThroughMutedRAO(long v) const override { return fInfo->IsMonoVAOMutedThroughMutedRAO(v); }
  bool IsStereoVAOMutedThroughMutedRAO(long v) const override {
    return fInfo->IsStereoVAOMutedThroughMutedRAO(v);
  }
  void AttenuateVAOBuffer(bool stereo, long v, float* buffer, long frames) override {
    fInfo->AttenuateVAOBuffer(stereo, v, buffer, frames);
  }
  void AddBufferToVAOMirrorBuffer(bool stereo, long v, const float* source, long frameOffset,
                                  long frames) override {
    fInfo->AddBufferToVAOMirrorBuffer(stereo, v, source, frameOffset, frames);
  }
  // The index is unsigned in the two mix calls but signed in the others: a negative value passed
  // here would arrive as a huge index.
  void MixMapPanMonoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v, const float* vaoBuffer,
                                     unsigned long frames) override {
    fInfo->MixMapPanMonoVAOIntoRAOBuffer(raoBuffer, v, vaoBuffer, frames);
  }
  void MixMapPanStereoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v, const float* vaoBuffer,
                                       unsigned long frames) override {
    fInfo->MixMapPanStereoVAOIntoRAOBuffer(raoBuffer, v, vaoBuffer, frames);
  }
  void ResetVAOMirrorBuffers(long frames) override { fInfo->ResetVAOMirrorBuffers(frames); }
  void AnalyzeRAOBuffer(const float* raoBuffer, long frames) override { fInfo->AnalyzeRAOBuffer(raoBuffer, frames); }
  void AnalyzeVAOMirrorBuffers(long frames) override { fInfo->AnalyzeVAOMirrorBuffers(frames); }

 private:
  // Borrowed: nothing here deletes it.
  MEMixingInfo* fInfo;
};
