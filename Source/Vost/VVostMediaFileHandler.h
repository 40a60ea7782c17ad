#pragma once
// A media file handler turns one kind of media file into workspace objects. Handlers hold
// no state: what one knows is in its constant lists and in the file it is given.
//
// CreateWSObjsFromFile appends every object it makes to the output array, placed and named
// after the file, and answers kVostOK; the caller owns the objects from then on and
// inserts them into the tree. A file that is not for the handler gives
// kVostErrNoSuitableMediaHandlerFound, a file it takes but cannot read
// kVostErrMediaHandlerCannotImport. Failures in the middle of the work are thrown (as
// ZzException pointers) after the objects already appended have been deleted and the
// array emptied.

#include <array>
#include <cstddef>
#include <string>

#include "Zz/ZzException.h"

class MIProgressBarDlgManager;
class TVostDoc;
class VostDataFileRef;
class ZzArchPtrArray;
class ZzString;
struct TVostWSObjPos;

class VVostMediaFileHandler {
public:
  // Extensions longer than this never match: no listed one is.
  static constexpr int kMaxExtensionBytes = 8;

  virtual ~VVostMediaFileHandler() = default;

  virtual long GetSupportedExtensionsCount() const = 0;
  virtual const char* GetSupportedExtension(long index) const = 0;
  virtual long GetSupportedTypesCount() const = 0;
  virtual const char* GetSupportedType(long index) const = 0;

  // By default: the extension of the last path component, its letters a to z upper-cased,
  // equals one of the listed extensions byte for byte. A name without "." has none.
  virtual bool CanHandleFileByLookingAtExtension(const ZzString* path) const;
  virtual bool CanHandleFileByLookingAtType(const ZzString* path) const = 0;

  virtual VostErr CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                                       VostDataFileRef* fileRef, const TVostWSObjPos& pos,
                                       MIProgressBarDlgManager* progress) const = 0;

  // The extension of a path's last component ("" when it has no "."), upper-cased as the
  // base test compares it.
  static std::string UpperCaseExtension(const std::string& path);

protected:
  // The entry at `index` of one of a handler's lists; "???" outside it.
  template <std::size_t N>
  static const char* ListEntryAt(const std::array<const char*, N>& list, long index) {
    return index < 0 || index >= static_cast<long>(N) ? "???" : list[static_cast<std::size_t>(index)];
  }
  // Whether the application references imported media where they lie.
  static bool IsReferencingExternalFiles();
  // The last path component, which names the objects made from a file.
  static std::string LastPathComponent(const std::string& path);
};
