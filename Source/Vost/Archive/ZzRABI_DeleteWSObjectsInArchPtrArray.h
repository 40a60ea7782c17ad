#pragma once
// A guard over an array of workspace objects that are not owned by anything yet (objects
// being made by an import or a paste). If the work throws before the objects find their
// owner, the guard deletes every one of them, each under its document's write lock, and
// empties the array; the owner disarms it once the objects are placed.
//
// The object type defaults to the document model's workspace object, which is only
// declared here: the guard is instantiated where that class is complete. The type must
// offer GetDoc(), answering its document (or null) with LockWrite() and UnlockWrite().

#include "Source/Vost/Archive/ZzArchPtrArray.h"

class TVostWSObj;

template <class WSObject = TVostWSObj>
class ZzRABI_DeleteWSObjectsInArchPtrArray {
public:
  explicit ZzRABI_DeleteWSObjectsInArchPtrArray(ZzArchPtrArray* array) : fArray(array) {}
  ZzRABI_DeleteWSObjectsInArchPtrArray(const ZzRABI_DeleteWSObjectsInArchPtrArray&) = delete;
  ZzRABI_DeleteWSObjectsInArchPtrArray& operator=(const ZzRABI_DeleteWSObjectsInArchPtrArray&) = delete;

  ~ZzRABI_DeleteWSObjectsInArchPtrArray() {
    if (!fActive || fArray == nullptr)
      return;
    for (long i = 0; i < fArray->count; ++i)
      DeleteUnderDocumentLock(static_cast<WSObject*>((*fArray)[i]));
    fArray->SetSize(0);
  }

  void SetActive(bool active) { fActive = active; }
  bool IsActive() const { return fActive; }

private:
  static void DeleteUnderDocumentLock(WSObject* object) {
    if (object == nullptr)
      return;
    auto* doc = object->GetDoc();
    if (doc == nullptr) {
      delete object;
      return;
    }
    doc->LockWrite();
    delete object;
    doc->UnlockWrite();
  }

  bool fActive = true;
  ZzArchPtrArray* fArray;
};
