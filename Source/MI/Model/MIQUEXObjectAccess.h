#pragma once
// The plug-in host's way into the document: interface objects (MIObject, the handles the
// host passes around) to the workspace objects they mirror, and from there to the plug-in
// instance and preset of an audio processor. A change made in a plug-in's own editor marks
// the object modified and the object's own document changed.

#include <functional>

#include "Source/QUEX/QUEXHostServices.h"

class MIObject;

class MIQUEXObjectAccess final : public QUEXObjectAccess {
 public:
  // `documentChanged` records a change in the document of the interface object it is given.
  explicit MIQUEXObjectAccess(std::function<void(MIObject*)> documentChanged = {});

  void setDocumentChanged(std::function<void(MIObject*)> documentChanged) {
    fDocumentChanged = std::move(documentChanged);
  }

  TVostWSObj* GetWSObject(void* object) const override;
  VQUEXPlugin* GetPlugin(TVostWSObj* wsObject) const override;
  QUEXRuroVudoriPreset* GetPluginPreset(TVostWSObj* wsObject) const override;
  void SetPluginPreset(TVostWSObj* wsObject, QUEXRuroVudoriPreset* preset) override;
  void MarkModified(void* object) override;
  void UpdateDocumentChangeCount(void* object) override;

 private:
  std::function<void(MIObject*)> fDocumentChanged;
};
