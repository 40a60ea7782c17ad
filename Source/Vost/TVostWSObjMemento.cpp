/*
 * Saves a workspace object's snapshot to an archive and rebuilds it from one. The reading
 * constructor takes the fields in exactly the order WriteToArchive puts them, after the base
 * class's part, so a change to one side needs the same change in the other.
 */
#include "Source/Vost/TVostWSObjMemento.h"

#include "Source/Vost/Archive/VostArchiveHandler.h"

TVostWSObjMemento::TVostWSObjMemento() {
  fPos.fInput = -1;
  fPos.fStartTime = kVostUndefinedTime;
}

TVostWSObjMemento::TVostWSObjMemento(VostArchiveHandler* handler) : VostArchivable(handler) {
  VostArchivable* parent = handler->ReadCPPObject();
  fPos.fParent = dynamic_cast<TVostWSObj*>(parent);
  // A null parent is accepted as it is; only an object of another type is refused.
  if (parent != nullptr && fPos.fParent == nullptr)
    handler->FailRead("the parent of a memento is not a workspace object");
  fPos.fInput = static_cast<int32_t>(handler->ReadSInt32());
  fPos.fStartTime = handler->ReadVostTime();
  fLength = handler->ReadVostTime();
  fMuted = handler->ReadBool();
  fStillImageCounter = static_cast<uint32_t>(handler->ReadUInt32());
  fCopyCounter = static_cast<uint32_t>(handler->ReadUInt32());
}

bool TVostWSObjMemento::WriteToArchive(VostArchiveHandler* handler) const {
  // The chain stops at the first write that fails, leaving the later fields unwritten.
  return VostArchivable::WriteToArchive(handler) && handler->WriteCPPObject(fPos.fParent) &&
         handler->WriteSInt32(fPos.fInput) && handler->WriteVostTime(fPos.fStartTime) &&
         handler->WriteVostTime(fLength) && handler->WriteBool(fMuted) &&
         handler->WriteUInt32(fStillImageCounter) && handler->WriteUInt32(fCopyCounter);
}
