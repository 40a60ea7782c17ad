/*
 * Keeps the media file handlers in the order they were added and asks them in that order to turn a
 * file into objects. An import makes one pass judging by extension and, if that ends without a
 * suitable handler, a second judging by type; both run through OfferToAll, which carries one
 * result along. Registration order therefore decides which handler wins a file that several would
 * take. The lookups and the import leave the list unchanged.
 */
#include "Source/Vost/VostMediaFileHandlerRegistry.h"

#include "Source/Vost/TVostAudioFileHandler.h"
#include "Source/Vost/TVostQTFileHandler.h"
#include "Source/Vost/TVostTextFileHandler.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Zz/ZzString.h"

void VostMediaFileHandlerRegistry::Register(std::unique_ptr<VVostMediaFileHandler> handler) {
  if (handler != nullptr) fHandlers.push_back(std::move(handler));
}

VVostMediaFileHandler* VostMediaFileHandlerRegistry::GetMediaFileHandler(long index) const {
  if (index < 0 || index >= GetMediaFileHandlerCount()) return nullptr;
  return fHandlers[static_cast<std::size_t>(index)].get();
}

long VostMediaFileHandlerRegistry::GetSupportedExtensionsCount() const {
  long count = 0;
  for (const auto& handler : fHandlers) count += handler->GetSupportedExtensionsCount();
  return count;
}

// Walks the handlers, taking each one's count off the index until it falls inside a handler's own
// list. With handlers of 3 and 2 extensions, index 4 becomes 1 in the second, and index 5 runs off
// the end.
const char* VostMediaFileHandlerRegistry::GetSupportedExtension(long index) const {
  if (index < 0) return nullptr;
  for (const auto& handler : fHandlers) {
    const long count = handler->GetSupportedExtensionsCount();
    if (index < count) return handler->GetSupportedExtension(index);
    index -= count;
  }
  return nullptr;
}

bool VostMediaFileHandlerRegistry::OfferToAll(Pass pass, VostErr& result, TVostDoc* doc, ZzArchPtrArray* objects,
                                              const ZzString* path, VostDataFileRef* fileRef,
                                              const TVostWSObjPos& pos, MIProgressBarDlgManager* progress) const {
  for (const auto& handler : fHandlers) {
    const bool takes = pass == Pass::kByExtension ? handler->CanHandleFileByLookingAtExtension(path)
                                                  : handler->CanHandleFileByLookingAtType(path);
    if (!takes) {
      // A refusal overwrites the code an earlier handler left, so after a pass without success the
      // result speaks for the last handler asked.
      result.code = kVostErrNoSuitableMediaHandlerFound;
      continue;
    }
    result = handler->CreateWSObjsFromFile(doc, objects, path, fileRef, pos, progress);
    if (result.IsOK()) return true;
  }
  return false;
}

VostErr VostMediaFileHandlerRegistry::CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects,
                                                           const ZzString* path, VostDataFileRef* fileRef,
                                                           const TVostWSObjPos& pos,
                                                           MIProgressBarDlgManager* progress) const {
  VostErr result{kVostOK, 0};
  // Without handlers neither pass would touch the result, and it would still say kVostOK.
  if (fHandlers.empty()) return VostErr{kVostErrNoSuitableMediaHandlerFound, 0};
  // The reference's path wins over `path`; with neither, the handlers are asked about an empty
  // string.
  const ZzString offered = fileRef != nullptr ? ZzString(fileRef->GetFilePath().c_str())
                                              : (path != nullptr ? *path : ZzString());
  if (OfferToAll(Pass::kByExtension, result, doc, objects, &offered, fileRef, pos, progress)) return result;
  if (result.code != kVostErrNoSuitableMediaHandlerFound) return result;
  OfferToAll(Pass::kByType, result, doc, objects, &offered, fileRef, pos, progress);
  return result;
}

void MERegisterMediaFileHandlers(VostMediaFileHandlerRegistry& registry) {
  registry.Register(std::make_unique<TVostAudioFileHandler>());
  registry.Register(std::make_unique<TVostTextFileHandler>());
  registry.Register(std::make_unique<TVostQTFileHandler>());
}
