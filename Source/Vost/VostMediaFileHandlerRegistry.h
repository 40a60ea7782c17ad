#pragma once
// The media file handlers in their fixed order, and the search that offers a file to them:
// first by file name extension, then by file type, the first handler that succeeds making
// the objects. The media engine keeps one registry, filled once at start-up by
// MERegisterMediaFileHandlers, and the document's import goes through it.

#include <memory>
#include <vector>

#include "Source/Vost/VVostMediaFileHandler.h"

class VostMediaFileHandlerRegistry {
public:
  VostMediaFileHandlerRegistry() = default;
  VostMediaFileHandlerRegistry(const VostMediaFileHandlerRegistry&) = delete;
  VostMediaFileHandlerRegistry& operator=(const VostMediaFileHandlerRegistry&) = delete;

  // Appends a handler after those registered before it.
  void Register(std::unique_ptr<VVostMediaFileHandler> handler);

  long GetMediaFileHandlerCount() const { return static_cast<long>(fHandlers.size()); }
  // Null for an index outside the registry.
  VVostMediaFileHandler* GetMediaFileHandler(long index) const;

  // The extensions of all handlers as one list, handler 0's first; null past the end.
  long GetSupportedExtensionsCount() const;
  const char* GetSupportedExtension(long index) const;

  // Offers the file (the reference's file when one is given) to the handlers. Answers the
  // last handler's result, or kVostErrNoSuitableMediaHandlerFound when none took it; an
  // exception thrown by a handler ends the search and passes on.
  VostErr CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                               VostDataFileRef* fileRef, const TVostWSObjPos& pos,
                               MIProgressBarDlgManager* progress) const;

private:
  enum class Pass { kByExtension, kByType };
  bool OfferToAll(Pass pass, VostErr& result, TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                  VostDataFileRef* fileRef, const TVostWSObjPos& pos, MIProgressBarDlgManager* progress) const;

  std::vector<std::unique_ptr<VVostMediaFileHandler>> fHandlers;
};

// Registers the engine's handlers in their order: the in-place sound file handler first,
// then the text file handler and last the movie file handler. The media engine calls it
// once while it initialises.
void MERegisterMediaFileHandlers(VostMediaFileHandlerRegistry& registry);
