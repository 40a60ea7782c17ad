#pragma once
// The preferences start-up reads, kept in memory with their factory values: the default
// output device and a buffer size the device chooses.

#include "App/MIStartup.h"
#include "Source/Vost/_ME/MEApplicationServices.h"
#include "Source/Vost/_ME/MEAudioDeviceDesc.h"

class MIStartupPreferencesStore : public MIStartupPreferences {
 public:
  ZzString audioOutputDeviceStringCode() const override { return fDeviceCode; }
  void setAudioOutputDeviceStringCode(const ZzString& code) override { fDeviceCode = code; }
  unsigned long audioOutputDeviceBufferNbFrames() const override { return fFrames; }
  void setAudioOutputDeviceBufferNbFrames(unsigned long frames) override { fFrames = frames; }
  void applyTo(MEApplicationServices& services) const override { services.SetPreferences(fEngine); }
  void saveToUserSettings() override { ++fSaves; }

  int saves() const { return fSaves; }

 private:
  ZzString fDeviceCode = MEAudioDeviceDesc::GetDefaultOutputStringCode();
  unsigned long fFrames = MEAudioDeviceDesc::GetDefaultOutputNbFrames();
  MEApplicationPreferences fEngine;
  int fSaves = 0;
};
