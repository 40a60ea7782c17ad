/*
 * Recovers a file reference from an archive record by its run-time type.
 */
#include "Source/Vost/VostVideoDocumentServices.h"

#include "Source/Vost/Archive/VostArchivable.h"

// Null gives null; no AddRef is made.
VostChunkFile* VostChunkFile::FromArchivable(VostArchivable* object) {
  return dynamic_cast<VostChunkFile*>(object);
}
