/*
 * Holds the state half of the mixer: it builds a fresh model or reads one from an archive, writes
 * it back, and gives the interface its getters and setters. Setters store targets through MEStore,
 * while the fOld fields keep what the mix last reached, which is where the next ramp starts. Both
 * constructors subscribe to the document's broadcaster before deriving the device values, so fDoc
 * has to be set first. Later routing and device messages arrive in NotificationReceived, which
 * raises the used output counts or derives the device values again. Mirror buffers change size
 * only there, under the document's write lock.
 */
#include "Source/Vost/_ME/MEMixingInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VostNotifications.h"
#include "Source/Vost/_ME/MEMixingShared.h"

namespace {

// A null name clears the field, and a longer one is cut to 31 characters plus the terminator. The
// source must not be the field itself, because snprintf does not allow its input and output to
// overlap.
void CopyName(char (&field)[kMEMixerNameSize], const char* name) {
  std::snprintf(field, sizeof field, "%s", name != nullptr ? name : "");
}

// The mute setters store exactly 0 or 1, so an exact comparison is enough. NaN equals neither and
// is refused.
bool IsValidMute(float muted) { return muted == 0.0f || muted == 1.0f; }

}  // namespace

MEMixingInfo::MEMixingInfo(MEMixingDocument* doc) : fDoc(doc) {
  Subscribe();
  // The device values come before the defaults because InitNewMixer needs fNbStereoRAOs to tell
  // which real outputs already carry a device name.
  InitCoreAudioDependentInfo();
  InitNewMixer();
}

MEMixingInfo::MEMixingInfo(VostArchiveHandler* handler) : VostArchivable(handler) {
  VostArchivable* record = handler->ReadCPPObject();
  // The cast gives null both for a null record and for an object of another type, so one test
  // covers both cases.
  fDoc = dynamic_cast<MEMixingDocument*>(record);
  if (fDoc == nullptr)
    handler->FailRead("the mixing model's document is not a document");
  for (MEVAOInfo& vao : fMonoVAOs)
    ReadVAO(handler, vao, false);
  for (MEVAOInfo& vao : fStereoVAOs)
    ReadVAO(handler, vao, true);
  for (MERAOInfo& rao : fRAOs)
    ReadRAO(handler, rao);
  // A braced list is evaluated from left to right, so the three reads follow the order in which
  // WriteToArchive stores them: mono, stereo, real output. Passing the reads as function arguments
  // would not guarantee that order.
  const long solos[3] = {handler->ReadSInt32(), handler->ReadSInt32(), handler->ReadSInt32()};
  for (long solo : solos) {
    // -1 means no solo and is the only negative value accepted.
    if (solo < -1 || solo >= kMEVAOCount)
      handler->FailRead("soloed output " + std::to_string(solo) + " out of range");
  }
  fSoloedMonoVAO = static_cast<int32_t>(solos[0]);
  fSoloedStereoVAO = static_cast<int32_t>(solos[1]);
  fSoloedRAO = static_cast<int32_t>(solos[2]);
  // The array starts out as zeros, and 0 dBFS is full scale, so without this fill an idle meter
  // would show a full signal. The two-dimensional array is contiguous and is filled as one run.
  std::fill(&fLevels[0][0], &fLevels[0][0] + kNbGroups * kMEVAOCount, kMESilentDBFS);
  // The stereo count precedes the mono count in the record. Each may equal kMEVAOCount, since it
  // is a count and not an index.
  const long usedStereo = handler->ReadSInt32();
  const long usedMono = handler->ReadSInt32();
  if (usedStereo < 0 || usedStereo > kMEVAOCount || usedMono < 0 || usedMono > kMEVAOCount)
    handler->FailRead("used virtual output counts out of range");
  fUsedStereoVAOs = static_cast<int32_t>(usedStereo);
  fUsedMonoVAOs = static_cast<int32_t>(usedMono);
  Subscribe();
  // Runs after the real outputs are read, so pairs the current device has take its name in place
  // of the archived one. Pairs beyond the device keep their archived name.
  InitCoreAudioDependentInfo();
}

MEMixingInfo::~MEMixingInfo() {
  // fDoc is used only while still subscribed. The mirrors belong to the model and are freed in
  // either case.
  if (fSubscribed)
    fDoc->GetBroadcaster()->Unsubscribe(this);
  DeallocateVAOMirrorBuffers();
}

