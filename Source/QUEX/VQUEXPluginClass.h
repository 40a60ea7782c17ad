#pragma once

#include "Source/QUEX/QUEXParamInfo.h"
#include "Source/QUEX/VQUEXPluginClassSig.h"

class QUEXRuroVudoriPreset;
class VQUEXPlugin;

// Describes one effect type and makes its instances. Every built-in effect derives one
// class from it; the classes live as long as the plug-in set that holds them.
class VQUEXPluginClass {
 public:
  static constexpr const char* kDefaultFactoryPresetName = "Default Preset";
  static constexpr const char* kDefaultPresetName = "Default preset";

  VQUEXPluginClass() = default;
  VQUEXPluginClass(const VQUEXPluginClass&) = delete;
  VQUEXPluginClass& operator=(const VQUEXPluginClass&) = delete;
  virtual ~VQUEXPluginClass();

  virtual const char* GetManufacturerName() const = 0;
  virtual const char* GetPluginName() const = 0;
  virtual VQUEXPluginClassSig GetSig() const;
  // A new instance, owned by the caller.
  virtual VQUEXPlugin* CreatePlugin() const = 0;
  // The effect's own editor for the interface object being edited, as an opaque view
  // handle (a QUEXPluginView*), or null to use the generic editor.
  virtual void* CreateView(void* object) const = 0;
  virtual long GetNbParams() const = 0;
  virtual void GetParamInfo(QUEXParamInfo* info, long index) const = 0;
  virtual long GetNbAudioInputs() const;
  virtual long GetNbAudioOutputs() const;
  virtual long GetNbFactoryPresets() const;
  virtual const char* GetFactoryPresetName(long index) const;
  // A new preset, owned by the caller.
  virtual QUEXRuroVudoriPreset* CreatePresetFromFactoryPreset(long index) const;
};
