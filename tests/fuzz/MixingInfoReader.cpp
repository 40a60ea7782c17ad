// A mixing model's record read from arbitrary bytes, its document being the first object
// of the archive: the read either fails cleanly or gives a model whose values are in
// range, that writes a record of the fixed size and reads back from it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Source/Vost/Archive/VostMemArchiveHandler.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/_ME/MEMixingDocument.h"
#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Zz/ZzLocker.h"

namespace {

// Feeds one input through a read, use, write and read again of a mixing model. Read builds the
// model against a Doc that supplies its broadcaster and lock, and a null result ends the run
// quietly. A model that was built has its ranges checked, processes one buffer and is written out,
// and those bytes must then build a second model. A broken condition traps, so the fuzzer records
// a crash.
void Require(bool holds) {
  if (!holds)
    __builtin_trap();
}

class Doc : public VostArchivable, public MEMixingDocument {
 public:
  ZzBroadcaster* GetBroadcaster() override { return &fBroadcaster; }
  int LockWrite() override { return fLock.LockWrite(); }
  int UnlockWrite() override { return fLock.UnlockWrite(); }
  ZzBroadcaster fBroadcaster;
  ZzRwLocker fLock;
};

std::unique_ptr<MEMixingInfo> Read(std::vector<uint8_t> bytes, Doc& doc) {
  // Keeps the buffer non-empty for empty input; bytes is a copy, so the caller's vector stays as
  // it was.
  bytes.push_back(0);
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  handler.SetCPPObjForInstanceID(0, &doc);
  handler.SetCurrentlyBeingBuiltObjectInstanceID(1);
  try {
    return std::make_unique<MEMixingInfo>(&handler);
  } catch (const VostArchiveReadError&) {
    // Only this error counts as a clean refusal; any other exception escapes and fails the run.
    return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVostOutputDeviceInfo device;
  device.frameRate = 48000;
  device.outputChannels = 4;
  device.bufferFrames = 64;
  device.shortName = "Fuzz";
  TVostMediaEngine::SetOutputDeviceInfo(device);
  // Declared before the model, so it is destroyed after it.
  Doc doc;
  std::unique_ptr<MEMixingInfo> mix = Read(std::vector<uint8_t>(data, data + size), doc);
  if (mix == nullptr)
    return 0;
  Require(mix->GetMaxStereoVAOCount() <= kMEVAOCount && mix->GetMaxMonoVAOCount() <= kMEVAOCount);
  // -1 is accepted besides the indexes 0 to kMEVAOCount - 1.
  Require(mix->GetSoloedStereoVAO() >= -1 && mix->GetSoloedStereoVAO() < kMEVAOCount);
  for (long v = 0; v < kMEVAOCount; ++v) {
    Require(mix->GetStereoRAOForStereoVAO(v) < mix->GetMaxStereoRAOCount());
    Require(mix->GetStereoVAOPanning(v) >= -1.0f && mix->GetStereoVAOPanning(v) <= 1.0f);
    (void)mix->IsMonoVAOMutedThroughMutedRAO(v);
  }
  std::vector<float> vao(2 * 64, 0.5f);
  // Four output channels of 64 frames make 256 floats.
  std::vector<float> rao(4 * 64, 0.0f);
  mix->AttenuateVAOBuffer(true, 0, vao.data(), 64);
  mix->MixMapPanStereoVAOIntoRAOBuffer(rao.data(), 0, vao.data(), 64);
  mix->MixMapPanMonoVAOIntoRAOBuffer(rao.data(), 0, vao.data(), 64);
  mix->AnalyzeRAOBuffer(rao.data(), 64);
  std::vector<uint8_t> block(1 << 16);
  VostMemArchiveHandler writer(block.data(), block.size(), true);
  // The document is registered before the model is written, matching instance 0 in Read.
  writer.AllocateCPPInstanceID(&doc);
  Require(mix->WriteToArchive(&writer));
  Require(writer.GetSizeWritten() == 15676);
  // Drops the unused rest of the 65536 bytes, so the second read gets 15676 plus Read's extra
  // zero.
  block.resize(writer.GetSizeWritten());
  Doc again;
  Require(Read(block, again) != nullptr);
  return 0;
}
