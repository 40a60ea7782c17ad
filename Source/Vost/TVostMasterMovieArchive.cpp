// The archive form of the working movie and of its pieces, and how a layout read from an
// archive is checked and taken in.
//
// Reading is strict about what the records say of themselves: every record is of the
// class its place asks for, every owned piece belongs to the movie once, and the pieces
// point at each other as a movie's pieces do. Whether the layout still shows what the
// tree says is decided when the movie is opened (OpenOrRebuild).

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Movie/QTMedia.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/Movie/QTMovieFile.h"
#include "Platform/Movie/QTMovieRenderer.h"
#include "Platform/Movie/QTTrack.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostFolderMove.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"

#include <sys/stat.h>

#include <filesystem>
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostVideoDocumentServices.h"

namespace {

// The smallest record: a tag and a tagged null marker.
constexpr unsigned long kRecordBytes = 12;
constexpr unsigned long kSInt32Bytes = 8;
constexpr unsigned long kVostTimeBytes = 12;

// A record of class T, or null when the record is null; a record of another class ends
// the read.
template <class T>
T* ReadRecordOf(VostArchiveHandler* handler, const char* what) {
  VostArchivable* object = handler->ReadCPPObject();
  T* typed = dynamic_cast<T*>(object);
  if (object && !typed)
    handler->FailRead(std::string(what) + " is a " + VostArchiveHandler::GetCPPObjectClassName(object));
  return typed;
}

template <class T>
T* ReadRequiredRecordOf(VostArchiveHandler* handler, const char* what) {
  T* typed = ReadRecordOf<T>(handler, what);
  if (!typed)
    handler->FailRead(std::string(what) + " is missing");
  return typed;
}

long ReadCount(VostArchiveHandler* handler, unsigned long bytesPerItem) {
  const long count = handler->ReadSInt32();
  handler->CheckCountFitsRemaining(count, bytesPerItem);
  return count;
}

// Movie time from audio frames, to the nearest unit: what files before movie-time
// original tracks stored.
int64_t MovieTimeFromFrames(VostTime frames, uint32_t rate, int32_t scale) {
  if (frames < 0)
    return -1;
  if (rate == 0)
    return 0;
  const __int128 product = static_cast<__int128>(frames) * scale;
  return static_cast<int64_t>((product + rate / 2) / rate);
}

bool InTree(const TVostWSObj* object, const TVostWSObj* tlc) {
  return object == tlc || (object && tlc && object->IsDescendantOf(tlc));
}

// Calls `visit` on every layer of the chunk's layer tree, the root first, each layer before
// its sources.
void ForEachLayer(const TVostMasterMovieChunk& chunk,
                  const std::function<void(const TVostMasterMovieChunkHierarchyElement*)>& visit) {
  std::vector<const TVostMasterMovieChunkHierarchyElement*> pending;
  if (chunk.GetRoot())
    pending.push_back(chunk.GetRoot());
  while (!pending.empty()) {
    const TVostMasterMovieChunkHierarchyElement* node = pending.back();
    pending.pop_back();
    visit(node);
    for (const TVostMasterMovieChunkHierarchyElement* source : {node->GetSourceA(), node->GetSourceB()})
      if (source)
        pending.push_back(source);
  }
}

}  // namespace

// ---- the working movie ----

TVostMasterMovie::TVostMasterMovie(VostArchiveHandler* handler) : VostArchivable(handler) {
  try {
    ReadLayout(handler);
  } catch (...) {
    ForgetArchivedObjects();
    throw;
  }
}

