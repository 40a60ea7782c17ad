#pragma once
// A document's mixer: 64 mono and 64 stereo virtual outputs (VAO), each with a fader, a
// pan, a mute and a name, feeding one of 64 stereo real outputs (RAO, device channel pairs
// 2r and 2r+1) with their own faders and mutes; solos; meters with clip lights; one mirror
// buffer per VAO in which the real-time mix collects what each VAO carried during the
// current device buffer; and the arithmetic that applies all of it to audio.
//
// Threads. The interface thread is the only writer of faders, pans, mutes, solos, names,
// locks and routings (the `_Set...` operations); the output callback reads them without a
// lock, each value a single word read atomically, and ramps every change over one device
// buffer. The callback writes the ramp state, meters, clip flags and hold counters, which
// the interface reads atomically. The mix path runs under the document's read lock; the
// mirror buffers are resized only under its write lock, when the device changes. Nothing
// on the mix path allocates or locks.

#include <cstdint>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/_ME/MEMixingDocument.h"
#include "Source/Vost/_ME/MEVAORouting.h"
#include "Zz/ZzBroadcaster.h"
#include "Zz/ZzString.h"

inline constexpr int32_t kMERAOCount = 64;
inline constexpr int32_t kMEMixerNameSize = 32;
inline constexpr float kMESilentDBFS = -1000.0f;
// The mixer shows at least this many strips of each kind.
inline constexpr int32_t kMEMinDisplayedVAOs = 4;

struct MEVAOInfo {
  bool bStereo = true;
  int32_t fRAOIndex = 0;
  float fLeftOrMonoGain = 1.0f;
  float fOldLeftOrMonoGain = 1.0f;
  float fRightGain = 1.0f;
  float fOldRightGain = 1.0f;
  float fOldRAOLeftGain = 0.0f;
  float fOldRAORightGain = 0.0f;
  float fPan = 0.0f;
  float fOldPan = 0.0f;
  float fMuted = 1.0f;
  float fOldMuted = 1.0f;
  char fName[kMEMixerNameSize] = {};
  bool fStereoLock = false;
};

struct MERAOInfo {
  float fLeftGain = 1.0f;
  float fRightGain = 1.0f;
  float fMuted = 1.0f;
  float fOldMuted = 1.0f;
  char fName[kMEMixerNameSize] = {};
  bool fStereoLock = true;
};

class MEMixingInfo : public VostArchivable, public ZzListener {
 public:
  // The five meter groups, in the order of the model's arrays.
  enum MeterGroup { kMonoVAO = 0, kStereoVAOLeft, kStereoVAORight, kRAOLeft, kRAORight, kNbGroups };

  explicit MEMixingInfo(MEMixingDocument* doc);
  // Reads the record WriteToArchive writes; the document reference must be a document.
  explicit MEMixingInfo(VostArchiveHandler* handler);
  ~MEMixingInfo() override;
  MEMixingInfo(const MEMixingInfo&) = delete;
  MEMixingInfo& operator=(const MEMixingInfo&) = delete;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  // After a failed read the document may go first: the model no longer unsubscribes.
  void ForgetArchivedObjects() override { fSubscribed = false; }
  void NotificationReceived(ZzBroadcaster* broadcaster, unsigned long code, void* param) override;

  // Re-derives the device values (rate, buffer size, channel pairs, names of the real
  // outputs) from the engine's current output device and resizes the mirror buffers.
  void InitCoreAudioDependentInfo();
  ZzString GetCurrentOutputDeviceShortName() const;

  // Counts.
  long GetMaxStereoVAOCount() const;
  long GetMaxMonoVAOCount() const;
  long GetMaxMixerDisplayStereoVAOCount() const;
  long GetMaxMixerDisplayMonoVAOCount() const;
  long GetMaxStereoRAOCount() const;
  long GetMaxAssignedStereoRAOCount() const { return GetMaxStereoRAOCount(); }

  // Faders.
  float GetMonoVAOLinearGain(long v) const;
  float GetStereoVAOLinearGain(long v, bool left) const;
  float GetStereoRAOLinearGain(long r, bool left) const;
  float GetMonoVAOFaderDB(long v) const;
  float GetStereoVAOFaderDB(long v, bool left) const;
  float GetStereoRAOFaderDB(long r, bool left) const;
  void _SetMonoVAOFaderValue(long v, float faderValue);
  void _SetStereoVAOFaderValue(long v, float faderValue, bool left);
  void _SetStereoRAOFaderValue(long r, float faderValue, bool left);

