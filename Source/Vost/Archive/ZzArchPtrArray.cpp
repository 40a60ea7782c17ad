#include "Source/Vost/Archive/ZzArchPtrArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Zz/ZzArray.h"

namespace {

// An engine-object record takes at least its tag and a tagged marker.
constexpr unsigned long kMinRecordSize = 12;

}  // namespace

ZzArchPtrArray::ZzArchPtrArray(VostArchiveHandler* handler) : VostArchivable(handler) {
  const long n = handler->ReadSInt32();
  handler->CheckCountFitsRemaining(n, kMinRecordSize);
  SetSize(n);
  // A read that stops part way throws out of this constructor, so no destructor frees the
  // buffer.
  try {
    for (long i = 0; i < n; ++i)
      AddItem(handler->ReadCPPObject());
  } catch (...) {
    std::free(data);
    data = nullptr;
    throw;
  }
}

ZzArchPtrArray::ZzArchPtrArray(const ZzArchPtrArray& other) : VostArchivable(other) {
  SetSize(other._max);
  if (other.count > 0)
    std::memcpy(data, other.data, static_cast<size_t>(other.count) * sizeof(VostArchivable*));
  count = other.count;
}

ZzArchPtrArray& ZzArchPtrArray::operator=(const ZzArchPtrArray& other) {
  if (this == &other)
    return *this;
  count = 0;
  SetSize(other._max);
  if (other.count > 0)
    std::memcpy(data, other.data, static_cast<size_t>(other.count) * sizeof(VostArchivable*));
  count = other.count;
  return *this;
}

ZzArchPtrArray::~ZzArchPtrArray() { std::free(data); }

bool ZzArchPtrArray::WriteToArchive(VostArchiveHandler* handler) const {
  if (!VostArchivable::WriteToArchive(handler) || !handler->WriteSInt32(count))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!handler->WriteCPPObject(data[i]))
      return false;
  }
  return true;
}

void ZzArchPtrArray::SetSize(long n) {
  if (n < 0 || n > INT32_MAX)
    ZzArrayIndexFault();
  const auto newMax = static_cast<int32_t>(n);
  const int32_t kept = count < newMax ? count : newMax;
  VostArchivable** newData = nullptr;
  if (newMax > 0) {
    newData = static_cast<VostArchivable**>(
        std::calloc(static_cast<size_t>(newMax), sizeof(VostArchivable*)));
    if (newData == nullptr)
      throw std::bad_alloc();
    if (kept > 0)
      std::memcpy(newData, data, static_cast<size_t>(kept) * sizeof(VostArchivable*));
  }
  std::free(data);
  data = newData;
  count = kept;
  _max = newMax;
}

void ZzArchPtrArray::InsertItem(VostArchivable* item, long index) {
  if (index < 0 || index > count)
    ZzArrayIndexFault();
  if (count == _max)
    SetSize(static_cast<long>(count) + kZzArrayGrowBy);
  std::memmove(data + index + 1, data + index,
               static_cast<size_t>(count - index) * sizeof(VostArchivable*));
  data[index] = item;
  ++count;
}

void ZzArchPtrArray::RemoveItem(long index) {
  if (index < 0 || index >= count)
    ZzArrayIndexFault();
  std::memmove(data + index, data + index + 1,
               static_cast<size_t>(count - index - 1) * sizeof(VostArchivable*));
  --count;
}

long ZzArchPtrArray::IndexOf(const VostArchivable* item) const {
  for (int32_t i = 0; i < count; ++i) {
    if (data[i] == item)
      return i;
  }
  return -1;
}

VostArchivable*& ZzArchPtrArray::operator[](long i) {
  if (i < 0 || i >= count)
    ZzArrayIndexFault();
  return data[i];
}

VostArchivable* ZzArchPtrArray::operator[](long i) const {
  if (i < 0 || i >= count)
    ZzArrayIndexFault();
  return data[i];
}
