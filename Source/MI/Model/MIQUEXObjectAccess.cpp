/*
 * Maps the host's opaque object pointers to workspace objects, and those to their plug-in and
 * preset. The pointers are cast unchecked, so they must come from an MIObject.
 */
#include "Source/MI/Model/MIQUEXObjectAccess.h"

#include "Source/MI/Model/MIObject.h"
#include "Source/QUEX/QUEXRuroVudoriPreset.h"
#include "Source/Vost/TVostWSObj.h"

MIQUEXObjectAccess::MIQUEXObjectAccess(std::function<void(MIObject*)> documentChanged)
    : fDocumentChanged(std::move(documentChanged)) {}

TVostWSObj* MIQUEXObjectAccess::GetWSObject(void* object) const {
  return object != nullptr ? static_cast<MIObject*>(object)->WSObject() : nullptr;
}

VQUEXPlugin* MIQUEXObjectAccess::GetPlugin(TVostWSObj* wsObject) const {
  return wsObject != nullptr ? wsObject->GetRealTimePlugin() : nullptr;
}

QUEXRuroVudoriPreset* MIQUEXObjectAccess::GetPluginPreset(TVostWSObj* wsObject) const {
  return wsObject != nullptr ? wsObject->GetPluginPreset() : nullptr;
}

void MIQUEXObjectAccess::SetPluginPreset(TVostWSObj* wsObject, QUEXRuroVudoriPreset* preset) {
  if (wsObject == nullptr) {
    // The preset belongs to this call even when there is no object for it, so the caller must not
    // use it afterwards.
    delete preset;
    return;
  }
  wsObject->SetPluginPreset(preset);
}

void MIQUEXObjectAccess::MarkModified(void* object) {
  if (object != nullptr) static_cast<MIObject*>(object)->markModified();
}

// Unlike MarkModified, this passes a null object on to the callback.
void MIQUEXObjectAccess::UpdateDocumentChangeCount(void* object) {
  if (fDocumentChanged) fDocumentChanged(static_cast<MIObject*>(object));
}