void MEMixingInfo::Subscribe() {
  fDoc->GetBroadcaster()->Subscribe(this);
  fSubscribed = true;
}

void MEMixingInfo::Notify(unsigned long code, long param) {
  // The number travels inside the pointer argument itself. Going through intptr_t keeps the sign,
  // so a solo of -1 arrives as -1, and NotificationReceived unpacks its values the same way.
  fDoc->GetBroadcaster()->Notify(code, reinterpret_cast<void*>(static_cast<intptr_t>(param)));
}

void MEMixingInfo::InitNewMixer() {
  for (int i = 0; i < kMEVAOCount; ++i) {
    MEVAOInfo& mono = fMonoVAOs[i];
    // The default record routes to real output pair 0 at unity gain, centred and open.
    mono = MEVAOInfo{};
    std::snprintf(mono.fName, sizeof mono.fName, "Mono %d", i + 1);
    MEVAOInfo& stereo = fStereoVAOs[i];
    stereo = MEVAOInfo{};
    stereo.fStereoLock = true;
    // Channel numbers in the names count from 1: i = 3 gives "Stereo 7-8" and i = 4 gives "Ster.
    // 9-10".
    std::snprintf(stereo.fName, sizeof stereo.fName, i < 4 ? "Stereo %d-%d" : "Ster. %d-%d",
                  2 * i + 1, 2 * i + 2);
  }
  for (int r = 0; r < kMERAOCount; ++r) {
    MERAOInfo& rao = fRAOs[r];
    // The record is reset field by field rather than assigned whole, since assigning it would
    // erase the device name that InitCoreAudioDependentInfo has just written.
    const MERAOInfo fresh{};
    rao.fLeftGain = fresh.fLeftGain;
    rao.fRightGain = fresh.fRightGain;
    rao.fMuted = rao.fOldMuted = 1.0f;
    rao.fStereoLock = true;
    // Only pairs the device lacks get the placeholder. With 2 pairs present, r = 2 becomes
    // "<UNKNOWN> 5-6".
    if (r >= fNbStereoRAOs)
      std::snprintf(rao.fName, sizeof rao.fName, "<UNKNOWN> %d-%d", 2 * r + 1, 2 * r + 2);
  }
  std::fill(&fLevels[0][0], &fLevels[0][0] + kNbGroups * kMEVAOCount, kMESilentDBFS);
  fSoloedMonoVAO = fSoloedStereoVAO = fSoloedRAO = -1;
}

// ---- archive ----

void MEMixingInfo::ReadVAO(VostArchiveHandler* handler, MEVAOInfo& vao, bool stereoVAO) {
  // The reads must keep the field order of writeVAO in WriteToArchive; the record has no tags in
  // between that could reveal a shift.
  vao.bStereo = handler->ReadBool();
  const long rao = handler->ReadSInt32();
  vao.fLeftOrMonoGain = handler->ReadFloat();
  vao.fRightGain = handler->ReadFloat();
  vao.fPan = handler->ReadFloat();
  vao.fMuted = handler->ReadFloat();
  CopyName(vao.fName, handler->ReadFixedText(kMEMixerNameSize).c_str());
  vao.fStereoLock = handler->ReadBool();
  // A mono VAO routed to a single channel names the channel; otherwise a channel pair.
  const long raoLimit = vao.bStereo ? kMERAOCount : 2 * kMERAOCount;
  // GetStereoRAOForStereoVAO takes the index as a pair without looking at bStereo, so a channel
  // number must not get in here.
  if (stereoVAO && !vao.bStereo)
    handler->FailRead("a stereo virtual output that does not feed a stereo output");
  // With 64 pairs, a pair index ends at 63 and a single channel at 127. The value is checked while
  // still a long, before it is narrowed to 32 bits.
  if (rao < 0 || rao >= raoLimit)
    handler->FailRead("real output " + std::to_string(rao) + " out of range");
  // The pan test is written as a negated comparison so that NaN fails it too. Gains are linear
  // factors, so zero is allowed and a negative one, which would invert the signal, is not.
  if (!std::isfinite(vao.fLeftOrMonoGain) || !std::isfinite(vao.fRightGain) ||
      vao.fLeftOrMonoGain < 0.0f || vao.fRightGain < 0.0f || !(std::fabs(vao.fPan) <= 1.0f) ||
      !IsValidMute(vao.fMuted))
    handler->FailRead("a virtual output's fader, pan or mute is out of range");
  vao.fRAOIndex = static_cast<int32_t>(rao);
  // The ramp state is not archived. Starting it at the loaded values keeps the first buffer from
  // sliding in from the defaults.
  vao.fOldLeftOrMonoGain = vao.fLeftOrMonoGain;
  vao.fOldRightGain = vao.fRightGain;
  vao.fOldPan = vao.fPan;
  vao.fOldMuted = vao.fMuted;
  // Zero old output gains make the pan laws rise from silence over the first buffer mixed.
  vao.fOldRAOLeftGain = 0.0f;
  vao.fOldRAORightGain = 0.0f;
}