  // Pans, -1 (left) to +1 (right).
  float GetMonoVAOPanning(long v) const;
  float GetStereoVAOPanning(long v) const;
  void _SetMonoVAOPanning(long v, float pan);
  void _SetStereoVAOPanning(long v, float pan);

  // Mutes.
  bool IsMonoVAOMuted(long v) const;
  bool IsStereoVAOMuted(long v) const;
  bool IsStereoRAOMuted(long r) const;
  void _SetMonoVAOMute(long v, bool muted);
  void _SetStereoVAOMute(long v, bool muted);
  void _SetStereoRAOMute(long r, bool muted);
  bool IsMonoVAOMutedThroughMutedRAO(long v) const;
  bool IsStereoVAOMutedThroughMutedRAO(long v) const;

  // Routing of the VAOs into real outputs.
  long GetStereoRAOForMonoVAO(long v) const;
  long GetStereoRAOForStereoVAO(long v) const;
  bool IsMonoVAORoutedToStereoRAO(long v) const;
  void _SetStereoRAOForMonoVAO(long v, long r);
  void _SetStereoRAOForStereoVAO(long v, long r);
  void _SetMonoRAOForMonoVAO(long v, long channel);

  // Names (at most 31 characters kept) and stereo locks.
  const char* GetMonoVAOName(long v) const { return fMonoVAOs[v].fName; }
  const char* GetStereoVAOName(long v) const { return fStereoVAOs[v].fName; }
  const char* GetStereoRAOName(long r) const { return fRAOs[r].fName; }
  void _SetMonoVAOName(long v, const char* name);
  void _SetStereoVAOName(long v, const char* name);
  void _SetStereoRAOName(long r, const char* name);
  bool GetStereoVAOLock(long v) const;
  bool GetStereoRAOLock(long r) const;
  void _SetStereoVAOLock(long v, bool locked);
  void _SetStereoRAOLock(long r, bool locked);

  // Meters and clip lights.
  float GetDBFSLevelForMonoVAO(long v) const { return MeterLevel(kMonoVAO, v); }
  float GetDBFSLevelForStereoVAO(long v, bool left) const {
    return MeterLevel(left ? kStereoVAOLeft : kStereoVAORight, v);
  }
  float GetDBFSLevelForStereoRAO(long r, bool left) const {
    return MeterLevel(left ? kRAOLeft : kRAORight, r);
  }
  bool IsMonoVAOSaturated(long v) const { return IsClipped(kMonoVAO, v); }
  bool IsStereoVAOSaturated(long v, bool left) const {
    return IsClipped(left ? kStereoVAOLeft : kStereoVAORight, v);
  }
  bool IsStereoRAOSaturated(long r, bool left) const {
    return IsClipped(left ? kRAOLeft : kRAORight, r);
  }
  void ResetMonoVAOSaturation(long v) { ResetClip(kMonoVAO, v); }
  void ResetStereoVAOSaturation(long v, bool left) {
    ResetClip(left ? kStereoVAOLeft : kStereoVAORight, v);
  }
  void ResetStereoRAOSaturation(long r, bool left) { ResetClip(left ? kRAOLeft : kRAORight, r); }

  // Whole records, for the mixer command's undo: a copy of a record, and the restore of
  // its user settings (faders, pan, mute, routing, name, lock; the ramp state stays).
  MEVAOInfo GetMonoVAOMapping(long v) const { return CopyOf(fMonoVAOs[v]); }
  MEVAOInfo GetStereoVAOMapping(long v) const { return CopyOf(fStereoVAOs[v]); }
  MERAOInfo GetStereoRAOMapping(long r) const { return CopyOf(fRAOs[r]); }
  void _SetMonoVAOMapping(long v, const MEVAOInfo& info) { Restore(fMonoVAOs[v], info); }
  void _SetStereoVAOMapping(long v, const MEVAOInfo& info) { Restore(fStereoVAOs[v], info); }
  void _SetStereoRAOMapping(long r, const MERAOInfo& info);

  // Solos: an index, -1 for none.
  long GetSoloedMonoVAO() const;
  long GetSoloedStereoVAO() const;
  long GetSoloedStereoRAO() const;
  void _SetSoloedMonoVAO(long v);
  void _SetSoloedStereoVAO(long v);
  void _SetSoloedStereoRAO(long r);

  // The scale shared by faders and meters: positions 0 to 100 over -192 to +6 dB.
  static float dBToVULevel(float dB);
  static float dBToFaderValue(float dB) { return dBToVULevel(dB); }
  static float VULevelTodB(float level);
  static float FaderValueTodB(float value) { return VULevelTodB(value); }
  static float dBToLinearGain(float dB);
  static float linearGainTodB(float gain);