void TVostMasterMovie::ReadLayout(VostArchiveHandler* handler) {
  const unsigned long version = handler->GetFileVer();
  fDoc = ReadRequiredRecordOf<TVostDoc>(handler, "the working movie's document");
  fEnd = static_cast<VostTime>(fDoc->GetAudioFrameRate()) * 36000;
  SetWorkingCodecType(static_cast<WorkingCodecType>(handler->ReadSInt32()));
  fPreviewCodecType = static_cast<WorkingCodecType>(handler->ReadSInt32());
  fOriginalTrack.reset(ReadRecordOf<TVostMasterMovieOriginalTrack>(handler, "the original track"));
  const long splits = ReadCount(handler, kVostTimeBytes);
  fSplits.reserve(static_cast<size_t>(splits));
  for (long i = 0; i < splits; ++i)
    fSplits.push_back(handler->ReadVostTime());
  const long chunks = ReadCount(handler, kRecordBytes);
  fChunks.reserve(static_cast<size_t>(chunks));
  for (long i = 0; i < chunks; ++i)
    fChunks.emplace_back(ReadRequiredRecordOf<TVostMasterMovieChunk>(handler, "a chunk of the working movie"));
  const long hierarchies = ReadCount(handler, kRecordBytes);
  fHierarchies.reserve(static_cast<size_t>(hierarchies));
  for (long i = 0; i < hierarchies; ++i)
    fHierarchies.emplace_back(
        ReadRequiredRecordOf<TVostMasterMovieHierarchyElement>(handler, "a hierarchy of the working movie"));
  const long background = handler->ReadSInt32();
  if (background < 0)
    handler->FailRead("a background track id of " + std::to_string(background));
  fBackgroundTrackID = static_cast<uint32_t>(background);
  if (version >= kVostMovieTextTracksArchiveVersion) {
    const long texts = ReadCount(handler, kRecordBytes);
    fTextTracks.reserve(static_cast<size_t>(texts));
    for (long i = 0; i < texts; ++i)
      fTextTracks.emplace_back(ReadRequiredRecordOf<TVostMasterMovieTextTrack>(handler, "a text track"));
  }
  if (version >= kVostMovieTextMasterArchiveVersion) {
    const long textMaster = handler->ReadSInt32();
    if (textMaster < 0)
      handler->FailRead("a text master track id of " + std::to_string(textMaster));
    fTextMasterTrackID = static_cast<uint32_t>(textMaster);
  }
  fReadFolder = handler->GetFolderPath();
  CheckReadLayout(handler);
}

// The pieces must make up one layout of this movie: each owned piece owned once, each
// piece pointing at this movie, at its own chunk, parent node and host, layer trees and
// hierarchies no deeper than records nest, and use counts that match the chunks hosted.
void TVostMasterMovie::CheckReadLayout(VostArchiveHandler* handler) {
  if (!fOriginalTrack && fSplits.empty() && fChunks.empty() && fHierarchies.empty() && fTextTracks.empty())
    return;  // a movie that held nothing
  if (!fOriginalTrack)
    handler->FailRead("the working movie has no original track");
  std::set<const VostArchivable*> owned;
  auto own = [&](const VostArchivable* piece, const char* what) {
    if (!owned.insert(piece).second)
      handler->FailRead(std::string(what) + " belongs to the working movie twice");
  };
  auto mine = [&](const TVostMasterMovie* movie, const char* what) {
    if (movie != this)
      handler->FailRead(std::string(what) + " belongs to another working movie");
  };
  own(fOriginalTrack.get(), "the original track");
  mine(fOriginalTrack->GetMovie(), "the original track");

  // The end itself is checked on opening: it follows the document's rate, which may
  // still change after the movie is read.
  if (fSplits.size() < 2 || fSplits.front() != 0)
    handler->FailRead("the working movie's splits do not run from 0");
  if (std::adjacent_find(fSplits.begin(), fSplits.end(), std::greater_equal<>()) != fSplits.end())
    handler->FailRead("the working movie's splits are not in increasing order");
  if (fChunks.size() != fSplits.size() - 1)
    handler->FailRead("the working movie has " + std::to_string(fChunks.size()) + " chunks for " +
                      std::to_string(fSplits.size()) + " splits");

  std::set<const TVostMasterMovieHierarchyElement*> topLevel;
  for (const auto& top : fHierarchies) {
    topLevel.insert(top.get());
    std::vector<std::pair<TVostMasterMovieHierarchyElement*, int>> pending{{top.get(), 1}};
    while (!pending.empty()) {
      auto [element, depth] = pending.back();
      pending.pop_back();
      if (depth > kVostArchiveMaxNesting)
        handler->FailRead("a hierarchy of the working movie nests too deep");
      own(element, "a hierarchy element");
      element->SetMovie(this);
      const TVostMasterMovieTrack* track = element->GetTrack();
      own(track, "a hierarchy track");
      mine(track->GetMovie(), "a hierarchy track");
      const TVostMasterMovieHierarchyElement* a = element->GetSourceA();
      const TVostMasterMovieHierarchyElement* b = element->GetSourceB();
      if (track->GetSourceA() != (a ? a->GetTrack() : nullptr) || track->GetSourceB() != (b ? b->GetTrack() : nullptr))
        handler->FailRead("a hierarchy track is not fed by the tracks of the element's sources");
      for (TVostMasterMovieHierarchyElement* source : {element->GetSourceA(), element->GetSourceB()})
        if (source)
          pending.emplace_back(source, depth + 1);
    }
  }
  for (const auto& text : fTextTracks) {
    own(text.get(), "a text track");
    mine(text->GetMovie(), "a text track");
    if (text->GetSourceA() || text->GetSourceB())
      handler->FailRead("a text track has sources");
  }

  std::map<const TVostMasterMovieHierarchyElement*, int32_t> uses;
  for (size_t i = 0; i < fChunks.size(); ++i) {
    TVostMasterMovieChunk* chunk = fChunks[i].get();
    own(chunk, "a chunk");
    mine(chunk->GetMovie(), "a chunk");
    if (chunk->GetStart() != fSplits[i] || chunk->GetEnd() != fSplits[i + 1])
      handler->FailRead("chunk " + std::to_string(i) + " does not span its splits");
    if (chunk->GetHost()) {
      if (!topLevel.count(chunk->GetHost()))
        handler->FailRead("a chunk is hosted by an element outside the movie's hierarchies");
      ++uses[chunk->GetHost()];
    }
    using Layer = TVostMasterMovieChunkHierarchyElement;
    std::vector<std::tuple<Layer*, Layer*, int>> pending;
    if (chunk->GetRoot())
      pending.emplace_back(chunk->GetRoot(), nullptr, 1);
    while (!pending.empty()) {
      auto [node, parent, depth] = pending.back();
      pending.pop_back();
      if (depth > kVostArchiveMaxNesting)
        handler->FailRead("a chunk's layer tree nests too deep");
      own(node, "a layer of a chunk");
      if (node->GetChunk() != chunk || node->GetBackLink() != parent)
        handler->FailRead("a layer of a chunk points at another chunk or parent");
      for (TVostMasterMovieChunkHierarchyElement* source : {node->GetSourceA(), node->GetSourceB()})
        if (source)
          pending.emplace_back(source, node, depth + 1);
    }
  }
  for (const auto& top : fHierarchies)
    if (top->GetUseCount() != uses[top.get()])
      handler->FailRead("a hierarchy counts " + std::to_string(top->GetUseCount()) + " uses for " +
                        std::to_string(uses[top.get()]) + " chunks");
  fLayoutFromArchive = true;
}

