// A node of a document tree for the archive's tests, fuzz target and benchmark: a value, a
// back pointer to its parent and an owned list of children. Archived under the container's
// class name.
#pragma once

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"

class TVostContainer : public VostArchivable {
public:
  TVostContainer() = default;
  explicit TVostContainer(VostArchiveHandler* handler) : VostArchivable(handler) {
    fValue = handler->ReadSInt32();
    fParent = dynamic_cast<TVostContainer*>(handler->ReadCPPObject());
    fChildren = dynamic_cast<ZzArchPtrArray*>(handler->ReadCPPObject());
  }
  ~TVostContainer() override {
    if (fChildren == nullptr)
      return;
    for (VostArchivable* child : *fChildren)
      delete child;
    delete fChildren;
  }

  bool WriteToArchive(VostArchiveHandler* handler) const override {
    return VostArchivable::WriteToArchive(handler) && handler->WriteSInt32(fValue) &&
           handler->WriteCPPObject(fParent) && handler->WriteCPPObject(fChildren);
  }

  void ForgetArchivedObjects() override {
    fParent = nullptr;
    fChildren = nullptr;
  }

  TVostContainer* AddChild(long value) {
    if (fChildren == nullptr)
      fChildren = new ZzArchPtrArray;
    auto* child = new TVostContainer;
    child->fValue = value;
    child->fParent = this;
    fChildren->AddItem(child);
    return child;
  }

  long fValue = 0;
  TVostContainer* fParent = nullptr;
  ZzArchPtrArray* fChildren = nullptr;
};
