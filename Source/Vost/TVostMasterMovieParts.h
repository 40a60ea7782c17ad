#pragma once
// The pieces of the working movie: its tracks, the hierarchy elements (sets of tracks able
// to host chunks of one layer-tree shape), the chunks with their layer trees, and the
// original track that holds every source movie file once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostPictureCache.h"
#include "Source/Vost/VostTime.h"

class QTMovie;
class QTMovieRenderer;
class QTTrack;
class TVideoObject;
class TVostMasterMovie;
class TVostMasterMovieChunk;
class TVostTextClip;
class VostChunkFile;
class TVideoChunk;
template <class Chunk>
class TVostChunkList;

// Kinds of track: video (clips, effects, transitions); an unkeyed text clip laid out as a
// layer; and the text tracks, where keyed text clips lie over everything.
enum class VostMasterTrackKind : uint32_t { kVideo = 0, kTextLayer = 1, kText = 2 };

// The layers of the movie's tracks; lower numbers are in front.
inline constexpr int16_t kVostTextTrackLayer = -32000;
inline constexpr int16_t kVostHierarchyTrackLayer = 1000;
inline constexpr int16_t kVostBackgroundTrackLayer = 1500;
inline constexpr int16_t kVostOriginalTrackLayer = 2000;
// The media play hint that asks for pictures at high quality.
inline constexpr uint32_t kVostHighQualityPlayHint = 0x100;

class TVostMasterMovieTrack : public VostArchivable {
public:
  // A track of the working size; with sources, an effect track fed by them as "srcA" and
  // "srcB". Emptied over the whole movie and put at the layer.
  TVostMasterMovieTrack(TVostMasterMovie* movie, TVostMasterMovieTrack* sourceA,
                        TVostMasterMovieTrack* sourceB, int16_t layer, VostMasterTrackKind kind);
  explicit TVostMasterMovieTrack(VostArchiveHandler* handler);
  ~TVostMasterMovieTrack() override;
  TVostMasterMovieTrack(const TVostMasterMovieTrack&) = delete;
  TVostMasterMovieTrack& operator=(const TVostMasterMovieTrack&) = delete;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  QTTrack* GetQTTrack() const;
  uint32_t GetTrackID() const { return fTrackID; }
  VostMasterTrackKind GetKind() const { return fKind; }
  TVostMasterMovieTrack* GetSourceA() const { return fSourceA; }
  TVostMasterMovieTrack* GetSourceB() const { return fSourceB; }
  TVostMasterMovie* GetMovie() const { return fMovie; }

protected:
  TVostMasterMovieTrack* fSourceA = nullptr;
  TVostMasterMovieTrack* fSourceB = nullptr;
  VostMasterTrackKind fKind = VostMasterTrackKind::kVideo;
  uint32_t fTrackID = 0;
  TVostMasterMovie* fMovie = nullptr;
};

// A text track: kind 2, no sources, in front of everything, its media played at high
// quality. It archives as a plain track does.
class TVostMasterMovieTextTrack : public TVostMasterMovieTrack {
public:
  explicit TVostMasterMovieTextTrack(TVostMasterMovie* movie);
  explicit TVostMasterMovieTextTrack(VostArchiveHandler* handler);

  // Shows the clip's rendered text over [start, end) in place of what the track held there.
  void AddTextClip(const TVostTextClip* clip, VostTime start, VostTime end);
  // Empties the span.
  void Clean(VostTime start, VostTime end);
};

// A node of a chunk's layer tree.
class TVostMasterMovieChunkHierarchyElement : public VostArchivable {
public:
  TVostMasterMovieChunkHierarchyElement(TVideoObject* object, TVideoObject* parent,
                                        TVostMasterMovieChunk* chunk,
                                        TVostMasterMovieChunkHierarchyElement* backLink);
  // A node read from an archive holds no use of its object until the movie takes the
  // layout in (HoldUses).
  explicit TVostMasterMovieChunkHierarchyElement(VostArchiveHandler* handler);
  ~TVostMasterMovieChunkHierarchyElement() override;
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  // Takes one use of the object of this node and of every node below; ForgetUses marks
  // them as not held, without releasing (for counts that were reset).
  void HoldUses();
  void ForgetUses();
  TVostMasterMovieChunkHierarchyElement(const TVostMasterMovieChunkHierarchyElement&) = delete;
  TVostMasterMovieChunkHierarchyElement& operator=(const TVostMasterMovieChunkHierarchyElement&) = delete;

  // Builds this node's layers from the children of the object, for the node's chunk.
  void InsertChildrenOf(TVideoObject* object);
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> CreateTransitions(
      std::vector<TVideoObject*> layers, TVideoObject* parent);
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> GetCopyOfHierarchy(
      TVostMasterMovieChunk* chunk, TVostMasterMovieChunkHierarchyElement* backLink) const;
  static bool CompareHierarchy(const TVostMasterMovieChunkHierarchyElement* a,
                               const TVostMasterMovieChunkHierarchyElement* b);
  TVostMasterMovieChunkHierarchyElement* FindChunkHierarchyElementHosting(const TVideoObject* object);