void MEMixingInfo::ReadRAO(VostArchiveHandler* handler, MERAOInfo& rao) {
  rao.fLeftGain = handler->ReadFloat();
  rao.fRightGain = handler->ReadFloat();
  rao.fMuted = handler->ReadFloat();
  CopyName(rao.fName, handler->ReadFixedText(kMEMixerNameSize).c_str());
  if (!std::isfinite(rao.fLeftGain) || !std::isfinite(rao.fRightGain) || rao.fLeftGain < 0.0f ||
      rao.fRightGain < 0.0f || !IsValidMute(rao.fMuted))
    handler->FailRead("a real output's fader or mute is out of range");
  rao.fOldMuted = rao.fMuted;
  // The record carries no lock for a real output, so each one is read back as locked.
  rao.fStereoLock = true;
}

// The order here is the format: document, mono outputs, stereo outputs, real outputs, three solos,
// two counts. The archive constructor reads the same sequence, so a change on one side needs the
// same change on the other. The first write that fails ends the record and returns false.
bool MEMixingInfo::WriteToArchive(VostArchiveHandler* handler) const {
  if (!VostArchivable::WriteToArchive(handler))
    return false;
  // MEMixingDocument does not derive from VostArchivable, so this casts across to the other base
  // of the owning object; the reader casts back the same way.
  if (!handler->WriteCPPObject(dynamic_cast<const VostArchivable*>(fDoc)))
    return false;
  auto writeVAO = [handler](const MEVAOInfo& vao) {
    const long rao = vao.fRAOIndex;
    // The && chain both fixes the field order and stops at the first failure. Names go out as
    // fixed 32-byte fields, the size ReadFixedText asks for.
    return handler->WriteBool(vao.bStereo) && handler->WriteSInt32(rao) &&
           handler->WriteFloat(vao.fLeftOrMonoGain) && handler->WriteFloat(vao.fRightGain) &&
           handler->WriteFloat(vao.fPan) && handler->WriteFloat(vao.fMuted) &&
           handler->WriteRawData(vao.fName, kMEMixerNameSize) &&
           handler->WriteBool(vao.fStereoLock);
  };
  for (const MEVAOInfo& vao : fMonoVAOs) {
    if (!writeVAO(vao))
      return false;
  }
  for (const MEVAOInfo& vao : fStereoVAOs) {
    if (!writeVAO(vao))
      return false;
  }
  for (const MERAOInfo& rao : fRAOs) {
    if (!handler->WriteFloat(rao.fLeftGain) || !handler->WriteFloat(rao.fRightGain) ||
        !handler->WriteFloat(rao.fMuted) || !handler->WriteRawData(rao.fName, kMEMixerNameSize))
      return false;
  }
  const long values[5] = {fSoloedMonoVAO, fSoloedStereoVAO, fSoloedRAO, fUsedStereoVAOs,
                          fUsedMonoVAOs};
  for (const long& value : values) {
    if (!handler->WriteSInt32(value))
      return false;
  }
  return true;
}

// ---- notifications and device ----

void MEMixingInfo::NoteRoutedVAO(bool stereo, long v) {
  // The index comes from a broadcast, so it is checked here before it can push a count beyond the
  // arrays.
  if (v < 0 || v >= kMEVAOCount)
    return;
  int32_t& used = stereo ? fUsedStereoVAOs : fUsedMonoVAOs;
  // The count is a high-water mark and does not shrink when an output is no longer used. With 3 in
  // use, routing to index 5 makes it 6, which takes in 3 and 4 as well.
  if (v < MELoad(used))
    return;
  MEStore(used, static_cast<int32_t>(v + 1));
  // Sent after the store, so a listener that asks for the count at once gets the new one.
  Notify(kVostNotifyMixerVAOCountChanged, 0);
}

