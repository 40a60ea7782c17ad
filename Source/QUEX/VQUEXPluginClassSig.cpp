#include "Source/QUEX/VQUEXPluginClassSig.h"

#include <cstring>

#include "Source/Vost/Archive/VostArchiveHandler.h"

namespace {

void CopyNameField(char (&field)[VQUEXPluginClassSig::kNameSize], const char* text) {
  std::memset(field, 0, sizeof(field));
  if (text == nullptr) {
    return;
  }
  // A cut on the byte is deliberate: the field is an identity that stored documents match
  // byte for byte, so it must not depend on how the text is encoded.
  std::strncpy(field, text, sizeof(field) - 1);
}

// Archived fields need not be terminated, so the comparison stops at the field's end.
bool SameNameField(const char (&a)[VQUEXPluginClassSig::kNameSize],
                   const char (&b)[VQUEXPluginClassSig::kNameSize]) {
  return std::strncmp(a, b, VQUEXPluginClassSig::kNameSize) == 0;
}

}  // namespace

VQUEXPluginClassSig VQUEXPluginClassSig::FromNames(const char* manufacturerName, const char* name) {
  VQUEXPluginClassSig sig;
  CopyNameField(sig.manufacturer, manufacturerName);
  CopyNameField(sig.pluginName, name);
  return sig;
}

bool VQUEXPluginClassSig::IsCompatibleWithArchivedPluginSig(const VQUEXPluginClassSig& archived) const {
  if (kind != archived.kind) {
    return false;
  }
  if (version < archived.version) {
    return false;
  }
  if (!SameNameField(manufacturer, archived.manufacturer)) {
    return false;
  }
  if (!SameNameField(pluginName, archived.pluginName)) {
    return false;
  }
  return std::memcmp(reserved, archived.reserved, kReservedSize) == 0;
}

bool VQUEXPluginClassSig::WriteToArchive(VostArchiveHandler* handler) const {
  const long archivedKind = kind;
  const unsigned long archivedVersion = version;
  return handler->WriteSInt32(archivedKind) && handler->WriteUInt32(archivedVersion) &&
         handler->WriteRawData(manufacturer, kNameSize) && handler->WriteRawData(pluginName, kNameSize) &&
         handler->WriteRawData(reserved, kReservedSize);
}

// Read into a copy so that a read that fails half-way leaves this signature as it was.
// The name fields are kept exactly as stored, terminated or not: they are compared within
// their size, and an unterminated name must match no class.
void VQUEXPluginClassSig::ReadFromArchive(VostArchiveHandler* handler) {
  VQUEXPluginClassSig read;
  read.kind = static_cast<int32_t>(handler->ReadSInt32());
  read.version = static_cast<uint32_t>(handler->ReadUInt32());
  handler->ReadRawData(read.manufacturer, kNameSize);
  handler->ReadRawData(read.pluginName, kNameSize);
  handler->ReadRawData(read.reserved, kReservedSize);
  *this = read;
}
