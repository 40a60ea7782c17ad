#pragma once
// Shared pieces of the video-object tests: a media-file reference stand-in that counts its
// uses and archives as a record of its own, and a 48 kHz document on the PAL frame grid
// (one video frame = 1920 audio frames).

#include <cstdint>
#include <string>

#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/VostVideoDocumentServices.h"

namespace vost_video_test {

inline constexpr uint32_t kRate = 48000;
inline constexpr VostTime kFrame = 1920;

class TestChunkFile : public VostArchivable, public VostChunkFile {
public:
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

// An archive handler that writes and reads the stand-in in the place of the document's
// video file references.
class VideoTestArchiveHandler : public DivirizArchiveHandler {
public:
  VideoTestArchiveHandler();
  unsigned long GetCPPClassID(const VostArchivable* object) override;
  VostArchivable* CreateCPPObject(unsigned long id) override;
};

// The document the stand-ins read back from an archive belong to.
TVostDoc* ArchiveDoc();

}  // namespace vost_video_test