void MEMixingInfo::NotificationReceived(ZzBroadcaster*, unsigned long code, void* param) {
  const long value = static_cast<long>(reinterpret_cast<intptr_t>(param));
  if (code == kVostNotifyMonoVAORoutingChanged)
    NoteRoutedVAO(false, value);
  else if (code == kVostNotifyStereoVAORoutingChanged)
    NoteRoutedVAO(true, value);
  else if (code == kVostNotifyOutputDeviceChanged)
    InitCoreAudioDependentInfo();
}

void MEMixingInfo::InitCoreAudioDependentInfo() {
  const TVostOutputDeviceInfo device = TVostMediaEngine::OutputDeviceInfo();
  // At least one frame, so the mirrors exist even when the device reports no buffer size.
  const long frames = device.bufferFrames > 0 ? device.bufferFrames : 1;
  fDoc->LockWrite();
  if (device.frameRate > 0 && device.bufferFrames > 0) {
    const double buffersPerSecond = double(device.frameRate) / double(device.bufferFrames);
    // The meters fall 40 dB per second. At 44100 Hz with 512 frames there are about 86.1 buffers
    // per second, so each buffer takes off about 0.46 dB.
    fMeterFallPerBuffer = static_cast<float>(40.0 / buffersPerSecond);
    // About two seconds of buffers: 86.1 per second is cut to 86 and gives 172. The minimum of 1
    // covers buffers longer than a second, where the cut gives 0.
    fClipHold = std::max<int32_t>(1, 2 * static_cast<int32_t>(buffersPerSecond));
  } else {
    fMeterFallPerBuffer = 0.0f;
    fClipHold = 1;
  }
  // An odd last channel forms no pair, so 5 channels give 2 pairs. The cap keeps the count within
  // fRAOs.
  const int32_t pairs = static_cast<int32_t>(std::min<uint32_t>(device.outputChannels / 2, kMERAOCount));
  MEStore(fNbStereoRAOs, pairs);
  for (int32_t r = 0; r < pairs; ++r) {
    std::snprintf(fRAOs[r].fName, sizeof fRAOs[r].fName, "%s (%d-%d)", device.shortName.c_str(),
                  2 * r + 1, 2 * r + 2);
  }
  // fMirrorFrames starts at 0 and frames is at least 1, so the first call allocates. A later
  // device with the same buffer size keeps the existing mirrors.
  if (frames != fMirrorFrames)
    AllocateVAOMirrorBuffers(frames);
  fDoc->UnlockWrite();
}

void MEMixingInfo::AllocateVAOMirrorBuffers(long frames) {
  DeallocateVAOMirrorBuffers();
  for (long v = 0; v < kMEVAOCount; ++v) {
    // The empty parentheses zero the samples, so a new mirror is silent before its first reset.
    fMonoMirrors[v] = new float[static_cast<size_t>(frames)]();
    fStereoMirrors[v] = new float[static_cast<size_t>(2 * frames)]();
  }
  // Set last: until then it holds the 0 left by DeallocateVAOMirrorBuffers, so it does not
  // announce frames that are not there yet.
  fMirrorFrames = frames;
}

void MEMixingInfo::DeallocateVAOMirrorBuffers() {
  for (long v = 0; v < kMEVAOCount; ++v) {
    delete[] fMonoMirrors[v];
    delete[] fStereoMirrors[v];
    // Cleared pointers make a second call harmless, since delete[] ignores null.
    fMonoMirrors[v] = nullptr;
    fStereoMirrors[v] = nullptr;
  }
  fMirrorFrames = 0;
}

ZzString MEMixingInfo::GetCurrentOutputDeviceShortName() const {
  return ZzString(TVostMediaEngine::OutputDeviceInfo().shortName.c_str());
}

// ---- counts ----

long MEMixingInfo::GetMaxStereoVAOCount() const { return MELoad(fUsedStereoVAOs); }
long MEMixingInfo::GetMaxMonoVAOCount() const { return MELoad(fUsedMonoVAOs); }
long MEMixingInfo::GetMaxMixerDisplayStereoVAOCount() const {
  return std::max<long>(kMEMinDisplayedVAOs, GetMaxStereoVAOCount());
}
long MEMixingInfo::GetMaxMixerDisplayMonoVAOCount() const {
  return std::max<long>(kMEMinDisplayedVAOs, GetMaxMonoVAOCount());
}
long MEMixingInfo::GetMaxStereoRAOCount() const { return MELoad(fNbStereoRAOs); }

