#pragma once
// Reading and writing the parts that command records share: object references of an
// expected class, lists of objects, and the timeline's points and rectangles.

#include <string>
#include <vector>

#include "Source/MI/Model/MIArchivedLists.h"
#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

namespace mi_records {

// A reference of the expected class, retained; null when the record holds nil. Another
// class fails the read.
template <class T>
VostObjCPtr<T> ReadObject(VostArchiveHandler* handler, const char* className) {
  VostObjCArchivable* read = handler->ReadObjCObject(className);
  if (read == nullptr)
    return {};
  T* typed = dynamic_cast<T*>(read);
  if (typed == nullptr)
    handler->FailRead(std::string("a command record holds another class where ") + className + " belongs");
  return VostObjCPtr<T>::Retain(typed);
}

// A list record whose elements are all of class T; nil reads as an empty list.
template <class T>
std::vector<VostObjCPtr<T>> ReadList(VostArchiveHandler* handler, const char* what) {
  return MIReadObjectList<T>(handler, std::string("a command's ") + what);
}

// Writes the list; `keep` holds the array for as long as the writer's instance ids may
// name it (the command's life).
template <class T>
bool WriteList(VostArchiveHandler* handler, const std::vector<VostObjCPtr<T>>& items,
               VostObjCPtr<VostObjCMutableArray>* keep) {
  auto array = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<T>& item : items)
    array->addObject(item.get());
  *keep = array;
  return handler->WriteObjCObject(array.get());
}

inline bool WritePoint(VostArchiveHandler* handler, const MIPoint& p) {
  return handler->WriteMIPoint(VostArchMIPoint{p.time, p.vpos});
}

inline MIPoint ReadPoint(VostArchiveHandler* handler) {
  const VostArchMIPoint p = handler->ReadMIPoint();
  return {p.time, p.vpos};
}

inline bool WriteRect(VostArchiveHandler* handler, const MIRect& r) {
  return handler->WriteMIRect(VostArchMIRect{{r.origin.time, r.origin.vpos}, {r.size.duration, r.size.height}});
}

inline MIRect ReadRect(VostArchiveHandler* handler) {
  const VostArchMIRect r = handler->ReadMIRect();
  return MIMakeRect(r.origin.time, r.origin.vpos, r.size.duration, r.size.height);
}

// Registers a class that the application's table names (under its table id) or, for
// `appendedId` other than 0, under that id after the table.
template <class T>
void RegisterCommandClass(const char* className, uint32_t appendedId = 0) {
  const VostObjCFactory factory = []() -> VostObjCArchivable* { return new T; };
  if (appendedId == 0)
    DivirizArchiveHandler::RegisterObjCClass(className, factory);
  else
    DivirizArchiveHandler::RegisterAppendedObjCClass(className, appendedId, factory);
}

}  // namespace mi_records
