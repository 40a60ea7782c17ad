// Whole archives as a document or an engine tree would be read, an atom container as the
// preferences keep it, and the colour and styled-text bodies. The first byte picks the
// reader; whatever the rest holds, reading either fails cleanly or gives a graph that can
// be walked and let go of.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Platform/Movie/QTAtomContainer.h"
#include "Source/Vost/Archive/VostArchiveClassTable.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Zz/ZzException.h"
#include "tests/support/TVostContainer.h"

namespace {

// A document-tree node owns its child list and its children: reading it exercises how a
// failed read takes owners apart. Strict, so that an object of another class in one of its
// slots ends the read rather than being dropped and lost.
class StrictContainer : public TVostContainer {
public:
  explicit StrictContainer(VostArchiveHandler* h) : TVostContainer(h, true) {}
};

const VostCPPClassRegistration<StrictContainer> gContainerRegistration("TVostContainer");

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

// Breaks the cycles a successful read may have built (arrays may hold themselves).
void LetGo(VostObjCArchivable* object, std::unordered_set<VostObjCArchivable*>& seen) {
  if (object == nullptr || !seen.insert(object).second)
    return;
  if (auto* array = dynamic_cast<VostObjCArray*>(object)) {
    for (long i = 0; i < array->count(); ++i) {
      Require(array->objectAtIndex(i) != nullptr);
      LetGo(array->objectAtIndex(i), seen);
    }
  }
}

// A graph read from arbitrary bytes may share one child between owners: let go of it the
// way a failed read does, every object forgetting the others and then deleted once.
void Collect(VostArchivable* object, std::unordered_set<VostArchivable*>& seen) {
  if (object == nullptr || !seen.insert(object).second)
    return;
  if (auto* array = dynamic_cast<ZzArchPtrArray*>(object)) {
    for (VostArchivable* element : *array)
      Collect(element, seen);
  }
  if (auto* node = dynamic_cast<TVostContainer*>(object)) {
    Collect(node->fParent, seen);
    Collect(node->fChildren, seen);
  }
}

void ReadObjCArchive(std::vector<uint8_t>& block) {
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  auto root = handler.ReadArchiveWithObjCHead(nullptr);
  std::unordered_set<VostObjCArchivable*> seen;
  LetGo(root.get(), seen);
  for (VostObjCArchivable* object : seen)
    object->ForgetArchivedObjects();
}

void ReadEngineArchive(std::vector<uint8_t>& block) {
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  VostArchivable* root = handler.ReadArchiveWithCPPHead(nullptr);
  std::unordered_set<VostArchivable*> seen;
  Collect(root, seen);
  for (VostArchivable* object : seen)
    object->ForgetArchivedObjects();
  for (VostArchivable* object : seen)
    delete object;
}

void ReadAtomContainer(std::vector<uint8_t>& block) {
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  QTAtomContainer container = nullptr;
  Require(QTNewAtomContainer(&container) == kQTAtomNoErr);
  try {
    if (handler.ReadQTAtomContainer(container)) {
      std::vector<uint8_t> flat;
      Require(QTFlattenAtomContainer(container, &flat) == kQTAtomNoErr);
      QTAtomContainer again = nullptr;
      Require(QTUnflattenAtomContainer(flat.data(), flat.size(), &again) == kQTAtomNoErr);
      QTDisposeAtomContainer(again);
    }
  } catch (ZzException* e) {
    delete e;
  }
  QTDisposeAtomContainer(container);
}

void DecodeBodies(const std::vector<uint8_t>& bytes) {
  if (const auto color = VostDecodeColor(bytes))
    Require(VostEncodeColor(*color) == bytes);
  if (const auto styled = VostDecodeStyledText(bytes))
    Require(VostEncodeStyledText(*styled) == bytes);
  QTAtomContainer container = nullptr;
  if (QTUnflattenAtomContainer(bytes.data(), bytes.size(), &container) == kQTAtomNoErr)
    QTDisposeAtomContainer(container);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::vector<uint8_t> block(data + 1, data + size);
  const uint8_t reader = data[0] % 4;
  if (reader == 3) {
    DecodeBodies(block);
    return 0;
  }
  block.push_back(0);  // the memory archive never uses the last byte of its block
  if (reader == 0)
    ReadObjCArchive(block);
  else if (reader == 1)
    ReadEngineArchive(block);
  else
    ReadAtomContainer(block);
  return 0;
}
