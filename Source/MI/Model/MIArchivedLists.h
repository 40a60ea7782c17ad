#pragma once
// Lists of archived objects as the document and the command records store them: an array
// record whose elements must all be of one class.

#include <string>
#include <vector>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

// The elements of an array record, each retained; nil reads as an empty list. An element of
// another class fails the read, naming `what` (for example "the document's markers").
template <class T>
std::vector<VostObjCPtr<T>> MIReadObjectList(VostArchiveHandler* handler, const std::string& what) {
  std::vector<VostObjCPtr<T>> items;
  auto* array = dynamic_cast<VostObjCArray*>(handler->ReadObjCObject("NSMutableArray"));
  if (array == nullptr)
    return items;
  for (long i = 0; i < array->count(); ++i) {
    auto* item = dynamic_cast<T*>(array->objectAtIndex(i));
    if (item == nullptr)
      handler->FailRead(what + " holds an object of another class");
    items.push_back(VostObjCPtr<T>::Retain(item));
  }
  return items;
}
