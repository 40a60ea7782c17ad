/*
 * Imports a sound file by reference, as a clip whose chunk points at an external entry in the
 * document's chunk file table. CreateWSObjsFromFile first checks length, channels and rate, then
 * makes the link, the entry and the clip under an ImportRollback, which undoes the link and the
 * entry unless Done is reached.
 */
#include "Source/Vost/TVostAudioFileHandler.h"

#include <unistd.h>

#include <array>
#include <string>

#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MESFPAudioFile.h"
#include "Zz/ZzString.h"

namespace {

constexpr std::array<const char*, 9> kExtensions = {"wav ", "wav", "aif ", "aif", "aiff", "aifc", "cdda", "sd2 ", "sd2"};

// What an import made so far, undone unless the import completes.
class ImportRollback {
public:
  explicit ImportRollback(MEAudioChunkFileManager* files) : fFiles(files) {}
  ImportRollback(const ImportRollback&) = delete;
  ImportRollback& operator=(const ImportRollback&) = delete;
  // The table entry goes before the link file it names. An entry of -1 or an empty link means that
  // step was not reached and has nothing to undo.
  ~ImportRollback() {
    if (fDone) return;
    if (fEntry >= 0) fFiles->DiscardUnusedEntry(fEntry);
    if (!fLink.empty()) ::unlink(fLink.c_str());
  }
  void SetLink(const std::string& link) { fLink = link; }
  void SetEntry(MEAudioChunkFileIndex entry) { fEntry = entry; }
  void Done() { fDone = true; }

private:
  MEAudioChunkFileManager* fFiles;
  std::string fLink;
  MEAudioChunkFileIndex fEntry = -1;
  bool fDone = false;
};

// A file that cannot be opened ends in an exception, not in a rate of 0 that a caller might
// compare.
unsigned long FileFrameRate(const ZzString& path) {
  MESFPAudioFile file;
  ThrowOnVostErr(file.OpenRead(path));
  const unsigned long rate = file.GetFrameRate();
  file.Close();
  return rate;
}

}  // namespace

long TVostAudioFileHandler::GetSupportedExtensionsCount() const { return static_cast<long>(kExtensions.size()); }

const char* TVostAudioFileHandler::GetSupportedExtension(long index) const {
  if (index < 0 || index >= GetSupportedExtensionsCount()) return nullptr;
  return kExtensions[static_cast<std::size_t>(index)];
}

bool TVostAudioFileHandler::CanHandleFileByLookingAtExtension(const ZzString* path) const {
  if (path == nullptr || !IsReferencingExternalFiles()) return false;
  return MESFPAudioFile::IsFileSuitableForRealTime(*path).IsOK();
}

VostErr TVostAudioFileHandler::CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                                                    VostDataFileRef*, const TVostWSObjPos& pos,
                                                    MIProgressBarDlgManager* progress) const {
  if (doc == nullptr || objects == nullptr || path == nullptr) return VostErr{kVostErrMediaHandlerCannotImport, 0};
  // The file is measured before anything is made, so that a file that cannot be read
  // changes nothing.
  const long long frames = MESFPAudioFile::GetFileNbFrames(*path);
  const long channels = MESFPAudioFile::GetFileNbChannels(*path);
  if (frames <= 0 || channels < 1 || channels > long(MESFPAudioFile::kMaxChannels))
    return VostErr{kVostErrMediaHandlerCannotImport, 0};
  // Files are played in place at the document's rate, frame for frame: a file at another
  // rate would sound at the wrong pitch. It is not for this handler; the movie handler
  // after it converts it to the document's rate.
  if (FileFrameRate(*path) != doc->GetAudioFrameRate()) return VostErr{kVostErrNoSuitableMediaHandlerFound, 0};

  MEAudioChunkFileManager* files = doc->GetAudioChunkFileManager();
  // This has to exist before the first step that leaves something behind, since its destructor
  // does the cleaning up when a later call throws.
  ImportRollback rollback(files);
  // Starts as the file's own path. When external files are not referenced, the entry below names
  // that path directly and the rollback receives no link, so it does not unlink the original.
  ZzString linkPath(*path);
  if (MEApplicationServices* services = TVostMediaEngine::ApplicationServices();
      services != nullptr && services->IsReferencingExternalFiles()) {
    services->CreateAliasFileInProjectPackage(&linkPath, path, doc->GetProjectFolderPath());
    rollback.SetLink(linkPath.getStdString());
  }
  const MEAudioChunkFileIndex entry = files->AllocateNewZeroRefMTGAChunkIndex();
  // Registered at once, so that a failure while naming the entry or building the clip still gives
  // it back.
  rollback.SetEntry(entry);
  files->SetChunkFileExternalSFP(entry, linkPath.getUTF8String());

  MEAudioChunk chunk(doc);
  chunk.SetFileIndex(entry);
  chunk.SetStart(0);
  // The frame count serves as a duration without conversion only because the rates were found
  // equal above: 48000 frames at 48000 per second last one second in the file and in the document.
  chunk.SetDuration(frames);
  auto* clip = new MEAudioClip(chunk, channels, progress);
  clip->SetPos(pos);
  clip->SetNameCopy(LastPathComponent(path->getStdString()).c_str());
  objects->AddItem(clip);
  // Disarmed only after the clip is in the list; any earlier, a throwing AddItem would leave a
  // link and an entry that no clip uses.
  rollback.Done();
  return VostErr{kVostOK, 0};
}