void TVostMasterMovie::CheckArchivedObjectsIn(const TVostWSObj* tlc, VostArchiveHandler* handler) const {
  auto check = [&](const TVostWSObj* object) {
    if (!InTree(object, tlc))
      handler->FailRead("the working movie shows an object outside the document's tree");
  };
  for (const auto& chunk : fChunks) {
    ForEachLayer(*chunk, [&](const TVostMasterMovieChunkHierarchyElement* node) {
      check(node->GetObject());
      if (node->GetParentObject())
        check(node->GetParentObject());
    });
    for (const TVostTextClip* clip : chunk->GetTextClips())
      check(clip);
    for (const TVideoObject* owner : chunk->GetTextClipOwners())
      check(owner);
  }
}

bool TVostMasterMovie::WriteToArchive(VostArchiveHandler* handler) const {
  handler->WriteCPPObject(fDoc);
  handler->WriteSInt32(fWorkingCodecType);
  handler->WriteSInt32(fPreviewCodecType);
  handler->WriteCPPObject(fOriginalTrack.get());
  handler->WriteSInt32(static_cast<long>(fSplits.size()));
  for (VostTime split : fSplits)
    handler->WriteVostTime(split);
  handler->WriteSInt32(static_cast<long>(fChunks.size()));
  for (const auto& chunk : fChunks)
    handler->WriteCPPObject(chunk.get());
  handler->WriteSInt32(static_cast<long>(fHierarchies.size()));
  for (const auto& element : fHierarchies)
    handler->WriteCPPObject(element.get());
  handler->WriteSInt32(static_cast<long>(fBackgroundTrackID));
  handler->WriteSInt32(static_cast<long>(fTextTracks.size()));
  for (const auto& text : fTextTracks)
    handler->WriteCPPObject(text.get());
  handler->WriteSInt32(static_cast<long>(fTextMasterTrackID));
  if (handler->HasWriteFailed())
    return false;
  // A document without a project folder has no movie file to keep, nor one whose folder is
  // gone (a package removed while open, of which a copy is being made): whatever stands at
  // its old place then is another folder, never written into.
  const std::string path = GetFilePath();
  struct stat folder {};
  const bool folderThere = (fDoc == nullptr || fDoc->IsProjectFolderHeld()) && !path.empty() &&
                           ::stat(std::filesystem::path(path).parent_path().c_str(), &folder) == 0 &&
                           S_ISDIR(folder.st_mode);
  return !fMovie || !folderThere || UpdateFile();
}

