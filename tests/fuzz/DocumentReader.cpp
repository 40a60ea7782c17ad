// A whole document read from arbitrary bytes: the read either fails cleanly or gives a
// document whose tree and audio can be asked for, that can be written again and read back,
// and that its destructor lets go of completely (the leak checker sees anything orphaned).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioChunkFileManager.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "Source/Vost/_ME/MEAudioClipData.h"

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

void Walk(TVostWSObj* object, long depth) {
  Require(depth < 4096);
  (void)object->GetAbsoluteStartTime();
  (void)object->GetDuration();
  if (auto* clip = dynamic_cast<MEAudioClip*>(object)) {
    MEAudioClipData* data = clip->GetClipData();
    Require(data != nullptr && data->GetNbChannels() >= 0 && data->GetNbChannels() <= 2);
    float frames[2 * 64];
    (void)data->ReadFloatFramesToFlatBuffer(frames, data->GetDuration() / 2, 64, kMEMainThread);
  }
  for (long i = 0; i < object->GetChildrenCount(); ++i) {
    TVostWSObj* child = object->GetChild(i);
    Require(child != nullptr && child->GetParent() == object);
    Walk(child, depth + 1);
  }
}

void RoundTrip(const TVostDoc* doc) {
  std::vector<uint8_t> block(1 << 22);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  if (writer.WriteArchiveWithCPPHead(nullptr, doc) != kVostArchiveWriteOK) return;  // larger than the block
  block.resize(writer.GetSizeWritten() + 1);
  VostMemArchiveHandler reader(block.data(), block.size(), false);
  std::unique_ptr<TVostDoc> again = reader.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
  Require(again != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VostRegisterDocumentModelClasses();
  std::vector<uint8_t> block(data, data + size);
  block.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  // No folder: no file of the document can be found, and nothing is ever removed.
  std::unique_ptr<TVostDoc> doc = handler.ReadArchiveWithCPPHeadOf<TVostDoc>(nullptr);
  if (doc == nullptr) return 0;
  Require(doc->GetTLC() != nullptr);
  Walk(doc->GetTLC(), 0);
  RoundTrip(doc.get());
  return 0;
}
