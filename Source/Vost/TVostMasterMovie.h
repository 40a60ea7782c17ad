#pragma once
// A document's working movie: a movie that at all times shows what the document's video
// objects show. Its time line is cut by split times into chunks; each chunk holds a layer
// tree (which objects it shows and how they are composited) and is hosted by a hierarchy
// element, a set of tracks (one per node of the tree) shared by every chunk whose tree has
// the same shape. Beside these the movie holds an original track, every source movie file
// concatenated once, from which clip media is copied.
//
// Edits never rebuild the movie as a whole: every change of what a video object shows is
// bracketed by RemoveSubMovie before and AddSubMovie after, which update only the chunks
// the object covers. The movie file is ours; when it is missing, foreign or does not match
// the tree it is rebuilt from the video objects.
//
// A movie made with the default constructor holds nothing and ignores the bracket.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Movie/QTImage.h"
#include "Platform/Movie/QTTypes.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/VostTime.h"

class MIProgressBarDlgManager;
class PlatformReplacementFile;
class QTMovie;
class QTMovieRenderer;
class QTTrack;
class TVideoObject;
class TVostDoc;
class TVostWSObj;
class TVostMasterMovie;
class TVostMasterMovieChunk;
class TVostMasterMovieChunkHierarchyElement;
class TVostMasterMovieHierarchyElement;
class TVostMasterMovieOriginalTrack;
class TVostMasterMovieTextTrack;
class TVostTextClip;
class VostChunkFile;
class VostVideoDocument;
class VostVideoEffects;
template <class Chunk>
class TVostChunkList;
class TVideoChunk;

// Archive versions from which the working movie's records hold what they hold today:
// original-track times as movie time (before: audio frames), the original track's index
// map (before: one file per position in order), text tracks, the chunks' text clips and
// their owners, and the text master track id.
inline constexpr unsigned long kVostMovieTimeValuesArchiveVersion = 0x10018;
inline constexpr unsigned long kVostMovieIndexMapArchiveVersion = 0x10019;
inline constexpr unsigned long kVostMovieTextTracksArchiveVersion = 0x10021;
inline constexpr unsigned long kVostChunkTextClipsArchiveVersion = 0x10025;
inline constexpr unsigned long kVostChunkTextOwnersArchiveVersion = 0x10028;
inline constexpr unsigned long kVostMovieTextMasterArchiveVersion = 0x1002F;

// The picture format of a document or an export, 0 to 12.
using WorkingCodecType = int32_t;

// What the working movie reads of its codec type.
struct VostWorkingFormat {
  int32_t workingWidth, workingHeight, viewerWidth, viewerHeight;
  float fps;
  int32_t timeScale, frameDuration;
  WorkingCodecType typeForPictures;
};
// Types 0 to 5 from their table; any other: 320 x 240, 30 fps, the given timing kept.
VostWorkingFormat VostWorkingFormatFor(WorkingCodecType type, int32_t timeScale, int32_t frameDuration);

// Conversions between audio frames and movie time at a rate, a time scale and a frame
// duration: to the nearest whole video frame, plainly (truncated), and back (rounded). All
// in 64-bit arithmetic, rounding half away from zero.
int64_t VostTimeValueFromVostTime(VostTime time, uint32_t rate, int32_t scale, int32_t frameDuration);
int64_t VostRoughTimeValueFromVostTime(VostTime time, uint32_t rate, int32_t scale);
VostTime VostTimeFromTimeValue(int64_t value, uint32_t rate, int32_t scale);

// What an export layout shows: true for each object it shows. It is asked on the way down
// the tree for every object below the top-level container; an object it hides hides all
// below it.
using VostVisibility = std::function<bool(const TVideoObject*)>;

class TVostMasterMovie : public VostArchivable {
public:
  static constexpr const char* kFileName = "WorkingMaster.mov";

  TVostMasterMovie();
  // A new working movie for the document; links the document to it when `link` is set.
  TVostMasterMovie(VostVideoDocument* document, WorkingCodecType type, bool link = true);
  explicit TVostMasterMovie(VostArchiveHandler* handler);
  // An export layout: the document's video laid out afresh in the working movie's format,
  // showing what `shown` lets through whatever the document's mute and solo flags say (null:
  // what the document shows). It changes nothing in the document: its pieces hold no uses
  // of the tree's objects, no transition enters or leaves the tree (`effects` answers for a
  // pair the tree has no transition for), and its media come from the working movie's
  // original and text tracks, which it only reads. It has no background: where it shows
  // nothing the picture is black. It lives no longer than the working movie, and the tree
  // is not edited meanwhile.
  TVostMasterMovie(TVostMasterMovie& working, VostVisibility shown, VostVideoEffects* effects);
  ~TVostMasterMovie() override;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override;