  // Containers (and the top-level container) are transparent: the first node below that
  // is not one, or null.
  const TVostMasterMovieChunkHierarchyElement* SkipContainers() const;
  VostMasterTrackKind GetType() const;
  TVideoObject* GetObject() const { return fObject; }
  TVostMasterMovieChunkHierarchyElement* GetSourceA() const { return fSourceA.get(); }
  TVostMasterMovieChunkHierarchyElement* GetSourceB() const { return fSourceB.get(); }
  TVostMasterMovieChunkHierarchyElement* GetBackLink() const { return fBackLink; }
  TVostMasterMovieChunk* GetChunk() const { return fChunk; }
  TVideoObject* GetParentObject() const { return fParentObject; }
  void SetSourceA(std::unique_ptr<TVostMasterMovieChunkHierarchyElement> node);
  // Puts `node` in source A's place and hands back the node it replaces, which keeps its
  // uses of its objects until the caller lets it go.
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> ExchangeSourceA(
      std::unique_ptr<TVostMasterMovieChunkHierarchyElement> node);
  void SetSourceB(std::unique_ptr<TVostMasterMovieChunkHierarchyElement> node);

private:
  // The children of the object that are layers over the node's chunk; keyed text clips
  // among them (and below children that show nothing else) go to the chunk's text tracks.
  void CollectLayers(TVideoObject* object, std::vector<TVideoObject*>& layers);
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> NodeFor(TVideoObject* object, TVideoObject* parent,
                                                                 TVostMasterMovieChunkHierarchyElement* back);

  TVostMasterMovieChunk* fChunk = nullptr;
  TVideoObject* fObject = nullptr;
  TVideoObject* fParentObject = nullptr;
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> fSourceA;
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> fSourceB;
  TVostMasterMovieChunkHierarchyElement* fBackLink = nullptr;
  bool fHoldsUse = true;
};

// A set of tracks, one per node of a layer-tree shape.
class TVostMasterMovieHierarchyElement : public VostArchivable {
public:
  TVostMasterMovieHierarchyElement(TVostMasterMovie* movie,
                                   std::unique_ptr<TVostMasterMovieHierarchyElement> sourceA,
                                   std::unique_ptr<TVostMasterMovieHierarchyElement> sourceB,
                                   VostMasterTrackKind kind);
  // The record names no movie: the movie that reads the element sets it (SetMovie).
  explicit TVostMasterMovieHierarchyElement(VostArchiveHandler* handler);
  ~TVostMasterMovieHierarchyElement() override;
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  void SetMovie(TVostMasterMovie* movie) { fMovie = movie; }
  TVostMasterMovie* GetMovie() const { return fMovie; }

  bool CanHostChunk(const TVostMasterMovieChunkHierarchyElement* node) const;
  // Puts the chunk's media into the tracks over [start, end].
  void CopyChunk(const TVostMasterMovieChunkHierarchyElement* node, VostTime start, VostTime end);
  void Clean(VostTime start, VostTime end);
  // Whether some track of the set shows unkeyed text.
  bool ContainsTextClips() const;
  void SetPlaybackQuality(bool highQuality, bool singleField);
  void AddUse() { ++fUseCount; }
  // Lowers the use count; at 0 the movie removes and deletes the element.
  void Release();
  int32_t GetUseCount() const { return fUseCount; }
  TVostMasterMovieTrack* GetTrack() const { return fTrack.get(); }
  TVostMasterMovieHierarchyElement* GetSourceA() const { return fSourceA.get(); }
  TVostMasterMovieHierarchyElement* GetSourceB() const { return fSourceB.get(); }

private:
  TVostMasterMovie* fMovie = nullptr;
  std::unique_ptr<TVostMasterMovieHierarchyElement> fSourceA;
  std::unique_ptr<TVostMasterMovieHierarchyElement> fSourceB;
  std::unique_ptr<TVostMasterMovieTrack> fTrack;
  int32_t fUseCount = 0;
};

class TVostMasterMovieChunk : public VostArchivable {
public:
  TVostMasterMovieChunk(TVostMasterMovie* movie, VostTime start, VostTime end);
  // A chunk read from an archive holds no uses until the movie takes the layout in.
  explicit TVostMasterMovieChunk(VostArchiveHandler* handler);
  ~TVostMasterMovieChunk() override;
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  // Takes the uses of the layer tree's objects, the text clips and their owners;
  // ForgetUses marks them as not held, without releasing (for counts that were reset).
  void HoldUses();
  void ForgetUses();