void TVostMasterMovie::ForgetArchivedObjects() {
  fDoc = nullptr;
  fOriginalTrack.release();
  for (auto& chunk : fChunks)
    chunk.release();
  fChunks.clear();
  for (auto& element : fHierarchies)
    element.release();
  fHierarchies.clear();
  for (auto& text : fTextTracks)
    text.release();
  fTextTracks.clear();
  fSplits.clear();
  fLayoutFromArchive = false;
}

// ---- taking a read layout in ----

void TVostMasterMovie::SwapLayout(Layout& other) {
  std::swap(fMovie, other.movie);
  std::swap(fOriginalTrack, other.originalTrack);
  std::swap(fSplits, other.splits);
  std::swap(fChunks, other.chunks);
  std::swap(fHierarchies, other.hierarchies);
  std::swap(fTextTracks, other.textTracks);
  std::swap(fBackgroundTrackID, other.backgroundTrackID);
  std::swap(fTextMasterTrackID, other.textMasterTrackID);
}

// Deletes a layout set aside, with its own movie in place while its pieces go.
void TVostMasterMovie::DropLayout(Layout& layout) {
  Layout current;
  SwapLayout(current);
  SwapLayout(layout);
  ClearLayout();
  fMovie.reset();
  SwapLayout(layout);
  SwapLayout(current);
}

std::vector<const VostArchivable*> TVostMasterMovie::PiecesOf(const Layout& layout) {
  std::vector<const VostArchivable*> pieces;
  if (layout.originalTrack)
    pieces.push_back(layout.originalTrack.get());
  for (const auto& chunk : layout.chunks) {
    pieces.push_back(chunk.get());
    ForEachLayer(*chunk, [&](const TVostMasterMovieChunkHierarchyElement* node) { pieces.push_back(node); });
  }
  std::vector<const TVostMasterMovieHierarchyElement*> pending;
  for (const auto& top : layout.hierarchies)
    pending.push_back(top.get());
  while (!pending.empty()) {
    const TVostMasterMovieHierarchyElement* element = pending.back();
    pending.pop_back();
    pieces.push_back(element);
    if (element->GetTrack())
      pieces.push_back(element->GetTrack());
    for (const TVostMasterMovieHierarchyElement* source : {element->GetSourceA(), element->GetSourceB()})
      if (source)
        pending.push_back(source);
  }
  for (const auto& text : layout.textTracks)
    pieces.push_back(text.get());
  return pieces;
}

// Every object of the tree, and every object the layout in place shows, forgets its uses;
// the layout in place no longer holds any, so that letting it go releases nothing.
void TVostMasterMovie::ForgetTreeUses() {
  ForEachObjectInTree([](TVostWSObj* object) {
    if (auto* video = dynamic_cast<TVideoObject*>(object))
      video->ForgetUses();
  });
  for (const auto& chunk : fChunks) {
    ForEachLayer(*chunk, [](const TVostMasterMovieChunkHierarchyElement* node) { node->GetObject()->ForgetUses(); });
    for (TVostTextClip* clip : chunk->GetTextClips())
      clip->ForgetUses();
    for (TVideoObject* owner : chunk->GetTextClipOwners())
      owner->ForgetUses();
    chunk->ForgetUses();
  }
}

