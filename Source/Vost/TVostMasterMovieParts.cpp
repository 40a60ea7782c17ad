/*
 * Turns the layers shown in a stretch of time into QuickTime tracks. Each chunk covers one time
 * range and builds a tree of nodes: clips at the leaves, effects and transitions above them. A
 * hierarchy element is a matching tree of real tracks, which can serve several chunks as long as
 * the shape fits. Copying a chunk walks both trees together and writes sources before the track
 * that reads them. Clip video comes from one disabled track that holds whole source files end to
 * end, so files must be added there before chunk lists are copied. Chunks share hosts by use
 * count, and nodes hold uses on their objects only while the movie counts uses.
 */
#include "Source/Vost/TVostMasterMovieParts.h"

#include <algorithm>

#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostChunkList.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostVideoDocumentServices.h"
#include "Zz/ZzException.h"

namespace {

// Tags that tell a track's two video inputs apart in its input map.
constexpr QTFourCC kInputSourceA = QTMakeFourCC("srcA");
constexpr QTFourCC kInputSourceB = QTMakeFourCC("srcB");

bool IsContainerType(VostWSObjType type) {
  return type == VostWSObjType::kContainer || type == VostWSObjType::kAudioProcessor ||
         type == VostWSObjType::kTopLevelContainer;
}

// Track indexes start at 1, hence the loop bounds. Gives null for a movie without video, which the
// caller has to check.
QTTrack* FirstVideoTrack(const QTMovie& movie) {
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    QTTrack* track = movie.GetIndTrack(i);
    if (track->GetKind() == QTTrackKind::Video)
      return track;
  }
  return nullptr;
}

}  // namespace

// ---- tracks ----

TVostMasterMovieTrack::TVostMasterMovieTrack(TVostMasterMovie* movie, TVostMasterMovieTrack* sourceA,
                                             TVostMasterMovieTrack* sourceB, int16_t layer,
                                             VostMasterTrackKind kind)
    : fSourceA(sourceA), fSourceB(sourceB), fKind(kind), fMovie(movie) {
  QTMovie* qtMovie = movie->GetMovie();
  QTTrack* track = qtMovie->NewTrack(movie->GetWidth(), movie->GetHeight(), 0);
  // Only the ID is kept. GetQTTrack looks the track up again on each call, so no stale pointer is
  // held if the track or movie goes away.
  fTrackID = track->GetID();
  const bool text = kind != VostMasterTrackKind::kVideo;
  track->NewMedia(text ? kQTTextMediaType : kQTVideoMediaType, movie->GetTimeScale());
  // Source tracks must exist before this one, since their IDs are referenced here. A second source
  // counts only when there is a first.
  if (fSourceA) {
    std::vector<QTInputMapEntry> map;
    map.push_back({track->AddReference(kQTSourceReference, fSourceA->GetTrackID()), kQTVideoMediaType,
                   kInputSourceA});
    if (fSourceB)
      map.push_back({track->AddReference(kQTSourceReference, fSourceB->GetTrackID()), kQTVideoMediaType,
                     kInputSourceB});
    track->SetInputMap(std::move(map));
  }
  // Fills the whole movie length with background, so stretches that no chunk writes still have
  // content.
  movie->CopyBackgroundInTrack(*track, 0, movie->GetEnd());
  track->SetLayer(layer);
}

TVostMasterMovieTrack::~TVostMasterMovieTrack() {
  // The lookup gives null when the movie or the track is already gone, and then there is nothing
  // to dispose.
  if (QTTrack* track = GetQTTrack())
    fMovie->GetMovie()->DisposeTrack(track);
}

QTTrack* TVostMasterMovieTrack::GetQTTrack() const {
  QTMovie* movie = fMovie ? fMovie->GetMovie() : nullptr;
  return movie ? movie->GetTrack(fTrackID) : nullptr;
}

