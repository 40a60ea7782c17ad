#pragma once
// Pieces the structural edit commands share: growing a parent that no longer holds its
// content (and shrinking it back on undo), destroying a detached subtree for good, the
// play position of a document, and reading object references from a command record.

#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostObjCArchivable.h"

class MIDocumentPort;
class MIObject;
class MIObjectMemento;
class TVostDoc;
class VostArchiveHandler;

// The parent enlargement of an insert or a paste: the union of the parent's frame and the
// smallest rectangle holding its content, undone by the parent's snapshot from before.
class MIParentEnlargement {
public:
  // Grows the parent when its frame does not hold its content; false when nothing was done.
  bool enlargeIfNeeded(MIObject* parent);
  void undo();
  void redo();
  bool isActive() const { return static_cast<bool>(fParent); }

private:
  VostObjCPtr<MIObject> fParent;
  VostObjCPtr<MIObjectMemento> fBefore;
  MIRect fNewFrame{};
};

// The document of the object's workspace object; null when it has none.
TVostDoc* MIDocumentOf(const MIObject* object);
// The channel count of an audio clip's data; 0 for any other object.
long MIAudioChannelsOf(const MIObject* object);

// Destroys an object that is out of every tree, with its subtree and their workspace
// objects, and with the render sources and results out of every tree that only the subtree
// names. The interface objects stay alive while others hold them, without workspace objects.
void MIDestroyDetachedObject(MIObject* object);

// The play position of the document's first object player; 0 when it has none.
VostTime MICurrentPlayPosition(TVostDoc* doc);

// The absolute start of an object's workspace object, read under the document's read lock.
VostTime MIAbsoluteStart(const MIObject* object);
VostTime MIDuration(const MIObject* object);

// Reads an object reference of the expected class from a record; a reference of another
// class fails the read.
template <class T>
VostObjCPtr<T> MIReadObject(VostArchiveHandler* handler, const char* className) {
  VostObjCArchivable* read = handler->ReadObjCObject(className);
  if (read == nullptr)
    return {};
  T* typed = dynamic_cast<T*>(read);
  if (typed == nullptr) {
    handler->FailRead(std::string("a command record holds another class where ") + className + " belongs");
    return {};
  }
  return VostObjCPtr<T>::Retain(typed);
}

// Registers the structural edit commands with the application's archive handler; idempotent.
void MIRegisterEditCommandClasses();