  // ---- the bracket ----
  virtual void AddSubMovie(TVideoObject* object);
  virtual void RemoveSubMovie(TVideoObject* object);
  void UpdateSubMovie(TVideoObject* object);
  void RebuildMasterMovie() {}
  // Lays every video object of the document out again from an empty movie: the text
  // clips are rendered again, and transitions that nothing shows any more leave the tree.
  void RebuildFromTree();

  // ---- file ----
  // Writes the movie file ("WorkingMaster.mov" in the project folder); false on failure or
  // without a project folder.
  bool UpdateFile() const;
  // The file that makes or replaces `path` of the project folder: through the document
  // (VostVideoDocument::CreateMovieFile), beneath the folder it holds; by the path itself
  // only for a movie read without a document.
  std::unique_ptr<PlatformReplacementFile> CreateFile(const std::string& path, const std::string& tag) const;
  // After reading: the layout read with the movie (chunks, layer trees, hierarchies,
  // tracks) is taken in as it is when it fits the movie file and shows what a layout from
  // the tree shows; otherwise the layout from the tree replaces it, and a movie file that
  // is missing, foreign, damaged or out of step is written anew. Either way every object
  // counts its uses afresh. True when the movie file already held this movie. Opened
  // while the archive it came from is still being read, the movie tells that `reader` of
  // the read pieces it deletes, so that later records cannot refer to them.
  bool OpenOrRebuild(VostVideoDocument* document, VostVideoEffects* effects,
                     VostArchiveHandler* reader = nullptr);
  // For the reader of a document: ends the read unless every object the read layout shows
  // or counts is the top-level container or lies below it.
  void CheckArchivedObjectsIn(const TVostWSObj* tlc, VostArchiveHandler* handler) const;
  // Whether the layout came from an archive and was not yet taken in or replaced.
  bool HasArchivedLayout() const { return fLayoutFromArchive; }
  // Empty without a project folder.
  std::string GetFilePath() const;

  // ---- media files ----
  // A file leaves the document: every media reference to it points to "background.mov" in
  // the project folder instead.
  bool RemoveReferenceTo(VostChunkFile* ref);
  // The project folder is to take another place: media references to files in `from` (or
  // to `from` itself) name the same files under `to`.
  void MoveReferencesToFolder(const std::string& from, const std::string& to);
  void RemoveFileFromOriginalTrack(VostChunkFile* ref);
  // Copies the reference's file to newPath (inside the project) and points the movie's
  // media there; false, with nothing changed, when the copy fails. The caller then makes
  // the reference its own.
  virtual bool UpdateForSelfContainedProject(VostChunkFile* ref, const std::string& newPath,
                                             MIProgressBarDlgManager* progress);

  // ---- format ----
  WorkingCodecType GetWorkingCodecType() const { return fWorkingCodecType; }
  WorkingCodecType GetWorkingCodecTypeForPictures() const { return Format().typeForPictures; }
  WorkingCodecType GetPreviewCodecType() const { return fPreviewCodecType; }
  void SetWorkingCodecType(WorkingCodecType type);
  void SetPreviewCodecType(WorkingCodecType type) { fPreviewCodecType = type; }
  int32_t GetWidth() const { return Format().workingWidth; }
  int32_t GetHeight() const { return Format().workingHeight; }
  int32_t GetWorkingWidth() const { return GetWidth(); }
  int32_t GetWorkingHeight() const { return GetHeight(); }
  int32_t GetViewerWidth() const { return Format().viewerWidth; }
  int32_t GetViewerHeight() const { return Format().viewerHeight; }
  float GetFPS() const { return Format().fps; }
  int32_t GetTimeScale() const { return fTimeScale; }
  int32_t GetFrameDuration() const { return fFrameDuration; }
  // The end of the working movie: ten hours of audio frames.
  VostTime GetEnd() const { return fEnd; }

  // ---- time ----
  int64_t TimeValueFromVostTime(VostTime time) const;
  int64_t RoughTimeValueFromVostTime(VostTime time) const;
  VostTime VostTimeFromTimeValue(int64_t value) const;