TVostMasterMovieTextTrack::TVostMasterMovieTextTrack(TVostMasterMovie* movie)
    : TVostMasterMovieTrack(movie, nullptr, nullptr, kVostTextTrackLayer, VostMasterTrackKind::kText) {
  if (QTMedia* media = GetQTTrack()->GetMedia())
    media->SetPlayHints(kVostHighQualityPlayHint, kVostHighQualityPlayHint);
}

// ---- layer-tree nodes ----

TVostMasterMovieChunkHierarchyElement::TVostMasterMovieChunkHierarchyElement(
    TVideoObject* object, TVideoObject* parent, TVostMasterMovieChunk* chunk,
    TVostMasterMovieChunkHierarchyElement* backLink)
    : fChunk(chunk),
      fObject(object),
      fParentObject(parent),
      fBackLink(backLink),
      fHoldsUse(!chunk || !chunk->GetMovie() || chunk->GetMovie()->CountsUses()) {
  // This use is paired with the Release in the destructor. fHoldsUse records whether it was taken,
  // so a node made while the movie doesn't count uses never gives back one it didn't take.
  if (fObject && fHoldsUse)
    fObject->AddRef();
}

TVostMasterMovieChunkHierarchyElement::~TVostMasterMovieChunkHierarchyElement() {
  fSourceA.reset();
  fSourceB.reset();
  if (fObject && fHoldsUse)
    fObject->Release();
}

// Clears the flag through the whole subtree without releasing anything; the destructors then skip
// their Release. HoldUses is the way back, and takes a fresh use for each node that has none.
void TVostMasterMovieChunkHierarchyElement::ForgetUses() {
  fHoldsUse = false;
  if (fSourceA)
    fSourceA->ForgetUses();
  if (fSourceB)
    fSourceB->ForgetUses();
}

void TVostMasterMovieChunkHierarchyElement::HoldUses() {
  // The check on the flag makes repeated calls harmless: a node that already holds its use doesn't
  // take a second one.
  if (!fHoldsUse && fObject)
    fObject->AddRef();
  fHoldsUse = true;
  if (fSourceA)
    fSourceA->HoldUses();
  if (fSourceB)
    fSourceB->HoldUses();
}

// Takes ownership and destroys the previous source A. The back link is rewritten here, so a
// subtree may be built with a provisional one and attached later.
void TVostMasterMovieChunkHierarchyElement::SetSourceA(std::unique_ptr<TVostMasterMovieChunkHierarchyElement> node) {
  fSourceA = std::move(node);
  if (fSourceA)
    fSourceA->fBackLink = this;
}

// Unlike SetSourceA, this hands the old subtree to the caller instead of destroying it. Its back
// link still points at this node until it is attached elsewhere.
std::unique_ptr<TVostMasterMovieChunkHierarchyElement> TVostMasterMovieChunkHierarchyElement::ExchangeSourceA(
    std::unique_ptr<TVostMasterMovieChunkHierarchyElement> node) {
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> replaced = std::move(fSourceA);
  SetSourceA(std::move(node));
  return replaced;
}

void TVostMasterMovieChunkHierarchyElement::SetSourceB(std::unique_ptr<TVostMasterMovieChunkHierarchyElement> node) {
  fSourceB = std::move(node);
  if (fSourceB)
    fSourceB->fBackLink = this;
}

std::unique_ptr<TVostMasterMovieChunkHierarchyElement> TVostMasterMovieChunkHierarchyElement::NodeFor(
    TVideoObject* object, TVideoObject* parent, TVostMasterMovieChunkHierarchyElement* back) {
  auto node = std::make_unique<TVostMasterMovieChunkHierarchyElement>(object, parent, fChunk, back);
  return node;
}

