// A package's "project.zov" from arbitrary bytes, read as the application opens it: the
// application's archive handler from a file, the interface document model as the root, over
// the engine's document. The read either fails cleanly or gives a model whose interface tree
// mirrors the engine's, whose markers and saved views can be asked for, that writes again
// and reads back, and that lets go of everything when it goes (the leak checker sees
// anything orphaned).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIOverviewSavedView.h"
#include "Source/Vost/Archive/DivirizArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "tests/fuzz/FuzzScratch.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

// A file in memory that the handler opens by path, as it opens a package's archive.
class MemoryFile {
public:
  MemoryFile() : fFd(::memfd_create("project.zov", MFD_CLOEXEC)) { Require(fFd >= 0); }
  ~MemoryFile() { ::close(fFd); }
  void Set(const uint8_t* data, size_t size) {
    Require(::ftruncate(fFd, 0) == 0);
    Require(::pwrite(fFd, data, size, 0) == static_cast<ssize_t>(size));
  }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fFd); }

private:
  int fFd;
};

// The package folder the reader looks in: empty but for the round trip's archive, so that no
// file of the document is found.
const std::string& Folder() {
  static const FuzzScratchFolder folder("package-archive-fuzz");
  return folder.path();
}

// Every interface object mirrors nothing or a workspace object of the engine's tree.
void Walk(const MIObject* object, const TVostWSObj* tlc, long depth) {
  Require(depth < 4096);
  (void)object->title();
  const TVostWSObj* ws = object->WSObject();
  Require(ws == nullptr || ws == tlc || (tlc != nullptr && ws->IsDescendantOf(tlc)));
  for (const VostObjCPtr<MIObject>& child : object->getChildren()) {
    Require(child.get() != nullptr);
    Walk(child.get(), tlc, depth + 1);
  }
}

void Check(MIDocumentModel* model) {
  Require(model->vostDocument() != nullptr);
  const MIObject* root = model->topLevelContainer();
  if (root != nullptr) {
    Require(root->WSObject() == model->vostDocument()->GetTLC());
    Walk(root, root->WSObject(), 0);
  }
  for (long i = 0; i < model->getMarkerCount(); ++i)
    (void)model->getMarker(i);
  for (const VostObjCPtr<MIOverviewSavedView>& view : model->savedViews())
    Require(view->hasValidZoomIndexes());
}

void RoundTrip(MIDocumentModel* model) {
  DivirizArchiveHandler writer;
  const std::string path = Folder() + "/again.zov";
  if (writer.WriteArchiveWithObjCHead(path.c_str(), model) != 0)
    return;
  DivirizArchiveHandler reader;
  reader.SetFolderPath(Folder());
  VostObjCPtr<VostObjCArchivable> again = reader.ReadArchiveWithObjCHead(path.c_str(), nullptr, "MIDocumentModel");
  std::remove(path.c_str());
  Require(dynamic_cast<MIDocumentModel*>(again.get()) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VostRegisterDocumentModelClasses();
  MIRegisterModelClasses();
  static MemoryFile file;
  file.Set(data, size);
  DivirizArchiveHandler handler;
  handler.SetFolderPath(Folder());
  VostObjCPtr<VostObjCArchivable> root = handler.ReadArchiveWithObjCHead(file.Path().c_str(), nullptr, "MIDocumentModel");
  auto* model = dynamic_cast<MIDocumentModel*>(root.get());
  if (model == nullptr)
    return 0;
  Check(model);
  RoundTrip(model);
  return 0;
}