  // ---- splits and chunks ----
  void AddSplit(VostTime time);
  void RemoveSplit(VostTime time);
  const std::vector<VostTime>& GetSplits() const { return fSplits; }
  long GetChunkCount() const { return static_cast<long>(fChunks.size()); }
  TVostMasterMovieChunk* GetChunk(long index) const;
  TVostMasterMovieChunk* GetChunkStartingAtTime(VostTime time) const;
  TVostMasterMovieChunk* GetChunkAtTime(VostTime time) const;
  void InsertChunkAfter(TVostMasterMovieChunk* chunk, std::unique_ptr<TVostMasterMovieChunk> next);
  void RemoveChunk(TVostMasterMovieChunk* chunk);

  // ---- hierarchies ----
  TVostMasterMovieHierarchyElement* GetHierarchyForChunk(TVostMasterMovieChunk* chunk);
  std::unique_ptr<TVostMasterMovieHierarchyElement> CreateNewHierarchyForChunk(
      const TVostMasterMovieChunkHierarchyElement* node);
  void RemoveHierarchy(TVostMasterMovieHierarchyElement* element);
  long GetHierarchyCount() const { return static_cast<long>(fHierarchies.size()); }
  TVostMasterMovieHierarchyElement* GetHierarchy(long index) const { return fHierarchies[index].get(); }
  void SetPlaybackQuality(bool highQuality, bool singleField);

  // ---- export layouts ----
  bool IsExportLayout() const { return static_cast<bool>(fShown); }
  // Whether the pieces of the layout hold uses of the objects they show: a working movie's do.
  bool CountsUses() const { return !fShown; }
  // Whether the object shows video over [start, end] in this layout: in a working movie as
  // the document shows it, in an export layout as the layout's visibility does.
  bool ShowsVideoDuring(const TVostWSObj* object, VostTime start, VostTime end, bool includeKeyed) const;

  // ---- pictures ----
  // An export layout's is the working movie's.
  TVostMasterMovieOriginalTrack* GetOriginalTrack() const {
    return fMediaSource ? fMediaSource->GetOriginalTrack() : fOriginalTrack.get();
  }
  // The picture of a file at a source time, shared with the original track's cache (see
  // TVostMasterMovieOriginalTrack::GetPict); null when there is none.
  QTImage GetOriginalPict(VostChunkFile* file, VostTime sourceTime);
  // A still of an object as composited below one of its ancestors at t, the start of one
  // of the movie's chunks (the object's visible start): null when the object shows no video,
  // is not in the movie or no chunk starts at t. The chunk is laid out again afterwards.
  QTImage GetPictAtTime(TVideoObject* object, TVideoObject* ancestor, VostTime t);
  // The movie as shown at a time; null outside the movie.
  QTImage GetMoviePicture(VostTime time);
  // Empties a span of a track. Hierarchy and text tracks stay see-through where they show
  // nothing: the tracks of every chunk shape and the text tracks in front all lie over the
  // whole movie, so only the background track itself holds the white picture.
  void CopyBackgroundInTrack(QTTrack& track, VostTime start, VostTime end);
  // The white picture behind everything, over the whole movie, from "background.mov" in
  // the project folder (made from a white picture of our own when missing). Without a
  // writable project folder the movie has no background track.
  void CreateBackground();
  QTTrack* GetBackgroundTrack() const;
  // The disabled track of the working size that holds the rendered samples of every text
  // clip, made on first use; null for a movie that holds nothing.
  QTTrack* GetMasterTrackForText();
  // The id of that track; 0 while there is none.
  uint32_t GetTextMasterTrackID() const { return fTextMasterTrackID; }

  // ---- titles left to render ----
  // Whether a text clip of the tree waits for its rendering (cancelled while the layout
  // was made); such a clip shows nothing until rendered.
  bool HasPendingTitles() const;
  // Renders the waiting titles, each with its progress, and lays their spans out again.
  // A cancel stops there and leaves the rest waiting: false. True when none is left.
  bool RenderPendingTitles();

  // ---- text tracks ----
  long GetTextTrackCount() const { return static_cast<long>(fTextTracks.size()); }
  TVostMasterMovieTextTrack* GetTextTrack(long index) const;
  // Track `index` when it exists, else a new one appended.
  TVostMasterMovieTextTrack* GetOrCreateTextTrack(long index);
  TVostMasterMovieTextTrack* CreateNewTextTrack();
  void RemoveTextTrack(TVostMasterMovieTextTrack* track);

