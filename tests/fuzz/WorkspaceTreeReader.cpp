// A document tree read from arbitrary bytes: the read either fails cleanly or gives a tree
// whose times and mute states can be asked for, that can be written again and read back,
// and that can be let go of.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVideoObjectMemento.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDataFileRef.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"
#include "Source/Vost/TVostWSObjMemento.h"
#include "Source/Vost/VostDocumentModelClasses.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

void Walk(const TVostWSObj* object, long depth) {
  Require(depth < 4096);
  (void)object->GetAbsoluteStartTime();
  (void)object->IsMuted();
  (void)object->GetDuration();
  for (long i = 0; i < object->GetChildrenCount(); ++i) {
    const TVostWSObj* child = object->GetChild(i);
    Require(child != nullptr && child->GetParent() == object);
    Walk(child, depth + 1);
  }
}

// Writes the tree again and reads that back: both must succeed.
void RoundTrip(const TVostWSObj* root) {
  std::vector<uint8_t> block(1 << 22);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  if (writer.WriteArchiveWithCPPHead(nullptr, root) != kVostArchiveWriteOK)
    return;  // larger than the block
  block.resize(writer.GetSizeWritten() + 1);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  std::unique_ptr<VostArchivable> again(reader.ReadArchiveWithCPPHead(nullptr));
  Require(again != nullptr);
}

// Everything a successful read made, found through the links the read set; it is let go of
// the way a failed read does it: every object forgets the others, then each is deleted once.
void Collect(VostArchivable* object, std::unordered_set<VostArchivable*>& seen) {
  if (object == nullptr || !seen.insert(object).second)
    return;
  if (auto* list = dynamic_cast<ZzArchPtrArray*>(object)) {
    for (VostArchivable* item : *list)
      Collect(item, seen);
  }
  if (auto* wsObject = dynamic_cast<TVostWSObj*>(object)) {
    Collect(wsObject->GetParent(), seen);
    Collect(wsObject->GetChildList(), seen);
    Collect(wsObject->GetDoc(), seen);
  }
  if (auto* clip = dynamic_cast<MEAudioClip*>(object))
    Collect(clip->GetClipData(), seen);
  if (auto* doc = dynamic_cast<TVostDoc*>(object)) {
    Collect(doc->GetTLC(), seen);
    Collect(doc->GetMasterMovie(), seen);
    for (long i = 0; i < doc->GetDataFileRefCount(); ++i)
      Collect(doc->GetDataFileRef(i), seen);
  }
  if (auto* memento = dynamic_cast<TVostWSObjMemento*>(object))
    Collect(memento->fPos.fParent, seen);
  if (auto* clipMemento = dynamic_cast<MEAudioClipMemento*>(object))
    Collect(clipMemento->fDataMemento, seen);
  if (auto* ref = dynamic_cast<VostDataFileRef*>(object)) {
    Collect(const_cast<VostDataFileRef*>(ref->GetHighResRef()), seen);
    Collect(ref->GetDoc(), seen);
  }
  if (auto* data = dynamic_cast<MEAudioClipData*>(object))
    Collect(data->GetDoc(), seen);
}

void LetGo(VostArchivable* root) {
  std::unordered_set<VostArchivable*> seen;
  Collect(root, seen);
  for (VostArchivable* object : seen)
    object->ForgetArchivedObjects();
  for (VostArchivable* object : seen)
    delete object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VostRegisterDocumentModelClasses();
  std::vector<uint8_t> block(data, data + size);
  block.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  VostArchivable* root = handler.ReadArchiveWithCPPHead(nullptr);
  if (root == nullptr)
    return 0;
  if (const auto* tree = dynamic_cast<const TVostWSObj*>(root)) {
    Require(tree->GetParent() == nullptr);
    Walk(tree, 0);
    RoundTrip(tree);
  }
  LetGo(root);
  return 0;
}
