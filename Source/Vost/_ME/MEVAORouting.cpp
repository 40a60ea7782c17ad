/*
 * Archives a routing and restores it in the same field order, checking the index before storing
 * it.
 */
#include "Source/Vost/_ME/MEVAORouting.h"

#include <string>

#include "Source/Vost/Archive/VostArchiveHandler.h"

bool MEVAORouting::WriteToArchive(VostArchiveHandler* handler) const {
  const long value = index;
  return handler->WriteSInt32(value) && handler->WriteBool(bStereo);
}

void MEVAORouting::ReadFromArchive(VostArchiveHandler* handler) {
  const long value = handler->ReadSInt32();
  // Tested before the narrowing cast: 63 passes, 64 fails.
  if (value < 0 || value >= kMEVAOCount)
    handler->FailRead("virtual output " + std::to_string(value) + " out of range");
  index = static_cast<int32_t>(value);
  bStereo = handler->ReadBool();
}
