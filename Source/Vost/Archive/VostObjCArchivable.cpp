/*
 * Gives archived objects their default behaviour: deletion on the last release, registration under
 * the instance id being read, and a class name taken from the object's dynamic type.
 */
#include "Source/Vost/Archive/VostObjCArchivable.h"

#include <typeinfo>

#include "Source/Vost/Archive/VostArchiveHandler.h"

void VostObjCArchivable::release() {
  // fetch_sub returns the count before the decrement, so 1 means the last reference.
  if (fRetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

VostObjCArchivable* VostObjCArchivable::initFromArchive(VostArchiveHandler* handler) {
  handler->SetObjCObjForInstanceID(handler->GetCurrentlyBeingBuiltObjectInstanceID(), this);
  return this;
}

bool VostObjCArchivable::writeToArchive(VostArchiveHandler*) const { return true; }

std::string VostObjCArchivable::archClassName() const {
  return VostArchiveHandler::PlainClassName(typeid(*this).name());
}

bool VostObjCArchivable::IsKindOfArchClass(std::string_view className) const {
  return archClassName() == className;
}

VostObjCArchivable::~VostObjCArchivable() = default;
