#pragma once
// An archivable array of archivable engine objects: how every child list of the document
// tree is stored and saved. It does not own its elements: owners delete them.

#include "Source/Vost/Archive/VostArchivable.h"
#include "Zz/ZzArray.h"

class ZzArchPtrArray : public VostArchivable, public ZzPtrArray<VostArchivable*, false> {
public:
  ZzArchPtrArray() = default;
  // Reads the count and that many engine-object records, in order.
  explicit ZzArchPtrArray(VostArchiveHandler* handler);
  ZzArchPtrArray(const ZzArchPtrArray& other);
  ZzArchPtrArray& operator=(const ZzArchPtrArray& other);

  // The count as a tagged SInt32, then one engine-object record per element.
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override { count = 0; }

  long IndexOf(const VostArchivable* item) const {
    return ZzPtrArray::IndexOf(const_cast<VostArchivable*>(item));
  }

private:
  void CopyFrom(const ZzArchPtrArray& other);
};
