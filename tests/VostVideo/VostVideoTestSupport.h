#pragma once
// Shared pieces of the video-object tests: a media-file reference stand-in that counts its
// uses and archives as a record of its own, and a 48 kHz document on the PAL frame grid
// (one video frame = 1920 audio frames).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/TVideoObject.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostVideoDocumentServices.h"

namespace vost_video_test {

inline constexpr uint32_t kRate = 48000;
inline constexpr VostTime kSecond = kRate;
inline constexpr VostTime kFrame = 1920;

class TestChunkFile : public VostArchivable, public VostChunkFile {
public:
  static constexpr unsigned long kPathField = 1024;
  TestChunkFile(TVostDoc* doc, uint32_t index, std::string path = {})
      : fDoc(doc), fIndex(index), fPath(std::move(path)) {}
  explicit TestChunkFile(VostArchiveHandler* handler);
  bool WriteToArchive(VostArchiveHandler* handler) const override;

  void AddRef() override { ++fUses; }
  void Release() override { --fUses; }
  TVostDoc* GetDoc() const override { return fDoc; }
  uint32_t GetFileIndex() const override { return fIndex; }
  std::string GetFilePath() const override { return fPath; }
  const VostArchivable* GetArchivable() const override { return this; }

  int fUses = 0;
  TVostDoc* fDoc = nullptr;
  uint32_t fIndex = 0;
  std::string fPath;
};

// A document whose record the test handler writes and reads (empty; at the test rate).
class TestArchiveDoc : public TVostDoc {
public:
  TestArchiveDoc() : TVostDoc(kRate) {}
  explicit TestArchiveDoc(VostArchiveHandler* handler);
  bool WriteToArchive(VostArchiveHandler* handler) const override { return VostArchivable::WriteToArchive(handler); }
  // Its record names no object: a failed read deletes it with everything it made itself.
  void ForgetArchivedObjects() override {}
};

// An archive handler that writes and reads the stand-in in the place of the document's
// video file references.
class VideoTestArchiveHandler : public DivirizArchiveHandler {
public:
  VideoTestArchiveHandler();
  unsigned long GetCPPClassID(const VostArchivable* object) override;
  VostArchivable* CreateCPPObject(unsigned long id) override;
};


// The document services over a document, its top-level container and a project folder.
class TestVideoDocument : public VostVideoDocument {
public:
  TestVideoDocument(TVostDoc* doc, TVostWSObj* tlc, std::string folder)
      : fDoc(doc), fTLC(tlc), fFolder(std::move(folder)) {}
  ~TestVideoDocument() override;
  TVostDoc* GetDoc() const override { return fDoc; }
  TVostWSObj* GetTLC() const override { return fTLC; }
  std::string GetProjectFolderPath() const override { return fFolder; }
  VostChunkFile* GetNewVideoDataFileRef(const std::string& sourcePath, bool* isNew) override;
  void DeleteNewVideoDataFileRef(VostChunkFile* ref) override;
  void SetReferenceToExternalFile(VostChunkFile* ref) override;
  bool IsReferencingExternalFiles() const override { return fExternal; }
  double GetStillClipDuration() const override { return fStillSeconds; }
  // By its path: the test's folder is not renamed under it.
  std::unique_ptr<PlatformReplacementFile> CreateMovieFile(const std::string& path,
                                                           const std::string& tag) const override;

  TVostDoc* fDoc;
  TVostWSObj* fTLC;
  std::string fFolder;
  bool fExternal = false;
  double fStillSeconds = 5.0;
  // The references made, by source path; each keeps the path where the project holds it.
  std::vector<std::pair<std::string, TestChunkFile*>> fRefs;
  std::vector<TestChunkFile*> fExternalRefs;
};

// A transition stand-in: joins two layers and shows nothing by itself.
// The test handler writes and reads it under a class id of its own.
class TestTransition : public TVideoObject {
public:
  static constexpr unsigned long kClassID = 1900;
  TestTransition(const std::string& name, TVostDoc* doc) : TVideoObject(name.c_str(), doc) {}
  explicit TestTransition(VostArchiveHandler* handler) : TVideoObject(handler) {}
  VostWSObjType GetType() const override { return VostWSObjType::kTransition; }
  bool ContainsVideoDuring(VostTime, VostTime, bool, bool) const override { return false; }
  bool ContainsVideoAtTime(VostTime) const override { return false; }
  void Move() override {}
};

// One transition per pair of layers, kept for the test's life; effect tracks get a
// cross-fade sample over each chunk.
class TestEffects : public VostVideoEffects {
public:
  explicit TestEffects(TVostDoc* doc) : fDoc(doc) {}
  TVideoObject* GetTransitionFor(TVideoObject* parent, TVideoObject* first, TVideoObject* second) override;
  void CopyEffectIntoTrack(TVideoObject* effect, QTTrack& track, int64_t start, int64_t duration,
                           int64_t from, int64_t to) override;

  TVostDoc* fDoc;
  std::map<std::pair<TVideoObject*, TVideoObject*>, std::unique_ptr<TestTransition>> fTransitions;
};

// A root that writes a working movie and then its top-level container, in the order a
// document writes them: the movie's layers hold the tree's objects, whole, before the
// tree itself is named. The test handler writes and reads it under a class id of its own.
class MovieAndTreeRoot : public VostArchivable {
public:
  static constexpr unsigned long kClassID = 1901;
  MovieAndTreeRoot(TVostMasterMovie* movie, TVostWSObj* tlc) : fMovie(movie), fTLC(tlc) {}
  explicit MovieAndTreeRoot(VostArchiveHandler* handler);
  bool WriteToArchive(VostArchiveHandler* handler) const override;

  TVostMasterMovie* fMovie = nullptr;
  TVostWSObj* fTLC = nullptr;
};

// Hands the transitions of a movie's layout that was read from an archive to the effects,
// which then give them again for the same two layers (and delete them in the end).
void AdoptReadTransitions(const TVostMasterMovie& movie, TestEffects& effects);

// The document the stand-ins read back from an archive belong to.
TVostDoc* ArchiveDoc();

}  // namespace vost_video_test