// Gathers the children that become picture layers in the chunk's time range. Keyed text clips go
// to the chunk's text list instead, and transitions are left out because CreateTransitions puts
// them in as joining nodes. Needs a chunk with a movie, although the constructor accepts a null
// chunk.
void TVostMasterMovieChunkHierarchyElement::CollectLayers(TVideoObject* object, std::vector<TVideoObject*>& layers) {
  const VostTime cs = fChunk->GetStart();
  const VostTime ce = fChunk->GetEnd();
  const TVostMasterMovie* movie = fChunk->GetMovie();
  for (long i = 0; i < object->GetChildrenCount(); ++i) {
    TVostWSObj* child = object->GetChild(i);
    auto* video = dynamic_cast<TVideoObject*>(child);
    if (!video || !movie->ShowsVideoDuring(child, cs, ce, true) || child->GetType() == VostWSObjType::kTransition)
      continue;
    if (auto* text = dynamic_cast<TVostTextClip*>(child); text && text->IsKeyed()) {
      fChunk->AddTextClip(text);
    } else if (movie->ShowsVideoDuring(child, cs, ce, false)) {
      layers.push_back(video);
    } else {
      // Only keyed text below it shows here: that goes to the text tracks.
      CollectLayers(video, layers);
      fChunk->AddRefOnTextClipOwner(video);
    }
  }
}

void TVostMasterMovieChunkHierarchyElement::InsertChildrenOf(TVideoObject* object) {
  std::vector<TVideoObject*> layers;
  CollectLayers(object, layers);
  // Highest vertical position first. The sort is stable, so layers at equal positions keep their
  // child order.
  std::stable_sort(layers.begin(), layers.end(), [](const TVideoObject* a, const TVideoObject* b) {
    return a->GetPos().fVerticalPos > b->GetPos().fVerticalPos;
  });
  SetSourceA(CreateTransitions(std::move(layers), object));
}

// Reduces a sorted layer list to one subtree by halving it and joining the halves with a
// transition node. Five layers split into 2 and 3, and the 3 into 1 and 2. A single layer becomes
// a node whose own children are then expanded, so this and InsertChildrenOf call each other down
// the object tree.
std::unique_ptr<TVostMasterMovieChunkHierarchyElement> TVostMasterMovieChunkHierarchyElement::CreateTransitions(
    std::vector<TVideoObject*> layers, TVideoObject* parent) {
  if (layers.empty())
    return nullptr;
  if (layers.size() == 1) {
    auto node = NodeFor(layers[0], parent, this);
    node->InsertChildrenOf(layers[0]);
    return node;
  }
  // With at least two layers here neither half is empty, so a and b are non-null below.
  const size_t half = layers.size() / 2;
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> a =
      CreateTransitions(std::vector<TVideoObject*>(layers.begin(), layers.begin() + half), parent);
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> b =
      CreateTransitions(std::vector<TVideoObject*>(layers.begin() + half, layers.end()), parent);
  VostVideoEffects* effects = fChunk->GetMovie()->GetEffects();
  // The halves' top objects are passed in, and these may themselves be transitions when a half
  // held more than one layer.
  TVideoObject* transition =
      effects ? effects->GetTransitionFor(parent, a->GetObject(), b->GetObject()) : nullptr;
  // Without a transition to join them only the first half, with the higher vertical positions, is
  // kept. The second subtree is destroyed on return and gives back its uses.
  if (!transition)
    return a;
  auto node = NodeFor(transition, parent, this);
  node->SetSourceA(std::move(a));
  node->SetSourceB(std::move(b));
  return node;
}

// Copies the nodes but shares the video objects. Each new node takes its own use according to the
// target chunk's movie, so the two trees can be destroyed independently.
std::unique_ptr<TVostMasterMovieChunkHierarchyElement> TVostMasterMovieChunkHierarchyElement::GetCopyOfHierarchy(
    TVostMasterMovieChunk* chunk, TVostMasterMovieChunkHierarchyElement* backLink) const {
  auto copy = std::make_unique<TVostMasterMovieChunkHierarchyElement>(fObject, fParentObject, chunk, backLink);
  if (fSourceA)
    copy->fSourceA = fSourceA->GetCopyOfHierarchy(chunk, copy.get());
  if (fSourceB)
    copy->fSourceB = fSourceB->GetCopyOfHierarchy(chunk, copy.get());
  return copy;
}

