#include "Source/Vost/_ME/MEWSObjAudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "Source/QUEX/VQUEXPlugin.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/_ME/MEVAOMixer.h"

namespace {

bool Overlaps(const TVostWSObj* obj, long long pos, long frames) {
  const VostTime start = obj->GetAbsoluteStartTime();
  return start < pos + frames && pos < start + obj->GetDuration();
}

bool IsStereoClip(const MEAudioClip* clip) {
  return clip->GetClipData() != nullptr && clip->GetClipData()->GetNbChannels() == 2;
}

}  // namespace

// ---- construction and archive ----

MEWSObjAudioPlayer::MEWSObjAudioPlayer(TVostWSObj* root, long playerIndex)
    : fRootObj(root), fPlayerIndex(playerIndex) {
  SubscribeToDoc();
  RecreateTrackMapping();
}

MEWSObjAudioPlayer::MEWSObjAudioPlayer(VostArchiveHandler* handler) : VostArchivable(handler) {
  fRootObj = dynamic_cast<TVostWSObj*>(handler->ReadCPPObject());
  if (fRootObj == nullptr) handler->FailRead("a player has no root object");
  fPlayerIndex = handler->ReadSInt32();
  if (fPlayerIndex < 0 || fPlayerIndex >= kMEMaxAudioPlayers)
    handler->FailRead("a player's index lies outside the clips' track tables");
  fPlayPos.store(handler->ReadVostTime());
  fLLocator.store(handler->ReadVostTime());
  fRLocator.store(handler->ReadVostTime());
  fIsLooping.store(handler->ReadBool());
  SubscribeToDoc();
}

MEWSObjAudioPlayer::~MEWSObjAudioPlayer() {
  if (fSubscribed) GetDoc()->GetBroadcaster()->Unsubscribe(this);
  // Each track stops its feeder before its chunk list goes.
  fTracks.clear();
}

void MEWSObjAudioPlayer::SubscribeToDoc() {
  TVostDoc* doc = GetDoc();
  if (doc == nullptr) return;
  doc->GetBroadcaster()->Subscribe(this);
  fSubscribed = true;
}

bool MEWSObjAudioPlayer::WriteToArchive(VostArchiveHandler* handler) const {
  return VostArchivable::WriteToArchive(handler) && handler->WriteCPPObject(fRootObj) &&
         handler->WriteSInt32(static_cast<int32_t>(fPlayerIndex)) &&
         handler->WriteVostTime(GetPlayPos()) && handler->WriteVostTime(GetLLocator()) &&
         handler->WriteVostTime(GetRLocator()) && handler->WriteBool(IsLooping());
}

TVostDoc* MEWSObjAudioPlayer::GetDoc() const { return fRootObj == nullptr ? nullptr : fRootObj->GetDoc(); }

void MEWSObjAudioPlayer::GetLoopForTracks(VostTime* left, VostTime* right, bool* looping) const {
  *left = GetLLocator();
  *right = GetRLocator();
  *looping = IsLooping();
}

// ---- transport ----

void MEWSObjAudioPlayer::Play() {
  fHasPlayedOnce.store(true, std::memory_order_relaxed);
  fIsPlaying.store(true, std::memory_order_relaxed);
}

void MEWSObjAudioPlayer::Stop() {
  TVostDoc* doc = GetDoc();
  if (doc != nullptr) doc->LockWrite();
  StopFromOutput();
  if (doc != nullptr) doc->UnlockWrite();
}

void MEWSObjAudioPlayer::StopFromOutput() {
  fIsPlaying.store(false, std::memory_order_relaxed);
  if (fRootObj != nullptr) fRootObj->ResetRecursive();
}

void MEWSObjAudioPlayer::Preroll(long long pos) {
  for (const auto& track : fTracks) track->Preroll(pos);
}

// ---- track mapping ----

