#pragma once
// The application's preferences as start-up and shut-down use them: the factory values
// registered with the user defaults, every stored value restored, the engine's services
// kept current while the engine runs, and everything written back and put on disk at
// shut-down.

#include "App/MIStartup.h"
#include "Source/MI/Model/MINewDocument.h"

class MIPreferences;
class MIUserDefaultsPort;

class MIShellPreferences final : public MIStartupPreferences {
 public:
  // Registers the factory values with `defaults` and restores `preferences` from it.
  MIShellPreferences(MIPreferences& preferences, MIUserDefaultsPort& defaults);

  ZzString audioOutputDeviceStringCode() const override;
  void setAudioOutputDeviceStringCode(const ZzString& code) override;
  unsigned long audioOutputDeviceBufferNbFrames() const override;
  void setAudioOutputDeviceBufferNbFrames(unsigned long frames) override;
  void applyTo(MEApplicationServices& services) const override;
  void releaseEngine(MEApplicationServices& services) override;
  void saveToUserSettings() override;

  // What documents take of the preferences: the undo depth and the playback quality.
  void applyDocumentOptions() const;

 private:
  MIPreferences& fPreferences;
  MIUserDefaultsPort& fDefaults;
};

// What the starting point's new-document road reads and writes of the preferences.
class MIShellNewDocumentPreferences final : public MINewDocumentPreferences {
 public:
  explicit MIShellNewDocumentPreferences(MIPreferences& preferences) : fPreferences(preferences) {}

  bool askNewDocProperties() const override;
  void setAskNewDocProperties(bool ask) override;
  int defaultRenderFormat() const override;
  void setDefaultRenderFormat(int code) override;
  int defaultSignatureNum() const override;
  int defaultSignatureDen() const override;
  int defaultTempo() const override;

 private:
  MIPreferences& fPreferences;
};