// Equal means the same shape and the very same objects, not objects with like content. Two null
// trees are equal; a null and a non-null one are not. Parent objects are not compared.
bool TVostMasterMovieChunkHierarchyElement::CompareHierarchy(const TVostMasterMovieChunkHierarchyElement* a,
                                                             const TVostMasterMovieChunkHierarchyElement* b) {
  if (!a || !b)
    return a == b;
  return a->fObject == b->fObject && CompareHierarchy(a->fSourceA.get(), b->fSourceA.get()) &&
         CompareHierarchy(a->fSourceB.get(), b->fSourceB.get());
}

TVostMasterMovieChunkHierarchyElement* TVostMasterMovieChunkHierarchyElement::FindChunkHierarchyElementHosting(
    const TVideoObject* object) {
  if (fObject == object)
    return this;
  if (fSourceA)
    if (auto* found = fSourceA->FindChunkHierarchyElementHosting(object))
      return found;
  return fSourceB ? fSourceB->FindChunkHierarchyElementHosting(object) : nullptr;
}

// Containers have no track of their own, so matching and copying step through them along source A.
// The result is null when a container has nothing below it.
const TVostMasterMovieChunkHierarchyElement* TVostMasterMovieChunkHierarchyElement::SkipContainers() const {
  const TVostMasterMovieChunkHierarchyElement* node = this;
  while (node && node->fObject && IsContainerType(node->fObject->GetType()))
    node = node->fSourceA.get();
  return node;
}

VostMasterTrackKind TVostMasterMovieChunkHierarchyElement::GetType() const {
  if (fObject && fObject->GetType() == VostWSObjType::kTextClip)
    return fObject->IsVideoObject() ? VostMasterTrackKind::kTextLayer : VostMasterTrackKind::kText;
  return VostMasterTrackKind::kVideo;
}

namespace {

// The text clip's rendered samples over [start, end) in place of what the track held.
void VostCopyTextClipIntoTrack(TVostMasterMovie* movie, const TVostTextClip& text, QTTrack& track, VostTime start,
                               VostTime end) {
  const int64_t s = movie->TimeValueFromVostTime(start);
  const int64_t d = movie->TimeValueFromVostTime(end - start);
  // Deletes only what the track really has. With a start of 100, a length of 50 and a track
  // duration of 120, it removes 20 units; a track that ends at or before 100 is left alone.
  if (d >= 1 && track.GetDuration() > s)
    ThrowOnOSStatus(track.DeleteSegment(s, std::min(d, track.GetDuration() - s)));
  text.CopyMediaIntoTrack(track, start, end);
}

}  // namespace

// ---- hierarchy elements ----

TVostMasterMovieHierarchyElement::TVostMasterMovieHierarchyElement(
    TVostMasterMovie* movie, std::unique_ptr<TVostMasterMovieHierarchyElement> sourceA,
    std::unique_ptr<TVostMasterMovieHierarchyElement> sourceB, VostMasterTrackKind kind)
    : fMovie(movie), fSourceA(std::move(sourceA)), fSourceB(std::move(sourceB)) {
  // Built after the sources, because the new track refers to their tracks by ID.
  fTrack = std::make_unique<TVostMasterMovieTrack>(movie, fSourceA ? fSourceA->GetTrack() : nullptr,
                                                   fSourceB ? fSourceB->GetTrack() : nullptr,
                                                   kVostHierarchyTrackLayer, kind);
}

TVostMasterMovieHierarchyElement::~TVostMasterMovieHierarchyElement() {
  // Goes first, so this track is disposed while the source tracks it refers to still exist.
  fTrack.reset();
  fSourceA.reset();
  fSourceB.reset();
}

// The shapes must match exactly once containers are skipped: same track kind, and a source on each
// side just where the node has one. An element with one source can host an effect over a clip, but
// neither a bare clip nor a transition with two sources.
bool TVostMasterMovieHierarchyElement::CanHostChunk(const TVostMasterMovieChunkHierarchyElement* node) const {
  node = node ? node->SkipContainers() : nullptr;
  if (!node || node->GetType() != fTrack->GetKind())
    return false;
  const TVostMasterMovieChunkHierarchyElement* a = node->GetSourceA();
  const TVostMasterMovieChunkHierarchyElement* b = node->GetSourceB();
  if (fSourceA ? !(a && fSourceA->CanHostChunk(a)) : a != nullptr)
    return false;
  return fSourceB ? b && fSourceB->CanHostChunk(b) : b == nullptr;
}

