#pragma once
// Library elements: what a user could drag from a library of media into the timeline, a
// media file (by path) or an existing interface object, in a tree of elements. Nothing in
// the application makes them yet; the composite command that carries dropped elements keeps
// its data and its archive record so that archives holding one read and write unchanged.

#include <string>
#include <vector>

#include "Source/MI/Model/MIGeometry.h"
#include "Source/MI/_Commands/MIMacroCommand.h"

class MIObject;

class MILibraryElement : public VostObjCArchivable {
public:
  MILibraryElement() = default;
  static VostObjCPtr<MILibraryElement> initWithPath(const std::string& path);
  static VostObjCPtr<MILibraryElement> initWithObject(MIObject* object);

  const std::string& path() const { return fPath; }
  MIObject* object() const { return fObject.get(); }
  const std::vector<VostObjCPtr<MILibraryElement>>& children() const { return fChildren; }
  MILibraryElement* parent() const { return fParent; }
  // Appends a child element and makes this its parent.
  void addChild(MILibraryElement* child);

  // Path (nil for none), object and children; the parent link is made again on reading.
  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MILibraryElement"; }
  void ForgetArchivedObjects() override;

protected:
  ~MILibraryElement() override;

private:
  std::string fPath;
  VostObjCPtr<MIObject> fObject;
  std::vector<VostObjCPtr<MILibraryElement>> fChildren;
  // A plain back reference: the parent owns its children.
  MILibraryElement* fParent = nullptr;
  mutable VostObjCPtr<VostObjCArchivable> fArchivedPath;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedChildren;
};

class MICreateClipsFromLibraryElementsCommand : public MIMacroCommand {
public:
  MICreateClipsFromLibraryElementsCommand();
  // A composite without a selection over the elements; it adds no sub-command of its own.
  explicit MICreateClipsFromLibraryElementsCommand(const std::vector<MILibraryElement*>& elements);

  void setParent(MIObject* parent) { fParent = parent; }
  void setGlobalFirstPosition(MIPoint position) { fFirstPosition = position; }
  // The timeline view of the drop; not saved.
  void setMainViewController(void* controller) { fMainViewController = controller; }

  MIPoint firstPosition() const { return fFirstPosition; }
  MIObject* parent() const { return fParent; }
  const std::vector<VostObjCPtr<MILibraryElement>>& elements() const { return fElements; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "MICreateClipsFromLibraryElementsCommand"; }
  void ForgetArchivedObjects() override;

private:
  MIPoint fFirstPosition = MIZeroPoint;
  // Not retained.
  MIObject* fParent = nullptr;
  std::vector<VostObjCPtr<MILibraryElement>> fElements;
  void* fMainViewController = nullptr;
  // What a read parent reference stays alive through.
  VostObjCPtr<MIObject> fReadParent;
  mutable VostObjCPtr<VostObjCMutableArray> fArchivedElements;
};
