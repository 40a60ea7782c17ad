#pragma once
// What the command-record tests share: adopting a new command, and reading a command record
// back from its archive bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/Archive/VostMemArchiveHandler.h"

template <class T>
VostObjCPtr<MICommand> MadeCommand(T* command) {
  return VostObjCPtr<MICommand>::Adopt(command);
}

// The root object of a command archive; null with the handler's reason when it fails.
inline VostObjCPtr<VostObjCArchivable> ReadCommandRecord(std::vector<uint8_t> bytes, std::string* reason) {
  bytes.push_back(0);  // the memory archive never uses the last byte of its block
  VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
  auto root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MICommand");
  *reason = handler.GetFailureReason();
  return root;
}
