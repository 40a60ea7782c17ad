#pragma once
// What the real-time mix of a document's object trees needs of its mixing model: the mute
// tests of the virtual outputs, each output's fader, its meter copy, and its pan and
// routing into the real outputs, plus the meters around each block. All of it runs on the
// output thread under the document's read lock and must not allocate, lock or make a
// system call.
class MEVAOMixer {
 public:
  virtual bool IsMonoVAOMuted(long v) const = 0;
  virtual bool IsStereoVAOMuted(long v) const = 0;
  virtual bool IsMonoVAOMutedThroughMutedRAO(long v) const = 0;
  virtual bool IsStereoVAOMutedThroughMutedRAO(long v) const = 0;
  // The output's fader over `frames` frames of the output's own layout.
  virtual void AttenuateVAOBuffer(bool stereo, long v, float* buffer, long frames) = 0;
  // The meter copy, at a frame offset inside the block.
  virtual void AddBufferToVAOMirrorBuffer(bool stereo, long v, const float* source,
                                          long frameOffset, long frames) = 0;
  // Pan and route into the real outputs' buffer (frames of RAO channel pairs).
  virtual void MixMapPanMonoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v,
                                             const float* vaoBuffer, unsigned long frames) = 0;
  virtual void MixMapPanStereoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v,
                                               const float* vaoBuffer, unsigned long frames) = 0;
  virtual void ResetVAOMirrorBuffers(long frames) = 0;
  virtual void AnalyzeRAOBuffer(const float* raoBuffer, long frames) = 0;
  virtual void AnalyzeVAOMirrorBuffers(long frames) = 0;

  virtual ~MEVAOMixer() = default;
};