void GrabAudioClipsVisitorFunction(TVostWSObj* obj, std::vector<MEAudioClip*>* clips) {
  if (obj->GetType() == VostWSObjType::kAudioClip) clips->push_back(static_cast<MEAudioClip*>(obj));
  for (long i = 0; i < obj->GetChildrenCount(); ++i) GrabAudioClipsVisitorFunction(obj->GetChild(i), clips);
}

bool CompareAudioClips(const MEAudioClip* a, const MEAudioClip* b) {
  return a->GetAbsoluteStartTime() < b->GetAbsoluteStartTime();
}

namespace {

// The tracks being filled, each with the end of its last clip and whether it is stereo: finds
// the first track (lowest index) of a kind whose last clip ends by a time, in O(log tracks)
// through one tree of minimum ends per kind. A track of the other kind is never free.
class MEFreeTrackFinder {
 public:
  // The first track of the kind free at `start`, or -1 when none is.
  long FirstFreeAt(bool stereo, VostTime start) const {
    const std::vector<VostTime>& tree = fEnds[stereo ? 1 : 0];
    if (fLeaves == 0 || tree[1] > start) return -1;
    size_t node = 1;
    while (node < fLeaves) node = tree[2 * node] <= start ? 2 * node : 2 * node + 1;
    // A leaf past the last track holds kNever, which only a start of kNever itself reaches.
    const long track = static_cast<long>(node - fLeaves);
    return track < fCount ? track : -1;
  }
  long Add(bool stereo, VostTime end) {
    const long track = fCount++;
    if (static_cast<size_t>(fCount) > fLeaves) Grow();
    SetEnd(track, stereo, end);
    return track;
  }
  void SetEnd(long track, bool stereo, VostTime end) {
    std::vector<VostTime>& tree = fEnds[stereo ? 1 : 0];
    size_t node = fLeaves + static_cast<size_t>(track);
    tree[node] = end;
    for (node /= 2; node >= 1; node /= 2) tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
  }
  long GetCount() const { return fCount; }

 private:
  static constexpr VostTime kNever = std::numeric_limits<VostTime>::max();
  void Grow() {
    const size_t leaves = std::max<size_t>(16, 2 * fLeaves);
    for (std::vector<VostTime>& tree : fEnds) {
      std::vector<VostTime> grown(2 * leaves, kNever);
      for (size_t i = 0; i < fLeaves; ++i) grown[leaves + i] = tree[fLeaves + i];
      for (size_t node = leaves - 1; node >= 1; --node)
        grown[node] = std::min(grown[2 * node], grown[2 * node + 1]);
      tree = std::move(grown);
    }
    fLeaves = leaves;
  }
  std::vector<VostTime> fEnds[2];
  size_t fLeaves = 0;
  long fCount = 0;
};

}  // namespace

// The clips come sorted by start. Each goes onto the first track whose last clip has ended by
// its start and whose first clip was of its kind (mono or stereo), or onto a new track: the
// same layout as filling track 0 with every clip that fits in turn, then track 1 with those
// left, and so on, in n log(tracks) rather than n × tracks.
long MEWSObjAudioPlayer::PackClips(const std::vector<MEAudioClip*>& clips, std::vector<long>* tracks) {
  tracks->assign(clips.size(), -1);
  MEFreeTrackFinder finder;
  for (size_t i = 0; i < clips.size(); ++i) {
    MEAudioClip* clip = clips[i];
    const bool stereo = IsStereoClip(clip);
    const VostTime start = clip->GetAbsoluteStartTime();
    const VostTime end = start + clip->GetDuration();
    long track = finder.FirstFreeAt(stereo, start);
    if (track < 0)
      track = finder.Add(stereo, end);
    else
      finder.SetEnd(track, stereo, end);
    clip->SetTrackAssigned(true);
    (*tracks)[i] = track;
  }
  return finder.GetCount();
}

