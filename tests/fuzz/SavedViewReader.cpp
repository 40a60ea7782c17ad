// A saved view of the overview read from arbitrary bytes: the read either fails cleanly or
// gives a view with a string name that writes again and reads back the same; only a view
// whose zoom indexes lie inside the tables is ever scrolled to.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIOverviewRules.h"
#include "Source/MI/Model/MIOverviewSavedView.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

namespace {

void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

std::vector<uint8_t> Write(const VostObjCArchivable* root) {
  std::vector<uint8_t> block(1 << 20);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  if (writer.WriteArchiveWithObjCHead(nullptr, root) != kVostArchiveWriteOK)
    return {};
  block.resize(writer.GetSizeWritten());
  return block;
}

void Check(const MIOverviewSavedView& view) {
  (void)view.name().size();
  if (view.hasValidZoomIndexes())
    (void)MISavedViewScrollPoint(view);
  const std::vector<uint8_t> first = Write(&view);
  Require(!first.empty());
  std::vector<uint8_t> block = first;
  block.push_back(0);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  auto again = reader.ReadArchiveWithObjCHead(nullptr, nullptr, "MIOverviewSavedView");
  auto* read = dynamic_cast<MIOverviewSavedView*>(again.get());
  Require(read != nullptr && read->sameValues(view));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MIRegisterModelClasses();
  std::vector<uint8_t> block(data, data + size);
  block.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  auto root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MIOverviewSavedView");
  if (root.get() == nullptr)
    return 0;
  auto* view = dynamic_cast<MIOverviewSavedView*>(root.get());
  Require(view != nullptr);
  Check(*view);
  return 0;
}
