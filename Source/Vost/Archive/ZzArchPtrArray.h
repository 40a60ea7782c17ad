#pragma once
// An archivable array of archivable engine objects: how every child list of the document
// tree is stored and saved. It does not own its elements: owners delete them.

#include <cstdint>

#include "Source/Vost/Archive/VostArchivable.h"

class ZzArchPtrArray : public VostArchivable {
public:
  VostArchivable** data = nullptr;
  int32_t count = 0;
  int32_t _max = 0;

  ZzArchPtrArray() = default;
  // Reads the count and that many engine-object records, in order.
  explicit ZzArchPtrArray(VostArchiveHandler* handler);
  ZzArchPtrArray(const ZzArchPtrArray& other);
  ZzArchPtrArray& operator=(const ZzArchPtrArray& other);
  ~ZzArchPtrArray() override;

  // The count as a tagged SInt32, then one engine-object record per element.
  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override { count = 0; }

  // Sets the capacity to exactly n, keeping the first elements.
  void SetSize(long n);
  void InsertItem(VostArchivable* item, long index);
  void AddItem(VostArchivable* item) { InsertItem(item, count); }
  // Takes the element out without deleting it.
  void RemoveItem(long index);
  void RemoveAll() { count = 0; }
  long IndexOf(const VostArchivable* item) const;
  long CountItems() const { return count; }

  VostArchivable*& operator[](long i);
  VostArchivable* operator[](long i) const;
  VostArchivable* GetItem(long i) const { return (*this)[i]; }

  VostArchivable** begin() { return data; }
  VostArchivable** end() { return data + count; }
  VostArchivable* const* begin() const { return data; }
  VostArchivable* const* end() const { return data + count; }
};