// ---- faders ----

float MEMixingInfo::GetMonoVAOLinearGain(long v) const { return MELoad(fMonoVAOs[v].fLeftOrMonoGain); }
float MEMixingInfo::GetStereoVAOLinearGain(long v, bool left) const {
  const MEVAOInfo& vao = fStereoVAOs[v];
  return MELoad(left ? vao.fLeftOrMonoGain : vao.fRightGain);
}
float MEMixingInfo::GetStereoRAOLinearGain(long r, bool left) const {
  return MELoad(left ? fRAOs[r].fLeftGain : fRAOs[r].fRightGain);
}
float MEMixingInfo::GetMonoVAOFaderDB(long v) const { return linearGainTodB(GetMonoVAOLinearGain(v)); }
float MEMixingInfo::GetStereoVAOFaderDB(long v, bool left) const {
  return linearGainTodB(GetStereoVAOLinearGain(v, left));
}
float MEMixingInfo::GetStereoRAOFaderDB(long r, bool left) const {
  return linearGainTodB(GetStereoRAOLinearGain(r, left));
}

void MEMixingInfo::_SetMonoVAOFaderValue(long v, float faderValue) {
  // The scale position becomes dB and then a linear factor, which is what the mix multiplies by.
  // Position 77.7777 is 0 dB and stores 1.0.
  MEStore(fMonoVAOs[v].fLeftOrMonoGain, dBToLinearGain(FaderValueTodB(faderValue)));
}

void MEMixingInfo::SetStereoFader(float& chosen, float& other, bool locked, float faderValue,
                                  long index, unsigned long followCode) {
  const float gain = dBToLinearGain(FaderValueTodB(faderValue));
  MEStore(chosen, gain);
  if (!locked)
    return;
  // With the lock on, both sides take the same gain, so any earlier difference between them is
  // lost at the first move. The message names the side that followed, not the one that was moved.
  MEStore(other, gain);
  Notify(followCode, index);
}

void MEMixingInfo::_SetStereoVAOFaderValue(long v, float faderValue, bool left) {
  MEVAOInfo& vao = fStereoVAOs[v];
  float& chosen = left ? vao.fLeftOrMonoGain : vao.fRightGain;
  float& other = left ? vao.fRightGain : vao.fLeftOrMonoGain;
  SetStereoFader(chosen, other, vao.fStereoLock, faderValue, v,
                 left ? kVostNotifyMixerStereoVAORightFollowed : kVostNotifyMixerStereoVAOLeftFollowed);
}

void MEMixingInfo::_SetStereoRAOFaderValue(long r, float faderValue, bool left) {
  MERAOInfo& rao = fRAOs[r];
  float& chosen = left ? rao.fLeftGain : rao.fRightGain;
  float& other = left ? rao.fRightGain : rao.fLeftGain;
  SetStereoFader(chosen, other, rao.fStereoLock, faderValue, r,
                 left ? kVostNotifyMixerRAORightFollowed : kVostNotifyMixerRAOLeftFollowed);
}

// ---- pans, mutes, routing ----

float MEMixingInfo::GetMonoVAOPanning(long v) const { return MELoad(fMonoVAOs[v].fPan); }
float MEMixingInfo::GetStereoVAOPanning(long v) const { return MELoad(fStereoVAOs[v].fPan); }
void MEMixingInfo::_SetMonoVAOPanning(long v, float pan) {
  // The pan laws use the pan as an angle. Beyond -1 or 1 a cosine or sine would change sign and
  // invert one side.
  MEStore(fMonoVAOs[v].fPan, std::clamp(pan, -1.0f, 1.0f));
}
void MEMixingInfo::_SetStereoVAOPanning(long v, float pan) {
  MEStore(fStereoVAOs[v].fPan, std::clamp(pan, -1.0f, 1.0f));
}