void MEWSObjAudioPlayer::RecreateTrackMapping() {
  if (fRootObj == nullptr) return;
  std::vector<MEAudioClip*> clips;
  GrabAudioClipsVisitorFunction(fRootObj, &clips);
  for (MEAudioClip* clip : clips) clip->SetTrackAssigned(false);
  std::stable_sort(clips.begin(), clips.end(), CompareAudioClips);
  // Only the interface thread changes the tree, so the packing, the new chunk lists and the
  // new tracks (each starts its feeder thread) are all made before the write lock; under it
  // the clips get their tracks and the used tracks swap in their lists, so no block sees a
  // half-built mapping. The old lists are released after the lock.
  std::vector<long> assigned;
  const long count = PackClips(clips, &assigned);
  PerhapsCreateNewTracks(count);
  struct TrackPlan {
    std::vector<MEAudioChunk> chunks;
    bool stereo = false;
    VostTime end = 0;
  };
  std::vector<TrackPlan> plans(static_cast<size_t>(count));
  // A chunk copied into a longer list is retained again: each list is made at its size.
  std::vector<size_t> sizes(static_cast<size_t>(count));
  for (size_t i = 0; i < clips.size(); ++i)
    sizes[static_cast<size_t>(assigned[i])] += 1 + static_cast<size_t>(clips[i]->GetClipData()->GetTrimmedList().GetNbChunks());
  for (size_t t = 0; t < plans.size(); ++t) plans[t].chunks.reserve(sizes[t]);
  TVostDoc* doc = GetDoc();
  for (size_t i = 0; i < clips.size(); ++i) {
    const MEAudioClip* clip = clips[i];
    TrackPlan& plan = plans[static_cast<size_t>(assigned[i])];
    plan.stereo = IsStereoClip(clip);
    const VostTime start = clip->GetAbsoluteStartTime();
    if (plan.end < start) plan.chunks.push_back(MEAudioChunk::CreateSilentChunk(doc, start - plan.end));
    plan.end = start + clip->GetDuration();
    const MEAudioChunkList& list = clip->GetClipData()->GetTrimmedList();
    for (long c = 0; c < list.GetNbChunks(); ++c) plan.chunks.push_back(list.GetChunk(c));
  }
  doc->LockWrite();
  const auto locked = std::chrono::steady_clock::now();
  for (size_t i = 0; i < clips.size(); ++i)
    clips[i]->SetAudioTrackForPlayer(static_cast<unsigned long>(fPlayerIndex), assigned[i]);
  for (long t = 0; t < count; ++t) {
    TrackPlan& plan = plans[static_cast<size_t>(t)];
    GetTrack(t)->AdoptChunkList(&plan.chunks, plan.stereo);
    GetTrack(t)->SetEndTime(plan.end);
  }
  fNbUsedTracks = count;
  fLastMappingLockNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - locked).count();
  doc->UnlockWrite();
  PerhapsDeleteUnusedTracks(count);
}

void MEWSObjAudioPlayer::LetGoOfTracks() {
  TVostDoc* doc = GetDoc();
  doc->LockWrite();
  fNbUsedTracks = 0;
  doc->UnlockWrite();
  PerhapsDeleteUnusedTracks(0);
}

void MEWSObjAudioPlayer::PerhapsCreateNewTracks(long count) {
  while (GetNbTracks() < count) {
    fTracks.push_back(std::make_unique<MEAudioTrackPlayer>(this));
    fTracks.back()->SetAnnouncePhase(MEAudioTrackPlayer::AnnouncePhaseForTrack(GetNbTracks() - 1));
  }
}

void MEWSObjAudioPlayer::PerhapsDeleteUnusedTracks(long count) {
  // The last made goes first: the feeders opened their chunk files roughly in the order of
  // their tracks, and the system's list of open files, newest first, is searched for each
  // file closed, so a thousand tracks ended from the first would search it a thousand
  // times from end to end.
  while (GetNbTracks() > count) fTracks.pop_back();
}

// ---- mixing ----

