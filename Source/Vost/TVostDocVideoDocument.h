#pragma once
// What the working movie, the video clips and the effect descriptions ask of a document,
// answered from the document root, its media-file references, its working movie and the
// application's preferences. The document owns one and hands it to its working movie.

#include <string>

#include "Source/Vost/VostEffectDocumentServices.h"
#include "Source/Vost/VostVideoDocumentServices.h"

class TVostDoc;

class TVostDocVideoDocument : public VostVideoDocument, public VostEffectDocumentServices {
public:
  explicit TVostDocVideoDocument(TVostDoc* doc) : fDoc(doc) {}

  // ---- VostVideoDocument ----
  TVostDoc* GetDoc() const override { return fDoc; }
  TVostWSObj* GetTLC() const override;
  std::string GetProjectFolderPath() const override;
  VostChunkFile* GetNewVideoDataFileRef(const std::string& sourcePath, bool* isNew) override;
  void DeleteNewVideoDataFileRef(VostChunkFile* ref) override;
  void SetReferenceToExternalFile(VostChunkFile* ref) override;
  // From the application's preferences; without an application: copied, 5 seconds.
  bool IsReferencingExternalFiles() const override;
  double GetStillClipDuration() const override;
  // Through the document's door (TVostDoc::CreateOwnReplacement).
  std::unique_ptr<PlatformReplacementFile> CreateMovieFile(const std::string& path,
                                                           const std::string& tag) const override;

  // ---- VostEffectDocumentServices, from the working movie ----
  QTTimeValue TimeValueFromVostTime(VostTime time) const override;
  int32_t GetWorkingMovieWidth() const override;
  int32_t GetWorkingMovieHeight() const override;
  QTTimeValue GetWorkingMovieFrameDuration() const override;

private:
  TVostDoc* fDoc;
};