// fMuted is a factor on the signal, not a flag: 0 is muted and 1 is open.
bool MEMixingInfo::IsMonoVAOMuted(long v) const { return MELoad(fMonoVAOs[v].fMuted) == 0.0f; }
bool MEMixingInfo::IsStereoVAOMuted(long v) const { return MELoad(fStereoVAOs[v].fMuted) == 0.0f; }
bool MEMixingInfo::IsStereoRAOMuted(long r) const { return MELoad(fRAOs[r].fMuted) == 0.0f; }
void MEMixingInfo::_SetMonoVAOMute(long v, bool muted) {
  MEStore(fMonoVAOs[v].fMuted, muted ? 0.0f : 1.0f);
}
void MEMixingInfo::_SetStereoVAOMute(long v, bool muted) {
  MEStore(fStereoVAOs[v].fMuted, muted ? 0.0f : 1.0f);
}
void MEMixingInfo::_SetStereoRAOMute(long r, bool muted) {
  MEStore(fRAOs[r].fMuted, muted ? 0.0f : 1.0f);
}

// Without any stereo real output nothing reaches the device: every VAO counts as muted
// through its output.
bool MEMixingInfo::IsMonoVAOMutedThroughMutedRAO(long v) const {
  // The routing getter falls back to pair 0 when the device lacks the chosen pair, so without this
  // test the answer would be the mute of a pair that does not exist.
  if (GetMaxStereoRAOCount() == 0)
    return true;
  return IsStereoRAOMuted(GetStereoRAOForMonoVAO(v));
}

bool MEMixingInfo::IsStereoVAOMutedThroughMutedRAO(long v) const {
  if (GetMaxStereoRAOCount() == 0)
    return true;
  return IsStereoRAOMuted(GetStereoRAOForStereoVAO(v));
}

// A mono VAO on a single device channel feeds the pair holding that channel: its mute and
// its pan both take that pair.
long MEMixingInfo::GetStereoRAOForMonoVAO(long v) const {
  const MEVAOInfo& vao = fMonoVAOs[v];
  const long index = MELoad(vao.fRAOIndex);
  // Channels 2r and 2r+1 belong to pair r, so channel 5 gives pair 2. A pair the device lacks
  // falls back to 0 while the stored routing stays, so it applies again when a larger device
  // returns.
  const long r = MELoad(vao.bStereo) ? index : index / 2;
  return r >= 0 && r < GetMaxStereoRAOCount() ? r : 0;
}
long MEMixingInfo::GetStereoRAOForStereoVAO(long v) const {
  const long r = MELoad(fStereoVAOs[v].fRAOIndex);
  return r < GetMaxStereoRAOCount() ? r : 0;
}
bool MEMixingInfo::IsMonoVAORoutedToStereoRAO(long v) const { return MELoad(fMonoVAOs[v].bStereo); }

void MEMixingInfo::_SetStereoRAOForMonoVAO(long v, long r) {
  // The setter does not touch the used counts; those rise only through the routing notifications.
  MEStore(fMonoVAOs[v].fRAOIndex, static_cast<int32_t>(r));
  MEStore(fMonoVAOs[v].bStereo, true);
}
void MEMixingInfo::_SetStereoRAOForStereoVAO(long v, long r) {
  MEStore(fStereoVAOs[v].fRAOIndex, static_cast<int32_t>(r));
  MEStore(fStereoVAOs[v].bStereo, true);
}
void MEMixingInfo::_SetMonoRAOForMonoVAO(long v, long channel) {
  // From here on fRAOIndex is a device channel, not a pair, and bStereo tells readers which of the
  // two it is.
  MEStore(fMonoVAOs[v].fRAOIndex, static_cast<int32_t>(channel));
  MEStore(fMonoVAOs[v].bStereo, false);
}

// ---- names, locks, records ----

void MEMixingInfo::_SetMonoVAOName(long v, const char* name) { CopyName(fMonoVAOs[v].fName, name); }
void MEMixingInfo::_SetStereoVAOName(long v, const char* name) { CopyName(fStereoVAOs[v].fName, name); }
void MEMixingInfo::_SetStereoRAOName(long r, const char* name) { CopyName(fRAOs[r].fName, name); }
bool MEMixingInfo::GetStereoVAOLock(long v) const { return fStereoVAOs[v].fStereoLock; }
bool MEMixingInfo::GetStereoRAOLock(long r) const { return fRAOs[r].fStereoLock; }
void MEMixingInfo::_SetStereoVAOLock(long v, bool locked) { fStereoVAOs[v].fStereoLock = locked; }
void MEMixingInfo::_SetStereoRAOLock(long r, bool locked) { fRAOs[r].fStereoLock = locked; }