void MEWSObjAudioPlayer::MixCurrentDataInRAO(float* raoBuffer, unsigned long raoChannels,
                                             float** workBuffers, unsigned long frames) {
  if (!IsPlaying()) return;
  const long n = static_cast<long>(frames);
  const long ch = static_cast<long>(raoChannels & ~1UL);
  const VostTime p = GetPlayPos();
  const VostTime l = GetLLocator();
  const VostTime r = GetRLocator();
  VostTime next = p + n;
  if (IsLooping() && p < r && l < r && !(p < l && p + n <= r)) {
    long mixed = 0;
    VostTime s = p;
    const VostTime e = p + n;
    auto stretch = [&](VostTime from, long count) {
      MixDataInRAO(raoBuffer + mixed * ch, mixed, workBuffers, from, count);
      mixed += count;
    };
    if (p < l) {
      stretch(p, static_cast<long>(l - p));
      s = l;
    }
    const VostTime len = r - l;
    const VostTime q0 = (s - l) / len, r0 = (s - l) % len;
    const VostTime q1 = (e - l) / len, r1 = (e - l) % len;
    if (q1 == q0) {
      stretch(l + r0, static_cast<long>(r1 - r0));
    } else {
      stretch(l + r0, static_cast<long>(len - r0));
      for (VostTime q = q0 + 1; q < q1; ++q) stretch(l, static_cast<long>(len));
      if (r1 > 0) stretch(l, static_cast<long>(r1));
    }
    next = l + r1;
  } else {
    MixDataInRAO(raoBuffer, 0, workBuffers, p, n);
  }
  if (GetPosInDocIncrementation()) fPlayPos.store(next, std::memory_order_relaxed);
}

void MEWSObjAudioPlayer::MixDataInRAO(float* raoBuffer, long offset, float** workBuffers, long long pos,
                                      long frames) {
  for (long i = 0; i < fRootObj->GetChildrenCount(); ++i) {
    TVostWSObj* child = fRootObj->GetChild(i);
    if (child == nullptr || !Overlaps(child, pos, frames) || fMixer == nullptr) continue;
    const MEVAORouting routing = child->GetVAORouting();
    const bool stereo = routing.bStereo;
    const long v = routing.index;
    if (stereo ? fMixer->IsStereoVAOMuted(v) : fMixer->IsMonoVAOMuted(v)) continue;
    std::fill_n(workBuffers[0], frames * (stereo ? 2 : 1), 0.0f);
    MixObjectData(1.0f, 1.0f, stereo, child, workBuffers, 0, pos, frames);
    fMixer->AttenuateVAOBuffer(stereo, v, workBuffers[0], frames);
    fMixer->AddBufferToVAOMirrorBuffer(stereo, v, workBuffers[0], offset, frames);
    if (stereo ? fMixer->IsStereoVAOMutedThroughMutedRAO(v) : fMixer->IsMonoVAOMutedThroughMutedRAO(v))
      continue;
    if (stereo)
      fMixer->MixMapPanStereoVAOIntoRAOBuffer(raoBuffer, static_cast<unsigned long>(v), workBuffers[0],
                                              static_cast<unsigned long>(frames));
    else
      fMixer->MixMapPanMonoVAOIntoRAOBuffer(raoBuffer, static_cast<unsigned long>(v), workBuffers[0],
                                            static_cast<unsigned long>(frames));
  }
  // Every used track's ring advances by the frames mixed, audible or not.
  for (long t = 0; t < fNbUsedTracks; ++t) GetTrack(t)->QueueNextBit(pos, frames);
}

