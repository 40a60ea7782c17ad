// A plug-in slot as a document stores it: the class signature, then the preset. Whatever
// the bytes, reading either fails cleanly or gives values within their limits.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/QUEX/VQUEXPluginClassSig.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

namespace {

void Require(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

void CheckPreset(const QUEXRuroVudoriPreset& preset) {
  Require(strnlen(preset.GetName(), QUEXRuroVudoriPreset::kNameSize) < QUEXRuroVudoriPreset::kNameSize);
  Require(preset.GetNbParams() >= 0 && preset.GetNbParams() <= QUEXRuroVudoriPreset::kMaxParams);
  Require(preset.GetNbSources() >= 0 && preset.GetNbSources() <= QUEXRuroVudoriPreset::kMaxSources);
  for (long i = 0; i < preset.GetNbParams(); ++i) {
    static_cast<void>(preset.GetParamValue(i));
    static_cast<void>(preset.GetParamSource(i));
  }
  for (long i = 0; i < preset.GetNbSources(); ++i) {
    static_cast<void>(preset.GetSourceValue(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + size);
  block.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(block.data(), block.size(), false);
  VQUEXPluginClassSig sig;
  QUEXRuroVudoriPreset preset;
  try {
    sig.ReadFromArchive(&handler);
    static_cast<void>(VQUEXPluginClassSig::FromNames("Maker", "Echo").IsCompatibleWithArchivedPluginSig(sig));
    preset.ReadFromArchive(&handler);
  } catch (const VostArchiveReadError&) {
  }
  CheckPreset(preset);
  return 0;
}