  // Makes the chunk's layer tree show the object (the top-level container).
  void InsertPieceOfVideoObject(TVideoObject* object, TVideoObject* parent);
  // Cuts the chunk at t; the part after t is a new chunk inserted after this one.
  void Split(VostTime t);
  // Takes in the next chunk when both show the same; false otherwise.
  bool MergeWith(TVostMasterMovieChunk* next);
  // A keyed text clip shown over the chunk: it goes to the text track of its place among the
  // chunk's text clips (made when missing), and the chunk holds one use of it.
  void AddTextClip(TVostTextClip* clip);
  // An object that shows nothing here but keyed text clips: the chunk holds one use of it.
  void AddRefOnTextClipOwner(TVideoObject* owner);
  // Empties the chunk's span of every text track its clips are in and lets go of the clips
  // and their owners.
  void RemoveAllTextClips();
  // The same text clips in the same order.
  bool CompareTextClips(const TVostMasterMovieChunk* other) const;
  void DeleteRoot();
  void SetHost(TVostMasterMovieHierarchyElement* host) { fHost = host; }
  // Cleans and releases the host.
  void DropHost();

  VostTime GetStart() const { return fStart; }
  VostTime GetEnd() const { return fEnd; }
  void SetEnd(VostTime end) { fEnd = end; }
  TVostMasterMovieChunkHierarchyElement* GetRoot() const { return fRoot.get(); }
  void ClearRootIf(const TVostMasterMovieChunkHierarchyElement* node);
  TVostMasterMovieHierarchyElement* GetHost() const { return fHost; }
  TVostMasterMovie* GetMovie() const { return fMovie; }
  // The text clips shown over the chunk, and the objects that own them; each entry holds
  // one use of its object.
  const std::vector<TVostTextClip*>& GetTextClips() const { return fTextClips; }
  const std::vector<TVideoObject*>& GetTextClipOwners() const { return fTextClipOwners; }

private:
  std::unique_ptr<TVostMasterMovieChunkHierarchyElement> fRoot;
  TVostMasterMovie* fMovie = nullptr;
  VostTime fStart = 0;
  VostTime fEnd = 0;
  TVostMasterMovieHierarchyElement* fHost = nullptr;
  std::vector<TVostTextClip*> fTextClips;
  std::vector<TVideoObject*> fTextClipOwners;
  bool fHoldsUses = true;
};

// Every source movie file once, one after the other, in a disabled track: the store from
// which clip media is copied into the hierarchy tracks.
class TVostMasterMovieOriginalTrack : public VostArchivable {
public:
  explicit TVostMasterMovieOriginalTrack(TVostMasterMovie* movie);
  explicit TVostMasterMovieOriginalTrack(VostArchiveHandler* handler);
  ~TVostMasterMovieOriginalTrack() override;
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;
  TVostMasterMovie* GetMovie() const { return fMovie; }

  // Appends the first video track of a source movie; a file is added once.
  void AddFileInOriginalTrack(VostChunkFile* file, const QTMovie& source);
  void RemoveFileFromOriginalTrack(VostChunkFile* file);
  bool HasFile(const VostChunkFile* file) const { return GetIndex(file) >= 0; }
  // The position of the file, -1 when absent.
  long GetIndex(const VostChunkFile* file) const;
  int64_t GetStartTimeOfFile(const VostChunkFile* file) const;
  int64_t GetStartTimeOfNextFile(const VostChunkFile* file) const;
  // The picture of the file at a time from its start, at the working size; null when the
  // file is not in the track or shows nothing there. Pictures are kept in a cache bounded
  // by bytes (least recently used out first); the picture returned is shared, so it stays
  // valid for as long as the caller keeps it, whatever the cache drops meanwhile.
  QTImage GetPict(const VostChunkFile* file, VostTime t);
  // The track time at which the file shows what it shows at t from its start; -1 when the
  // file is not in the track.
  int64_t GetTrackTimeOfFile(const VostChunkFile* file, VostTime t) const;
  VostPictureCache& GetPictureCache() { return fPictures; }
  const VostPictureCache& GetPictureCache() const { return fPictures; }
  QTTrack* GetQTTrack() const;
  uint32_t GetTrackID() const { return fTrackID; }
  int64_t GetNextFreeTime() const { return fNextFreeTime; }
  const std::vector<long>& GetIndexMap() const { return fIndexMap; }
  const std::vector<int64_t>& GetStartTimes() const { return fStartTimes; }
  const std::vector<int64_t>& GetDurations() const { return fDurations; }

private:
  TVostMasterMovie* fMovie = nullptr;
  uint32_t fTrackID = 0;
  int64_t fNextFreeTime = 0;
  std::vector<int64_t> fStartTimes;
  std::vector<int64_t> fDurations;
  VostPictureCache fPictures;
  std::vector<long> fIndexMap;
  std::unique_ptr<QTMovieRenderer> fRenderer;
};

// Lays a chunk list into a working-movie track: each piece of at least a frame is copied
// out of the original track and scaled to its timeline duration. A piece never runs into
// the next file of the original track.
void VostCopyChunkListIntoTrack(TVostMasterMovie* movie, QTTrack& track,
                                const TVostChunkList<TVideoChunk>& list);