// Writes the node's content over the range, sources first. It doesn't check the fit, so the caller
// should have asked CanHostChunk; a null node, or a container with nothing below it, writes
// nothing.
void TVostMasterMovieHierarchyElement::CopyChunk(const TVostMasterMovieChunkHierarchyElement* node,
                                                 VostTime start, VostTime end) {
  node = node ? node->SkipContainers() : nullptr;
  if (!node)
    return;
  if (fSourceA)
    fSourceA->CopyChunk(node->GetSourceA(), start, end);
  if (fSourceB)
    fSourceB->CopyChunk(node->GetSourceB(), start, end);
  QTTrack* track = fTrack->GetQTTrack();
  TVideoObject* object = node->GetObject();
  switch (object->GetType()) {
    case VostWSObjType::kVideoClip:
      if (const auto* clip = dynamic_cast<const TVideoClip*>(object))
        if (const TVideoChunkList* list = clip->GetTrimmedChunkList())
          VostCopyChunkListIntoTrack(fMovie, *track, list->ExtractSlice(start, end - start));
      break;
    case VostWSObjType::kTextClip:
      if (const auto* text = dynamic_cast<const TVostTextClip*>(object))
        VostCopyTextClipIntoTrack(fMovie, *text, *track, start, end);
      break;
    case VostWSObjType::kVideoEffect:
    case VostWSObjType::kTransition:
      // An effect needs an input track to work on, so an element without source A gets no effect
      // written.
      if (fSourceA && fMovie->GetEffects()) {
        const int64_t s = fMovie->TimeValueFromVostTime(start);
        const int64_t d = fMovie->TimeValueFromVostTime(end - start);
        fMovie->GetEffects()->CopyEffectIntoTrack(object, *track, s, d, start, end);
      }
      break;
    default:
      break;
  }
}

// Puts background back over the range in every track of the tree, leaving other chunks that use
// the same element untouched.
void TVostMasterMovieHierarchyElement::Clean(VostTime start, VostTime end) {
  if (fSourceA)
    fSourceA->Clean(start, end);
  if (fSourceB)
    fSourceB->Clean(start, end);
  fMovie->CopyBackgroundInTrack(*fTrack->GetQTTrack(), start, end);
}

void TVostMasterMovieHierarchyElement::SetPlaybackQuality(bool highQuality, bool singleField) {
  constexpr uint32_t kHighQuality = kVostHighQualityPlayHint;
  constexpr uint32_t kSingleField = 0x100000;
  const uint32_t hints = (highQuality ? kHighQuality : 0) | (singleField ? kSingleField : 0);
  // The mask names both bits, so a false argument clears its hint rather than leaving the old
  // value. With highQuality false and singleField true, the first bit is cleared and 0x100000 is
  // set.
  if (QTMedia* media = fTrack->GetQTTrack()->GetMedia())
    media->SetPlayHints(hints, kHighQuality | kSingleField);
  if (fSourceA)
    fSourceA->SetPlaybackQuality(highQuality, singleField);
  if (fSourceB)
    fSourceB->SetPlaybackQuality(highQuality, singleField);
}

// The last use passes the element to the movie for removal, so neither this method nor its caller
// should touch the element afterwards.
void TVostMasterMovieHierarchyElement::Release() {
  if (--fUseCount <= 0)
    fMovie->RemoveHierarchy(this);
}

// ---- chunks ----

TVostMasterMovieChunk::TVostMasterMovieChunk(TVostMasterMovie* movie, VostTime start, VostTime end)
    : fMovie(movie), fStart(start), fEnd(end), fHoldsUses(!movie || movie->CountsUses()) {}

