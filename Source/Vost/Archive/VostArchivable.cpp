/*
 * Registers an engine object with the archive handler while it is being read, and supplies an
 * empty body for writing.
 */
#include "Source/Vost/Archive/VostArchivable.h"

#include "Source/Vost/Archive/VostArchiveHandler.h"

VostArchivable::VostArchivable(VostArchiveHandler* handler) {
  if (handler != nullptr)
    handler->SetCPPObjForInstanceID(handler->GetCurrentlyBeingBuiltObjectInstanceID(), this);
}

bool VostArchivable::WriteToArchive(VostArchiveHandler*) const { return true; }

VostArchivable::~VostArchivable() = default;