  // The real-time mix path, on the output callback thread under the document's read
  // lock, per device buffer of `frames` frames (at most GetMirrorFrames()):
  // ResetVAOMirrorBuffers, then per object AttenuateVAOBuffer, AddBufferToVAOMirrorBuffer
  // and one MixMapPan...; then AnalyzeRAOBuffer and AnalyzeVAOMirrorBuffers.
  void ResetVAOMirrorBuffers(long frames);
  void AddBufferToVAOMirrorBuffer(bool stereo, long v, const float* source, long frameOffset,
                                  long frames);
  void AttenuateVAOBuffer(bool stereo, long v, float* buffer, long frames);
  // The RAO buffer holds frames of 2 x GetMaxStereoRAOCount() interleaved samples.
  void MixMapPanMonoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v, const float* vaoBuffer,
                                     unsigned long frames);
  void MixMapPanStereoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v, const float* vaoBuffer,
                                       unsigned long frames);
  void AnalyzeRAOBuffer(const float* raoBuffer, long frames);
  void AnalyzeVAOMirrorBuffers(long frames);
  long GetMirrorFrames() const { return fMirrorFrames; }

  // The same laws without ramps, for the offline renderer; they change nothing.
  void AttenuateVAOBuffer_Offline(bool stereo, long v, float* buffer, long frames) const;
  void MixMapPanMonoVAOIntoStereoBuffer_Offline(float* out, unsigned long v, const float* in,
                                                unsigned long frames) const;
  void MixMapPanStereoVAOIntoStereoBuffer_Offline(float* out, unsigned long v, const float* in,
                                                  unsigned long frames) const;

  // Device values, as derived by InitCoreAudioDependentInfo.
  float GetMeterFallPerBuffer() const { return fMeterFallPerBuffer; }
  int32_t GetClipHoldBuffers() const { return fClipHold; }

 private:
  struct PanMatrix {
    float ll, lr, rl, rr;
  };

  void InitNewMixer();
  void Subscribe();
  void Notify(unsigned long code, long param);
  void ReadVAO(VostArchiveHandler* handler, MEVAOInfo& vao, bool stereoVAO);
  void ReadRAO(VostArchiveHandler* handler, MERAOInfo& rao);
  void AllocateVAOMirrorBuffers(long frames);
  void DeallocateVAOMirrorBuffers();
  void NoteRoutedVAO(bool stereo, long v);
  void SetStereoFader(float& chosen, float& other, bool locked, float faderValue, long index,
                      unsigned long followCode);
  float MeterLevel(int group, long i) const;
  bool IsClipped(int group, long i) const;
  void ResetClip(int group, long i);
  void Meter(int group, long i, float peakSquared);
  bool IsVAOSilencedBySolo(bool stereo, long v) const;
  // The gains of a real output as the pan laws apply them: fader x mute x RAO solo.
  void EffectiveRAOGains(long r, float& left, float& right) const;
  static PanMatrix StereoPanMatrix(float pan, float gL, float gR);
  static MEVAOInfo CopyOf(const MEVAOInfo& info);
  static MERAOInfo CopyOf(const MERAOInfo& info);
  static void Restore(MEVAOInfo& into, const MEVAOInfo& from);

  float fLevels[kNbGroups][kMEVAOCount] = {};
  bool fClipped[kNbGroups][kMEVAOCount] = {};
  int32_t fClipHoldLeft[kNbGroups][kMEVAOCount] = {};
  MEMixingDocument* fDoc = nullptr;
  MEVAOInfo fMonoVAOs[kMEVAOCount];
  MEVAOInfo fStereoVAOs[kMEVAOCount];
  MERAOInfo fRAOs[kMERAOCount];
  // Squares of the largest sample of each real-output channel in the buffer being
  // analysed, left and right interleaved.
  float fRAOPeaks[2 * kMERAOCount] = {};
  int32_t fNbStereoRAOs = 0;
  int32_t fUsedStereoVAOs = 0;
  int32_t fUsedMonoVAOs = 0;
  int32_t fSoloedMonoVAO = -1;
  int32_t fSoloedStereoVAO = -1;
  int32_t fSoloedRAO = -1;
  // Every VAO has its mirror from the start, so the routing path never allocates; each
  // holds fMirrorFrames frames (two samples per frame for the stereo ones).
  float* fMonoMirrors[kMEVAOCount] = {};
  float* fStereoMirrors[kMEVAOCount] = {};
  long fMirrorFrames = 0;
  float fMeterFallPerBuffer = 0.0f;
  int32_t fClipHold = 1;
  bool fSubscribed = false;
};