// The layout in place, read from the archive, against the movie file in place: it ends
// where the movie ends, every track it names is there once, the file holds no other track, hierarchy tracks carry
// media of their kind, and every chunk's host can host its layer tree.
bool TVostMasterMovie::ArchivedLayoutFitsMovie() const {
  if (!fMovie || !fOriginalTrack || fSplits.back() != fEnd)
    return false;
  std::set<uint32_t> ids;
  bool fits = true;
  auto expect = [&](uint32_t id, QTFourCC mediaType) {
    const QTTrack* track = id ? fMovie->GetTrack(id) : nullptr;
    fits = fits && track && ids.insert(id).second &&
           (mediaType == 0 || (track->GetMedia() && track->GetMedia()->GetType() == mediaType));
  };
  expect(fOriginalTrack->GetTrackID(), kQTVideoMediaType);
  if (fBackgroundTrackID)
    expect(fBackgroundTrackID, kQTVideoMediaType);
  if (fTextMasterTrackID)
    expect(fTextMasterTrackID, kQTTextMediaType);
  for (const auto& text : fTextTracks)
    expect(text->GetTrackID(), kQTTextMediaType);
  std::vector<const TVostMasterMovieHierarchyElement*> pending;
  for (const auto& top : fHierarchies)
    pending.push_back(top.get());
  while (!pending.empty()) {
    const TVostMasterMovieHierarchyElement* element = pending.back();
    pending.pop_back();
    const TVostMasterMovieTrack* track = element->GetTrack();
    expect(track->GetTrackID(),
           track->GetKind() == VostMasterTrackKind::kVideo ? kQTVideoMediaType : kQTTextMediaType);
    for (const TVostMasterMovieHierarchyElement* source : {element->GetSourceA(), element->GetSourceB()})
      if (source)
        pending.push_back(source);
  }
  if (!fits || ids.size() != fMovie->GetTrackCount())
    return false;
  for (const auto& chunk : fChunks) {
    const TVostMasterMovieChunkHierarchyElement* root = chunk->GetRoot();
    const bool shows = root && root->SkipContainers();
    if (shows ? !(chunk->GetHost() && chunk->GetHost()->CanHostChunk(root)) : chunk->GetHost() != nullptr)
      return false;
  }
  return true;
}

bool TVostMasterMovie::SameTreesAs(const Layout& other) const {
  if (fSplits != other.splits || fChunks.size() != other.chunks.size())
    return false;
  for (size_t i = 0; i < fChunks.size(); ++i) {
    const TVostMasterMovieChunk& mine = *fChunks[i];
    const TVostMasterMovieChunk& theirs = *other.chunks[i];
    if (!TVostMasterMovieChunkHierarchyElement::CompareHierarchy(mine.GetRoot(), theirs.GetRoot()) ||
        mine.GetTextClips() != theirs.GetTextClips() || mine.GetTextClipOwners() != theirs.GetTextClipOwners())
      return false;
  }
  return true;
}

// The read layout becomes the movie's own: its layers and text clips hold their uses,
// text tracks play at high quality again and the original track does not.
void TVostMasterMovie::TakeArchivedLayoutIn() {
  for (const auto& chunk : fChunks)
    chunk->HoldUses();
  for (const auto& text : fTextTracks)
    if (QTMedia* media = text->GetQTTrack()->GetMedia())
      media->SetPlayHints(kVostHighQualityPlayHint, kVostHighQualityPlayHint);
  if (QTMedia* media = fOriginalTrack->GetQTTrack()->GetMedia())
    media->SetPlayHints(0, kVostHighQualityPlayHint);
}

namespace {

void OpenReferencesInPackage(QTMovie& movie, const std::string& folder, const std::vector<std::string>& oldFolders) {
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    QTMedia* media = movie.GetIndTrack(i) != nullptr ? movie.GetIndTrack(i)->GetMedia() : nullptr;
    if (media == nullptr)
      continue;
    const std::vector<std::string> references = media->GetDataRefs();
    for (const std::string& reference : references)
      if (const std::string opened = VostOpenedPathInPackage(reference, folder, oldFolders); opened != reference)
        media->ReplaceDataRef(reference, opened);
  }
}

}  // namespace