TVostMasterMovieChunk::~TVostMasterMovieChunk() {
  // The tree's nodes settle their own uses by their own flags. The chunk's flag covers only the
  // text clips and their owners released below.
  DeleteRoot();
  if (fHost)
    fHost->Release();
  if (!fHoldsUses)
    return;
  for (TVostTextClip* clip : fTextClips)
    if (clip)
      clip->Release();
  for (TVideoObject* owner : fTextClipOwners)
    if (owner)
      owner->Release();
}

void TVostMasterMovieChunk::ForgetUses() {
  if (fRoot)
    fRoot->ForgetUses();
  fHoldsUses = false;
}

void TVostMasterMovieChunk::HoldUses() {
  if (fRoot)
    fRoot->HoldUses();
  if (fHoldsUses)
    return;
  fHoldsUses = true;
  for (TVostTextClip* clip : fTextClips)
    clip->AddRef();
  for (TVideoObject* owner : fTextClipOwners)
    owner->AddRef();
}

void TVostMasterMovieChunk::DeleteRoot() { fRoot.reset(); }

// Lets go of the root without destroying it. Meant for a node whose lifetime is handled elsewhere;
// resetting here would delete it a second time.
void TVostMasterMovieChunk::ClearRootIf(const TVostMasterMovieChunkHierarchyElement* node) {
  if (fRoot.get() == node)
    fRoot.release();
}

void TVostMasterMovieChunk::InsertPieceOfVideoObject(TVideoObject* object, TVideoObject* parent) {
  // The root must be in place first: building the children adds keyed text to this chunk and links
  // nodes back to the root.
  fRoot = std::make_unique<TVostMasterMovieChunkHierarchyElement>(object, parent, this, nullptr);
  fRoot->InsertChildrenOf(object);
}

void TVostMasterMovieChunk::DropHost() {
  if (!fHost)
    return;
  // Background is laid while the host is still held. The pointer is then cleared before Release,
  // so the chunk never points at a hierarchy that the release has removed.
  fHost->Clean(fStart, fEnd);
  TVostMasterMovieHierarchyElement* host = fHost;
  fHost = nullptr;
  host->Release();
}

// Cuts the chunk at t, which should lie inside its range. A chunk from 0 to 100 split at 40 keeps
// 0 to 40, and the new one takes 40 to 100. The new chunk is made before fEnd changes, because it
// needs the old end.
void TVostMasterMovieChunk::Split(VostTime t) {
  auto next = std::make_unique<TVostMasterMovieChunk>(fMovie, t, fEnd);
  fEnd = t;
  next->fHost = fHost;
  // Both halves now use the same host and each will release it, so the second one needs its own
  // use.
  if (fHost)
    fHost->AddUse();
  if (fRoot)
    next->fRoot = fRoot->GetCopyOfHierarchy(next.get(), nullptr);
  next->fTextClips = fTextClips;
  // The flag must agree with the uses taken just below, since the new chunk's destructor releases
  // its text clips by it.
  next->fHoldsUses = fHoldsUses;
  for (TVostTextClip* clip : fTextClips)
    if (fHoldsUses)
      clip->AddRef();
  // Ownership moves to the movie on the next line, so a plain pointer is kept for laying the text.
  TVostMasterMovieChunk* after = next.get();
  fMovie->InsertChunkAfter(this, std::move(next));
  // Text is laid again into each half.
  if (fTextClips.empty() && !(fHost && fHost->ContainsTextClips()))
    return;
  // Pictures without text are already in the tracks and stay valid across the cut, so this point
  // is reached only when text is involved.
  if (fHost) {
    fHost->CopyChunk(fRoot.get(), fStart, t);
    fHost->CopyChunk(after->fRoot.get(), t, after->fEnd);
  }
  for (size_t i = 0; i < fTextClips.size(); ++i) {
    // A clip's place in the list picks its text track, so both halves use the same track for the
    // same clip.
    TVostMasterMovieTextTrack* track = fMovie->GetOrCreateTextTrack(static_cast<long>(i));
    track->AddTextClip(fTextClips[i], fStart, t);
    track->AddTextClip(fTextClips[i], t, after->fEnd);
  }
}