void MEWSObjAudioPlayer::MixObjectData(float gainStart, float gainEnd, bool stereo, TVostWSObj* obj,
                                       float** workBuffers, long level, long long pos, long frames) {
  if (level + 2 > kMEMixWorkBufferCount - 1) return;
  const long track = obj->GetAudioTrackForPlayer(static_cast<unsigned long>(fPlayerIndex));
  if (!Overlaps(obj, pos, frames)) return;
  const long samplesPerFrame = stereo ? 2 : 1;
  const float oldGain = obj->GetOldAudioGain();
  const float gain = obj->GetAudioGain();
  if (track != -1 && track < fNbUsedTracks) {
    const VostTime start = obj->GetAbsoluteStartTime();
    const long skipStart = static_cast<long>(std::max<VostTime>(0, start - pos));
    const long skipEnd = static_cast<long>(std::max<VostTime>(0, (pos + frames) - (start + obj->GetDuration())));
    const float a = gainStart * oldGain;
    const float b = gainEnd * gain;
    if (stereo)
      MixFromTrackToStereoBuffer(a, b, track, workBuffers, level, frames, skipStart, skipEnd);
    else
      MixFromTrackToMonoBuffer(a, b, track, workBuffers, level, frames, skipStart, skipEnd);
  } else if (obj->GetType() == VostWSObjType::kAudioProcessor) {
    float* input = workBuffers[level + 2];
    float* output = workBuffers[level + 1];
    std::fill_n(input, frames * samplesPerFrame, 0.0f);
    for (long i = 0; i < obj->GetChildrenCount(); ++i)
      MixObjectData(gainStart, gainEnd, stereo, obj->GetChild(i), workBuffers, level + 2, pos, frames);
    VQUEXPlugin* plugin = obj->GetRealTimePlugin();
    plugin->fInBufferPtr[0] = input;
    plugin->fOutBufferPtr[0] = output;
    plugin->fNbInChannels[0] = static_cast<int32_t>(samplesPerFrame);
    plugin->fNbOutChannels[0] = static_cast<int32_t>(samplesPerFrame);
    plugin->ProtectedProcessFramesOverwrite(frames);
    float* dst = workBuffers[level];
    const float step = (gain - oldGain) / static_cast<float>(frames);
    float g = oldGain;
    for (long f = 0; f < frames; ++f) {
      for (long c = 0; c < samplesPerFrame; ++c) dst[f * samplesPerFrame + c] += g * output[f * samplesPerFrame + c];
      g += step;
    }
  } else if (track == -1) {
    for (long i = 0; i < obj->GetChildrenCount(); ++i)
      MixObjectData(gainStart * oldGain, gainEnd * gain, stereo, obj->GetChild(i), workBuffers, level, pos,
                    frames);
  }
  obj->SetOldAudioGain(gain);
}

void MEWSObjAudioPlayer::MixFromTrackToStereoBuffer(float gainStart, float gainEnd, long track,
                                                    float** workBuffers, long level, long frames,
                                                    long skipStart, long skipEnd) {
  const MEAudioTrackPlayer* player = GetTrack(track);
  float* dst = workBuffers[level];
  if (player->IsStereo()) {
    player->MixFromRingBuffer(gainStart, gainEnd, dst, frames, skipStart, skipEnd);
    return;
  }
  float* scratch = workBuffers[level + 1];
  std::fill_n(scratch, frames, 0.0f);
  player->MixFromRingBuffer(gainStart, gainEnd, scratch, frames, skipStart, skipEnd);
  for (long i = skipStart; i < frames - skipEnd; ++i) {
    dst[2 * i] += scratch[i];
    dst[2 * i + 1] += scratch[i];
  }
}

void MEWSObjAudioPlayer::MixFromTrackToMonoBuffer(float gainStart, float gainEnd, long track,
                                                  float** workBuffers, long level, long frames,
                                                  long skipStart, long skipEnd) {
  const MEAudioTrackPlayer* player = GetTrack(track);
  float* dst = workBuffers[level];
  if (!player->IsStereo()) {
    player->MixFromRingBuffer(gainStart, gainEnd, dst, frames, skipStart, skipEnd);
    return;
  }
  float* scratch = workBuffers[level + 1];
  std::fill_n(scratch, 2 * frames, 0.0f);
  player->MixFromRingBuffer(gainStart, gainEnd, scratch, frames, skipStart, skipEnd);
  for (long i = skipStart; i < frames - skipEnd; ++i) dst[i] += scratch[2 * i] + scratch[2 * i + 1];
}