bool TVostMasterMovie::OpenOrRebuild(VostVideoDocument* document, VostVideoEffects* effects,
                                     VostArchiveHandler* reader) {
  fDocument = document;
  fEffects = effects;
  fDoc = document->GetDoc();
  fEnd = static_cast<VostTime>(fDoc->GetAudioFrameRate()) * 36000;
  fRenderer = std::make_unique<QTMovieRenderer>();
  fDoc->SetMasterMovie(this);
  fDoc->SetVideoFrameTiming(fTimeScale, fFrameDuration);
  if (auto* tlc = dynamic_cast<TVideoObject*>(GetTLC()))
    tlc->SetMasterMovie(this);
  std::unique_ptr<QTMovie> saved;
  const bool readable = QTMovieFile::Read(GetFilePath(), saved) == kQTNoErr;
  // A movie written before references were kept relative names the package's files where
  // the package was then (as the archive's reader found it): a moved or copied package
  // plays its own. A reference into another package is the user's, played where it lies.
  if (readable && saved && reader != nullptr)
    OpenReferencesInPackage(*saved, fDoc->GetProjectFolderPath(), reader->GetOldPackageFolders());
  // Uses are counted afresh: by the read layout when it is taken in, else by the rebuild.
  ForgetTreeUses();
  // The transitions read with the tree were shown before it was saved: they are not new to
  // whoever mirrors the tree, whichever layout is kept.
  const std::vector<const TVostWSObj*> readTransitions = GetTransitionsInTree();
  const auto forgetReadTransitionsInUse = [&] {
    for (const TVostWSObj* transition : readTransitions)
      fDoc->ForgetTransitionInUse(transition);
  };
  // The rebuild renders every title again; a read layout keeps the samples it was saved with.
  const TextMediaStarts savedTextMedia = GetTextMediaStarts();
  const bool fromArchive = std::exchange(fLayoutFromArchive, false);
  Layout archived;
  SwapLayout(archived);
  try {
    RebuildFromTree();
  } catch (...) {
    // The read layout goes back in place: while the read is still under way, its reader
    // owns those pieces and lets them go itself when the read is abandoned. The half-made
    // layout forgets its uses first, so that letting it go releases no object of the tree.
    ForgetTreeUses();
    ClearLayout();
    SwapLayout(archived);
    throw;
  }
  if (fromArchive && readable) {
    const std::string rebuilt = DescribeLayout();
    Layout fresh;
    SwapLayout(fresh);
    archived.movie = std::move(saved);
    SwapLayout(archived);
    if (ArchivedLayoutFitsMovie() && SameTreesAs(fresh) && DescribeLayout() == rebuilt) {
      // Taken in before the rebuild lets its uses go, so no count passes through 0.
      TakeArchivedLayoutIn();
      SetTextMediaStarts(savedTextMedia);
      DropLayout(fresh);
      forgetReadTransitionsInUse();
      return true;
    }
    SwapLayout(archived);
    SwapLayout(fresh);
    saved = std::move(archived.movie);
  }
  if (reader)
    reader->ForgetReadObjects(PiecesOf(archived));
  DropLayout(archived);
  forgetReadTransitionsInUse();
  const bool same = saved && saved->SameModelAs(*fMovie);
  // A movie whose titles are still to be rendered is not written: the file on disk stays
  // as the document left it until the titles are in.
  if (!same && !HasPendingTitles())
    UpdateFile();
  return same;
}

// ---- tracks ----

TVostMasterMovieTrack::TVostMasterMovieTrack(VostArchiveHandler* handler) : VostArchivable(handler) {
  const long id = handler->ReadSInt32();
  if (id <= 0)
    handler->FailRead("a working-movie track with track id " + std::to_string(id));
  fTrackID = static_cast<uint32_t>(id);
  fMovie = ReadRequiredRecordOf<TVostMasterMovie>(handler, "a working-movie track's movie");
  fSourceA = ReadRecordOf<TVostMasterMovieTrack>(handler, "a working-movie track's source");
  fSourceB = ReadRecordOf<TVostMasterMovieTrack>(handler, "a working-movie track's source");
  const unsigned long kind = handler->ReadUInt32();
  if (kind > static_cast<unsigned long>(VostMasterTrackKind::kText))
    handler->FailRead("a working-movie track of kind " + std::to_string(kind));
  fKind = static_cast<VostMasterTrackKind>(kind);
}

bool TVostMasterMovieTrack::WriteToArchive(VostArchiveHandler* handler) const {
  return handler->WriteSInt32(static_cast<long>(fTrackID)) && handler->WriteCPPObject(fMovie) &&
         handler->WriteCPPObject(fSourceA) && handler->WriteCPPObject(fSourceB) &&
         handler->WriteUInt32(static_cast<unsigned long>(fKind));
}

void TVostMasterMovieTrack::ForgetArchivedObjects() {
  fMovie = nullptr;
  fSourceA = nullptr;
  fSourceB = nullptr;
}

// The play hint of the media is set again when the movie takes the read layout in.
TVostMasterMovieTextTrack::TVostMasterMovieTextTrack(VostArchiveHandler* handler)
    : TVostMasterMovieTrack(handler) {
  if (fKind != VostMasterTrackKind::kText)
    handler->FailRead("a text track that is not of the text kind");
}

