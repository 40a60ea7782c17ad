#pragma once
// The undo snapshot of one workspace object: its place, length, own mute flag and name
// counters. Object classes with more state have their own memento class derived from this
// one. The memento owns nothing.
//
// Besides what the archive record holds, a memento taken from an object remembers the
// object's index in its parent's list, so that applying it restores the stacking order;
// a memento read from an archive has no index (it puts the object at the end of the list)
// and no vertical position (the object keeps its own).

#include <cstdint>

#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/TVostWSObj.h"

class TVostWSObjMemento : public VostArchivable {
public:
  TVostWSObjMemento();
  explicit TVostWSObjMemento(VostArchiveHandler* handler);
  ~TVostWSObjMemento() override = default;

  bool WriteToArchive(VostArchiveHandler* handler) const override;
  void ForgetArchivedObjects() override { fPos.fParent = nullptr; }

  TVostWSObjPos fPos;
  VostTime fLength = kVostUndefinedTime;
  bool fMuted = false;
  uint32_t fStillImageCounter = 0;
  uint32_t fCopyCounter = 0;
  long fIndexInParent = -1;
  bool fHasVerticalPos = false;
};
