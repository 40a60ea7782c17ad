/*
 * Reads, copies and writes an array of pointers to engine objects as a count followed by one
 * record per element. Copies are shallow: both arrays then point to the same objects.
 */
#include "Source/Vost/Archive/ZzArchPtrArray.h"

#include <cstring>

#include "Source/Vost/Archive/VostArchiveHandler.h"

namespace {

// An engine-object record takes at least its tag and a tagged marker.
constexpr unsigned long kMinRecordSize = 12;

}  // namespace

ZzArchPtrArray::ZzArchPtrArray(VostArchiveHandler* handler) : VostArchivable(handler) {
  const long n = handler->ReadSInt32();
  // The count comes from the archive, so it is checked against the remaining bytes before SetSize
  // acts on it.
  handler->CheckCountFitsRemaining(n, kMinRecordSize);
  SetSize(n);
  for (long i = 0; i < n; ++i)
    AddItem(handler->ReadCPPObject());
}

ZzArchPtrArray::ZzArchPtrArray(const ZzArchPtrArray& other)
    : VostArchivable(other), ZzPtrArray() {
  CopyFrom(other);
}

ZzArchPtrArray& ZzArchPtrArray::operator=(const ZzArchPtrArray& other) {
  // Without this test a self-assignment would empty the array before copying from it.
  if (this != &other) {
    VostArchivable::operator=(other);
    RemoveAll();
    CopyFrom(other);
  }
  return *this;
}

void ZzArchPtrArray::CopyFrom(const ZzArchPtrArray& other) {
  SetSize(other._max);
  if (other.count > 0)
    std::memcpy(data, other.data, static_cast<size_t>(other.count) * sizeof(VostArchivable*));
  count = other.count;
}

bool ZzArchPtrArray::WriteToArchive(VostArchiveHandler* handler) const {
  if (!VostArchivable::WriteToArchive(handler) || !handler->WriteSInt32(count))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!handler->WriteCPPObject(data[i]))
      return false;
  }
  return true;
}