// ---- layer-tree nodes ----

TVostMasterMovieChunkHierarchyElement::TVostMasterMovieChunkHierarchyElement(VostArchiveHandler* handler)
    : VostArchivable(handler), fHoldsUse(false) {
  fObject = ReadRequiredRecordOf<TVideoObject>(handler, "a layer's video object");
  fParentObject = ReadRecordOf<TVideoObject>(handler, "a layer's parent object");
  fBackLink = ReadRecordOf<TVostMasterMovieChunkHierarchyElement>(handler, "a layer's back link");
  fChunk = ReadRequiredRecordOf<TVostMasterMovieChunk>(handler, "a layer's chunk");
  auto* sourceA = ReadRecordOf<TVostMasterMovieChunkHierarchyElement>(handler, "a layer's source");
  auto* sourceB = ReadRecordOf<TVostMasterMovieChunkHierarchyElement>(handler, "a layer's source");
  fSourceA.reset(sourceA);
  fSourceB.reset(sourceB);
}

bool TVostMasterMovieChunkHierarchyElement::WriteToArchive(VostArchiveHandler* handler) const {
  return handler->WriteCPPObject(fObject) && handler->WriteCPPObject(fParentObject) &&
         handler->WriteCPPObject(fBackLink) && handler->WriteCPPObject(fChunk) &&
         handler->WriteCPPObject(fSourceA.get()) && handler->WriteCPPObject(fSourceB.get());
}

void TVostMasterMovieChunkHierarchyElement::ForgetArchivedObjects() {
  fSourceA.release();
  fSourceB.release();
  fObject = nullptr;
  fParentObject = nullptr;
  fBackLink = nullptr;
  fChunk = nullptr;
}

// ---- hierarchy elements ----

TVostMasterMovieHierarchyElement::TVostMasterMovieHierarchyElement(VostArchiveHandler* handler)
    : VostArchivable(handler) {
  auto* sourceA = ReadRecordOf<TVostMasterMovieHierarchyElement>(handler, "a hierarchy element's source");
  auto* sourceB = ReadRecordOf<TVostMasterMovieHierarchyElement>(handler, "a hierarchy element's source");
  auto* track = ReadRequiredRecordOf<TVostMasterMovieTrack>(handler, "a hierarchy element's track");
  const long uses = handler->ReadSInt32();
  if (uses < 0)
    handler->FailRead("a hierarchy element used " + std::to_string(uses) + " times");
  fUseCount = static_cast<int32_t>(uses);
  fSourceA.reset(sourceA);
  fSourceB.reset(sourceB);
  fTrack.reset(track);
}

bool TVostMasterMovieHierarchyElement::WriteToArchive(VostArchiveHandler* handler) const {
  return handler->WriteCPPObject(fSourceA.get()) && handler->WriteCPPObject(fSourceB.get()) &&
         handler->WriteCPPObject(fTrack.get()) && handler->WriteSInt32(fUseCount);
}

void TVostMasterMovieHierarchyElement::ForgetArchivedObjects() {
  fSourceA.release();
  fSourceB.release();
  fTrack.release();
  fMovie = nullptr;
}

// ---- chunks ----

TVostMasterMovieChunk::TVostMasterMovieChunk(VostArchiveHandler* handler)
    : VostArchivable(handler), fHoldsUses(false) {
  const unsigned long version = handler->GetFileVer();
  fMovie = ReadRequiredRecordOf<TVostMasterMovie>(handler, "a chunk's working movie");
  auto* root = ReadRecordOf<TVostMasterMovieChunkHierarchyElement>(handler, "a chunk's layer tree");
  fStart = handler->ReadVostTime();
  fEnd = handler->ReadVostTime();
  fHost = ReadRecordOf<TVostMasterMovieHierarchyElement>(handler, "a chunk's host");
  if (version >= kVostChunkTextClipsArchiveVersion) {
    const long clips = ReadCount(handler, kRecordBytes);
    for (long i = 0; i < clips; ++i)
      fTextClips.push_back(ReadRequiredRecordOf<TVostTextClip>(handler, "a chunk's text clip"));
  }
  if (version >= kVostChunkTextOwnersArchiveVersion) {
    const long owners = ReadCount(handler, kRecordBytes);
    for (long i = 0; i < owners; ++i)
      fTextClipOwners.push_back(ReadRequiredRecordOf<TVideoObject>(handler, "the owner of a chunk's text clip"));
  }
  fRoot.reset(root);
}