// The callback may be writing the ramp fields during the copy, so each shared value is loaded on
// its own. Name and lock belong to the interface thread and are copied plainly.
MEVAOInfo MEMixingInfo::CopyOf(const MEVAOInfo& info) {
  MEVAOInfo copy;
  copy.bStereo = MELoad(info.bStereo);
  copy.fRAOIndex = MELoad(info.fRAOIndex);
  copy.fLeftOrMonoGain = MELoad(info.fLeftOrMonoGain);
  copy.fOldLeftOrMonoGain = MELoad(info.fOldLeftOrMonoGain);
  copy.fRightGain = MELoad(info.fRightGain);
  copy.fOldRightGain = MELoad(info.fOldRightGain);
  copy.fOldRAOLeftGain = MELoad(info.fOldRAOLeftGain);
  copy.fOldRAORightGain = MELoad(info.fOldRAORightGain);
  copy.fPan = MELoad(info.fPan);
  copy.fOldPan = MELoad(info.fOldPan);
  copy.fMuted = MELoad(info.fMuted);
  copy.fOldMuted = MELoad(info.fOldMuted);
  std::memcpy(copy.fName, info.fName, sizeof copy.fName);
  copy.fStereoLock = info.fStereoLock;
  return copy;
}

MERAOInfo MEMixingInfo::CopyOf(const MERAOInfo& info) {
  MERAOInfo copy;
  copy.fLeftGain = MELoad(info.fLeftGain);
  copy.fRightGain = MELoad(info.fRightGain);
  copy.fMuted = MELoad(info.fMuted);
  copy.fOldMuted = MELoad(info.fOldMuted);
  std::memcpy(copy.fName, info.fName, sizeof copy.fName);
  copy.fStereoLock = info.fStereoLock;
  return copy;
}

void MEMixingInfo::Restore(MEVAOInfo& into, const MEVAOInfo& from) {
  // The fOld fields are left out on purpose: they describe what was last heard, and the next
  // buffer ramps from there to the restored values.
  MEStore(into.bStereo, from.bStereo);
  MEStore(into.fRAOIndex, from.fRAOIndex);
  MEStore(into.fLeftOrMonoGain, from.fLeftOrMonoGain);
  MEStore(into.fRightGain, from.fRightGain);
  MEStore(into.fPan, std::clamp(from.fPan, -1.0f, 1.0f));
  MEStore(into.fMuted, from.fMuted);
  CopyName(into.fName, from.fName);
  into.fStereoLock = from.fStereoLock;
}

void MEMixingInfo::_SetStereoRAOMapping(long r, const MERAOInfo& info) {
  MERAOInfo& rao = fRAOs[r];
  MEStore(rao.fLeftGain, info.fLeftGain);
  MEStore(rao.fRightGain, info.fRightGain);
  MEStore(rao.fMuted, info.fMuted);
  CopyName(rao.fName, info.fName);
  rao.fStereoLock = info.fStereoLock;
}

// ---- solos ----

long MEMixingInfo::GetSoloedMonoVAO() const { return MELoad(fSoloedMonoVAO); }
long MEMixingInfo::GetSoloedStereoVAO() const { return MELoad(fSoloedStereoVAO); }
long MEMixingInfo::GetSoloedStereoRAO() const { return MELoad(fSoloedRAO); }

void MEMixingInfo::_SetSoloedMonoVAO(long v) {
  // Mono and stereo solos are kept apart, so setting one does not clear the other. The store
  // precedes the message, so listeners read the new solo.
  MEStore(fSoloedMonoVAO, static_cast<int32_t>(v));
  Notify(kVostNotifyMixerMonoVAOSoloChanged, v);
}
void MEMixingInfo::_SetSoloedStereoVAO(long v) {
  MEStore(fSoloedStereoVAO, static_cast<int32_t>(v));
  Notify(kVostNotifyMixerStereoVAOSoloChanged, v);
}
void MEMixingInfo::_SetSoloedStereoRAO(long r) {
  MEStore(fSoloedRAO, static_cast<int32_t>(r));
  Notify(kVostNotifyMixerRAOSoloChanged, r);
}

// ---- meters (interface side) ----

float MEMixingInfo::MeterLevel(int group, long i) const { return MELoad(fLevels[group][i]); }
bool MEMixingInfo::IsClipped(int group, long i) const { return MELoad(fClipped[group][i]); }
// The hold counter is left to the callback, which sets it afresh at the next clip.
void MEMixingInfo::ResetClip(int group, long i) { MEStore(fClipped[group][i], false); }