// Absorbs the chunk that directly follows when its tree and text clips are the same. On success
// next has been removed from the movie and must not be used again; on failure nothing has changed.
bool TVostMasterMovieChunk::MergeWith(TVostMasterMovieChunk* next) {
  if (!TVostMasterMovieChunkHierarchyElement::CompareHierarchy(fRoot.get(), next->fRoot.get()) ||
      !CompareTextClips(next))
    return false;
  fEnd = next->fEnd;
  fMovie->RemoveChunk(next);
  return true;
}

// ---- the original track ----

TVostMasterMovieOriginalTrack::TVostMasterMovieOriginalTrack(TVostMasterMovie* movie)
    : fMovie(movie), fRenderer(std::make_unique<QTMovieRenderer>()) {
  QTTrack* track = movie->GetMovie()->NewTrack(movie->GetWidth(), movie->GetHeight(), 0);
  track->NewMedia(kQTVideoMediaType, movie->GetTimeScale());
  fTrackID = track->GetID();
  // The track is only a store that other tracks copy segments from, so it stays disabled.
  track->SetEnabled(false);
  track->SetLayer(kVostOriginalTrackLayer);
  track->GetMedia()->SetPlayHints(0, kVostHighQualityPlayHint);
}

TVostMasterMovieOriginalTrack::~TVostMasterMovieOriginalTrack() {
  if (QTTrack* track = GetQTTrack())
    fMovie->GetMovie()->DisposeTrack(track);
}

QTTrack* TVostMasterMovieOriginalTrack::GetQTTrack() const {
  QTMovie* movie = fMovie ? fMovie->GetMovie() : nullptr;
  return movie ? movie->GetTrack(fTrackID) : nullptr;
}

// Appends a whole file and records its position. The map goes from file index to position, with -1
// for absent: adding index 3 to an empty map gives -1, -1, -1, 0. Adding a file that is already
// there does nothing.
void TVostMasterMovieOriginalTrack::AddFileInOriginalTrack(VostChunkFile* file, const QTMovie& source) {
  if (HasFile(file))
    return;
  const uint32_t index = file->GetFileIndex();
  if (fIndexMap.size() <= index)
    fIndexMap.resize(index + 1, -1);
  fIndexMap[index] = static_cast<long>(fStartTimes.size());
  fStartTimes.push_back(fNextFreeTime);
  QTTrack* track = GetQTTrack();
  if (const QTTrack* video = FirstVideoTrack(source))
    ThrowOnOSStatus(track->InsertSegmentFrom(*video, 0, source.GetDuration(), fNextFreeTime));
  // Measured from the track rather than taken from the source. If nothing was inserted, the track
  // may end before the free time, for instance at 300 against 301, and the result is clamped from
  // -1 to 0.
  const int64_t d = std::max<int64_t>(track->GetDuration() - fNextFreeTime, 0);
  fDurations.push_back(d);
  // Leaves one unit between files. A file at 0 with length 300 puts the next one at 301.
  fNextFreeTime += d + 1;
}

void TVostMasterMovieOriginalTrack::RemoveFileFromOriginalTrack(VostChunkFile* file) {
  const long p = GetIndex(file);
  if (p < 0)
    return;
  QTTrack* track = GetQTTrack();
  ThrowOnOSStatus(track->DeleteSegment(fStartTimes[p], fDurations[p]));
  // Fills the hole with empty time of the same length, so the recorded start times of later files
  // stay right.
  ThrowOnOSStatus(track->InsertEmptySegment(fStartTimes[p], fDurations[p]));
  // The slot is marked but not erased, because the map holds positions and erasing would shift
  // those of the other files.
  fStartTimes[p] = -1;
  fDurations[p] = -1;
  // Cached pictures are keyed by position, so those of this file have to go with it.
  fPictures.ForgetPosition(p);
  fIndexMap[file->GetFileIndex()] = -1;
}

long TVostMasterMovieOriginalTrack::GetIndex(const VostChunkFile* file) const {
  const uint32_t index = file->GetFileIndex();
  return index < fIndexMap.size() ? fIndexMap[index] : -1;
}