bool TVostMasterMovieChunk::WriteToArchive(VostArchiveHandler* handler) const {
  if (!handler->WriteCPPObject(fMovie) || !handler->WriteCPPObject(fRoot.get()) || !handler->WriteVostTime(fStart) ||
      !handler->WriteVostTime(fEnd) || !handler->WriteCPPObject(fHost) ||
      !handler->WriteSInt32(static_cast<long>(fTextClips.size())))
    return false;
  for (const TVostTextClip* clip : fTextClips)
    if (!handler->WriteCPPObject(clip))
      return false;
  if (!handler->WriteSInt32(static_cast<long>(fTextClipOwners.size())))
    return false;
  for (const TVideoObject* owner : fTextClipOwners)
    if (!handler->WriteCPPObject(owner))
      return false;
  return true;
}

void TVostMasterMovieChunk::ForgetArchivedObjects() {
  fRoot.release();
  fMovie = nullptr;
  fHost = nullptr;
  fTextClips.clear();
  fTextClipOwners.clear();
}

// ---- the original track ----

TVostMasterMovieOriginalTrack::TVostMasterMovieOriginalTrack(VostArchiveHandler* handler)
    : VostArchivable(handler), fRenderer(std::make_unique<QTMovieRenderer>()) {
  const unsigned long version = handler->GetFileVer();
  const bool frames = version < kVostMovieTimeValuesArchiveVersion;
  const long id = handler->ReadSInt32();
  if (id <= 0)
    handler->FailRead("an original track with track id " + std::to_string(id));
  fTrackID = static_cast<uint32_t>(id);
  const long positions = ReadCount(handler, 2 * (frames ? kVostTimeBytes : kSInt32Bytes));
  fStartTimes.reserve(static_cast<size_t>(positions));
  fDurations.reserve(static_cast<size_t>(positions));
  for (long i = 0; i < positions; ++i) {
    fStartTimes.push_back(frames ? handler->ReadVostTime() : handler->ReadSInt32());
    fDurations.push_back(frames ? handler->ReadVostTime() : handler->ReadSInt32());
  }
  fMovie = ReadRequiredRecordOf<TVostMasterMovie>(handler, "the original track's working movie");
  fNextFreeTime = frames ? handler->ReadVostTime() : handler->ReadSInt32();
  if (frames) {
    const uint32_t rate = fMovie->GetDoc() ? fMovie->GetDoc()->GetAudioFrameRate() : 0;
    const int32_t scale = fMovie->GetTimeScale();
    for (std::vector<int64_t>* times : {&fStartTimes, &fDurations})
      for (int64_t& time : *times)
        time = MovieTimeFromFrames(time, rate, scale);
    fNextFreeTime = MovieTimeFromFrames(fNextFreeTime, rate, scale);
  }
  if (version >= kVostMovieIndexMapArchiveVersion) {
    const long entries = ReadCount(handler, kSInt32Bytes);
    fIndexMap.reserve(static_cast<size_t>(entries));
    for (long i = 0; i < entries; ++i) {
      const long position = handler->ReadSInt32();
      if (position < -1 || position >= positions)
        handler->FailRead("an original track maps a file to position " + std::to_string(position) + " of " +
                          std::to_string(positions));
      fIndexMap.push_back(position);
    }
  } else {
    for (long i = 0; i < positions; ++i)
      fIndexMap.push_back(i);
  }
}

bool TVostMasterMovieOriginalTrack::WriteToArchive(VostArchiveHandler* handler) const {
  if (!handler->WriteSInt32(static_cast<long>(fTrackID)) ||
      !handler->WriteSInt32(static_cast<long>(fStartTimes.size())))
    return false;
  for (size_t i = 0; i < fStartTimes.size(); ++i)
    if (!handler->WriteSInt32(fStartTimes[i]) || !handler->WriteSInt32(fDurations[i]))
      return false;
  if (!handler->WriteCPPObject(fMovie) || !handler->WriteSInt32(fNextFreeTime) ||
      !handler->WriteSInt32(static_cast<long>(fIndexMap.size())))
    return false;
  for (long position : fIndexMap)
    if (!handler->WriteSInt32(position))
      return false;
  return true;
}

void TVostMasterMovieOriginalTrack::ForgetArchivedObjects() { fMovie = nullptr; }
