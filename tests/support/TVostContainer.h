// A node of a document tree for the archive's tests, fuzz target and benchmark: a value, a
// back pointer to its parent and an owned list of children. Archived under the container's
// class name.
#pragma once

#include <string>

#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostArchivable.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"

class TVostContainer : public VostArchivable {
public:
  TVostContainer() = default;
  // An object of another class where the parent or the child list is expected is dropped;
  // with `strict` it ends the read instead (dropped, an object the read made is lost).
  explicit TVostContainer(VostArchiveHandler* handler, bool strict = false) : VostArchivable(handler) {
    fValue = handler->ReadSInt32();
    fParent = ReadAs<TVostContainer>(handler, strict, "parent");
    fChildren = ReadAs<ZzArchPtrArray>(handler, strict, "child list");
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

private:
  template <class T>
  static T* ReadAs(VostArchiveHandler* handler, bool strict, const char* what) {
    VostArchivable* object = handler->ReadCPPObject();
    T* typed = dynamic_cast<T*>(object);
    if (strict && object != nullptr && typed == nullptr)
      handler->FailRead(std::string("the container's ") + what + " is of another class");
    return typed;
  }
};