int64_t TVostMasterMovieOriginalTrack::GetStartTimeOfFile(const VostChunkFile* file) const {
  const long p = GetIndex(file);
  return p < 0 ? -1 : fStartTimes[p];
}

// Searches upward by file index, passing over absent files. With files 0 and 2 present, file 0
// gets the start of file 2. With none above, the result is the file's own end; -1 means the file
// itself is absent.
int64_t TVostMasterMovieOriginalTrack::GetStartTimeOfNextFile(const VostChunkFile* file) const {
  const long p = GetIndex(file);
  if (p < 0)
    return -1;
  for (size_t i = file->GetFileIndex() + 1; i < fIndexMap.size(); ++i) {
    if (fIndexMap[i] >= 0)
      return fStartTimes[fIndexMap[i]];
  }
  return fStartTimes[p] + fDurations[p];
}

int64_t TVostMasterMovieOriginalTrack::GetTrackTimeOfFile(const VostChunkFile* file, VostTime t) const {
  const long p = GetIndex(file);
  return p < 0 ? -1 : fStartTimes[p] + fMovie->RoughTimeValueFromVostTime(t);
}

QTImage TVostMasterMovieOriginalTrack::GetPict(const VostChunkFile* file, VostTime t) {
  const long p = GetIndex(file);
  const QTTrack* track = GetQTTrack();
  if (p < 0 || !track)
    return {};
  const int64_t tv = GetTrackTimeOfFile(file, t);
  // The cache is asked by position and track time, so times that convert to the same track time
  // share a picture. A null picture counts as a miss and is rendered again on the next call.
  QTImage picture = fPictures.Find(p, tv);
  if (picture.IsNull()) {
    picture = fRenderer->GetTrackPicture(*track, tv);
    fPictures.Insert(p, tv, picture);
  }
  return picture;
}

// ---- chunk lists into tracks ----

void VostCopyChunkListIntoTrack(TVostMasterMovie* movie, QTTrack& track, const TVostChunkList<TVideoChunk>& list) {
  TVostMasterMovieOriginalTrack* original = movie->GetOriginalTrack();
  const int64_t frame = movie->GetFrameDuration();
  VostTime p = list.GetStartTime();
  for (long i = 0; i < list.GetCount(); ++i) {
    const TVideoChunk& chunk = list.GetChunk(i);
    const int64_t d = movie->TimeValueFromVostTime(chunk.GetDuration());
    const VostChunkFile* file = chunk.GetFile();
    // Chunks shorter than a frame, or whose file isn't in the original track, leave the track as
    // it was. Time still advances past them below.
    if (d >= frame && file && original->HasFile(file)) {
      const int64_t at = movie->TimeValueFromVostTime(p);
      ThrowOnOSStatus(track.DeleteSegment(at, d));
      const int64_t fileStart = original->GetStartTimeOfFile(file);
      const int64_t in = movie->RoughTimeValueFromVostTime(chunk.GetSourceStart());
      int64_t len = movie->RoughTimeValueFromVostTime(chunk.GetSourceDuration());
      const int64_t next = original->GetStartTimeOfNextFile(file);
      // Keeps the segment from running into the next file, and stops a frame short of it. With a
      // file at 0, in 280, length 40, next 301 and frame 10, 320 exceeds 301, so the length
      // becomes 301 - 10 - 280 = 11.
      if (fileStart + in + len > next)
        len = next - frame - (fileStart + in);
      if (len > 0) {
        ThrowOnOSStatus(track.InsertSegmentFrom(*original->GetQTTrack(), fileStart + in, len, at));
        // Source and target lengths differ after a speed change, rounding or the cut above. In
        // that example the 11 units are stretched to fill d.
        if (len != d)
          ThrowOnOSStatus(track.ScaleSegment(at, len, d));
      } else {
        // No usable source remains, so empty time holds the place.
        ThrowOnOSStatus(track.InsertEmptySegment(at, d));
      }
    }
    // Adds up the exact times rather than the converted lengths, so rounding doesn't build up
    // along the list.
    p = VostAddTimes(p, chunk.GetDuration());
  }
}
