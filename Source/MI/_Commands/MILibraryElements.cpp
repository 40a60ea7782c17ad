/*
 * Builds and archives a tree of dropped media items, and the composite command that carries such
 * elements together with a drop position and a parent. A parent element retains its children while
 * each child points back with a plain pointer, so the destructor and ForgetArchivedObjects clear
 * that pointer before letting the children go. Parent links are not written; reading makes them
 * again through addChild.
 */
#include "Source/MI/_Commands/MILibraryElements.h"

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/_Commands/MIEditSupport.h"
#include "Source/Vost/Archive/VostArchiveHandler.h"
#include "Source/Vost/Archive/VostCocoaValues.h"

// --- element

VostObjCPtr<MILibraryElement> MILibraryElement::initWithPath(const std::string& path) {
  auto element = VostObjCPtr<MILibraryElement>::Adopt(new MILibraryElement);
  element->fPath = path;
  return element;
}

VostObjCPtr<MILibraryElement> MILibraryElement::initWithObject(MIObject* object) {
  auto element = VostObjCPtr<MILibraryElement>::Adopt(new MILibraryElement);
  element->fObject = VostObjCPtr<MIObject>::Retain(object);
  return element;
}

// A child retained elsewhere can outlive this element, and its fParent would then point at freed
// memory.
MILibraryElement::~MILibraryElement() {
  for (const VostObjCPtr<MILibraryElement>& child : fChildren)
    child->fParent = nullptr;
}

void MILibraryElement::addChild(MILibraryElement* child) {
  if (child == nullptr)
    return;
  fChildren.push_back(VostObjCPtr<MILibraryElement>::Retain(child));
  child->fParent = this;
}

// The reads must follow the order writeToArchive uses: path, object, children. A nil path comes
// back as an empty string and a nil array as no children; a failed read gives null.
VostObjCArchivable* MILibraryElement::initFromArchive(VostArchiveHandler* handler) {
  if (VostObjCArchivable::initFromArchive(handler) == nullptr)
    return nullptr;
  VostObjCPtr<VostObjCString> path = MIReadObject<VostObjCString>(handler, "NSString");
  fPath = path ? path->text() : std::string();
  fObject = MIReadObject<MIObject>(handler, "MIObject");
  fChildren.clear();
  VostObjCPtr<VostObjCArray> children = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  for (long i = 0; children && i < children->count(); ++i) {
    auto* child = dynamic_cast<MILibraryElement*>(children->objectAtIndex(i));
    if (child == nullptr || child == this || child->fParent != nullptr)
      handler->FailRead("a library element's child is not an element of its own");
    addChild(child);
  }
  return handler->HasReadFailed() ? nullptr : this;
}

// An empty path is written as nil, but an empty child list still as an empty array.
bool MILibraryElement::writeToArchive(VostArchiveHandler* handler) const {
  VostObjCPtr<VostObjCArchivable> path;
  if (!fPath.empty())
    path = VostObjCPtr<VostObjCArchivable>::Adopt(new VostObjCString(fPath));
  auto children = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
  for (const VostObjCPtr<MILibraryElement>& child : fChildren)
    children->addObject(child.get());
  // The string and the array are made just for the archive, so these members keep them alive after
  // the call returns, until the next write replaces them.
  fArchivedPath = path;
  fArchivedChildren = children;
  return VostObjCArchivable::writeToArchive(handler) && handler->WriteObjCObject(path.get()) &&
         handler->WriteObjCObject(fObject.get()) && handler->WriteObjCObject(children.get());
}

void MILibraryElement::ForgetArchivedObjects() {
  for (const VostObjCPtr<MILibraryElement>& child : fChildren)
    child->fParent = nullptr;
  fChildren.clear();
  fObject.reset();
}

// --- the command

MICreateClipsFromLibraryElementsCommand::MICreateClipsFromLibraryElementsCommand() { setCommandName("Create Clips"); }

MICreateClipsFromLibraryElementsCommand::MICreateClipsFromLibraryElementsCommand(
    const std::vector<MILibraryElement*>& elements)
    : MICreateClipsFromLibraryElementsCommand() {
  for (MILibraryElement* element : elements)
    if (element != nullptr)
      fElements.push_back(VostObjCPtr<MILibraryElement>::Retain(element));
}

VostObjCArchivable* MICreateClipsFromLibraryElementsCommand::initFromArchive(VostArchiveHandler* handler) {
  if (MIMacroCommand::initFromArchive(handler) == nullptr)
    return nullptr;
  fElements.clear();
  VostObjCPtr<VostObjCArray> elements = MIReadObject<VostObjCArray>(handler, "NSMutableArray");
  // A nil array stands for an empty list, which is how writeToArchive stores one.
  for (long i = 0; elements && i < elements->count(); ++i) {
    auto* element = dynamic_cast<MILibraryElement*>(elements->objectAtIndex(i));
    if (element == nullptr) {
      handler->FailRead("a dropped library element of another class");
      break;
    }
    fElements.push_back(VostObjCPtr<MILibraryElement>::Retain(element));
  }
  const VostArchMIPoint position = handler->ReadMIPoint();
  fFirstPosition = MIPoint{position.time, position.vpos};
  // fParent retains nothing, so fReadParent has to hold the object just read, or the plain pointer
  // could dangle.
  fReadParent = MIReadObject<MIObject>(handler, "MIObject");
  fParent = fReadParent.get();
  return handler->HasReadFailed() ? nullptr : this;
}

bool MICreateClipsFromLibraryElementsCommand::writeToArchive(VostArchiveHandler* handler) const {
  VostObjCPtr<VostObjCMutableArray> elements;
  if (!fElements.empty()) {
    elements = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
    for (const VostObjCPtr<MILibraryElement>& element : fElements)
      elements->addObject(element.get());
  }
  fArchivedElements = elements;
  // The parent is written through the plain pointer, so one given by setParent must still be alive
  // here.
  return MIMacroCommand::writeToArchive(handler) && handler->WriteObjCObject(elements.get()) &&
         handler->WriteMIPoint(VostArchMIPoint{fFirstPosition.time, fFirstPosition.vpos}) &&
         handler->WriteObjCObject(fParent);
}

void MICreateClipsFromLibraryElementsCommand::ForgetArchivedObjects() {
  MIMacroCommand::ForgetArchivedObjects();
  fElements.clear();
  fReadParent.reset();
  // Cleared together with fReadParent, which may have been the last owner of the object it points
  // to.
  fParent = nullptr;
}