  QTMovie* GetMovie() const { return fMovie.get(); }
  TVostDoc* GetDoc() const { return fDoc; }
  VostVideoDocument* GetDocument() const { return fDocument; }
  VostVideoEffects* GetEffects() const { return fEffects; }
  void SetEffects(VostVideoEffects* effects) { fEffects = effects; }
  TVostWSObj* GetTLC() const;

  // A text dump of the movie: the splits, and per chunk its layer tree and the media each
  // node's track shows over the chunk. Two movies that show the same thing the same way
  // dump alike whatever their track ids.
  std::string DescribeLayout() const;

private:
  // Everything that makes up a layout, to set one aside while another is built.
  struct Layout {
    std::unique_ptr<QTMovie> movie;
    std::unique_ptr<TVostMasterMovieOriginalTrack> originalTrack;
    std::vector<VostTime> splits;
    std::vector<std::unique_ptr<TVostMasterMovieChunk>> chunks;
    std::vector<std::unique_ptr<TVostMasterMovieHierarchyElement>> hierarchies;
    std::vector<std::unique_ptr<TVostMasterMovieTextTrack>> textTracks;
    uint32_t backgroundTrackID = 0;
    uint32_t textMasterTrackID = 0;
  };
  void SwapLayout(Layout& other);
  void DropLayout(Layout& layout);
  // Every archivable piece of the layout: the original track, each chunk with its layer
  // tree, each hierarchy with its sources and their tracks, and the text tracks.
  static std::vector<const VostArchivable*> PiecesOf(const Layout& layout);
  void ReadLayout(VostArchiveHandler* handler);
  void CheckReadLayout(VostArchiveHandler* handler);
  bool ArchivedLayoutFitsMovie() const;
  bool SameTreesAs(const Layout& other) const;
  void TakeArchivedLayoutIn();
  void ForgetTreeUses();
  VostWorkingFormat Format() const;
  void MakeEmptyLayout();
  void ClearLayout();
  void LayOutChunk(TVostMasterMovieChunk* chunk);
  void LayOutChunksAtClipEdges(TVideoObject* top, bool includeHidden);
  // Renders every text clip below the object that belongs to this movie into the text
  // master track, in tree order; one longer than the whole movie is left unrendered. A
  // cancel of a title's progress stops the rendering only: that title and every one after
  // it are left pending, and `cancelled` is set.
  void RenderTextClips(TVostWSObj* object, bool& cancelled);
  // Where in the text master track each text clip of the tree that belongs to this movie
  // has its samples.
  using TextMediaStarts = std::vector<std::pair<TVostTextClip*, int64_t>>;
  TextMediaStarts GetTextMediaStarts() const;
  static void SetTextMediaStarts(const TextMediaStarts& starts);
  // The transitions of the tree, at every depth.
  std::vector<const TVostWSObj*> GetTransitionsInTree() const;
  // Calls `visit` on every object of the tree, the top-level container first, each object
  // before its children.
  void ForEachObjectInTree(const std::function<void(TVostWSObj*)>& visit) const;
  void CleanChunk(TVostMasterMovieChunk* chunk);

  VostVideoDocument* fDocument = nullptr;
  VostVideoEffects* fEffects = nullptr;
  TVostDoc* fDoc = nullptr;
  WorkingCodecType fWorkingCodecType = 0;
  WorkingCodecType fPreviewCodecType = 0;
  int32_t fTimeScale = 600;
  int32_t fFrameDuration = 24;
  VostTime fEnd = 0;
  uint32_t fTextMasterTrackID = 0;
  std::unique_ptr<QTMovie> fMovie;
  std::unique_ptr<TVostMasterMovieOriginalTrack> fOriginalTrack;
  std::vector<VostTime> fSplits;
  std::vector<std::unique_ptr<TVostMasterMovieChunk>> fChunks;
  std::vector<std::unique_ptr<TVostMasterMovieHierarchyElement>> fHierarchies;
  // Index 0 first.
  std::vector<std::unique_ptr<TVostMasterMovieTextTrack>> fTextTracks;
  std::unique_ptr<QTMovieRenderer> fRenderer;
  std::string fReadFolder;
  uint32_t fBackgroundTrackID = 0;
  bool fLayoutFromArchive = false;
  // Of an export layout: the working movie whose media it copies, and what it shows.
  TVostMasterMovie* fMediaSource = nullptr;
  VostVisibility fShown;
};
