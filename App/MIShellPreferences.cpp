/*
 * Presents one preferences object through the interfaces that start-up, shut-down and new
 * documents use, converting strings and integer widths on the way. Both classes hold references
 * only, so the preferences and the user defaults must outlive them. The engine's services are
 * attached by applyTo() and must be detached with releaseEngine() before they are destroyed.
 */
#include "App/MIShellPreferences.h"

#include <limits>

#include "Source/MI/Model/MIPreferences.h"
#include "Source/MI/Shell/MIDivirizDocument.h"
#include "Zz/ZzUserCommandLog.h"

MIShellPreferences::MIShellPreferences(MIPreferences& preferences, MIUserDefaultsPort& defaults)
    : fPreferences(preferences), fDefaults(defaults) {
  // The factory values are registered before the restore, so that a setting never stored can fall
  // back on one.
  MIDefaultsTable factory;
  MIPreferences::addDefaultValuesToDictionary(factory);
  fDefaults.registerDefaults(factory);
  fPreferences.restoreFromUserSettings(fDefaults);
}

ZzString MIShellPreferences::audioOutputDeviceStringCode() const {
  return ZzString(fPreferences.audioOutputDeviceStringCode().c_str());
}

void MIShellPreferences::setAudioOutputDeviceStringCode(const ZzString& code) {
  fPreferences.setAudioOutputDeviceStringCode(code.getStdString());
}

unsigned long MIShellPreferences::audioOutputDeviceBufferNbFrames() const {
  return fPreferences.audioOutputDeviceBufferNbFrames();
}

void MIShellPreferences::setAudioOutputDeviceBufferNbFrames(unsigned long frames) {
  // The device never accepts a buffer the preference cannot hold; clamp rather than wrap.
  const unsigned long most = std::numeric_limits<uint32_t>::max();
  // Where unsigned long has 64 bits, 4294967296 would wrap to 0 in the cast; here it is kept as
  // 4294967295.
  fPreferences.setAudioOutputDeviceBufferNbFrames(uint32_t(frames < most ? frames : most));
}

// Const covers only this object: the preferences behind the reference do change.
void MIShellPreferences::applyTo(MEApplicationServices& services) const {
  fPreferences.attachEngineServices(&services);
}

// Detaches whatever services are attached; the argument is not looked at.
void MIShellPreferences::releaseEngine(MEApplicationServices&) { fPreferences.attachEngineServices(nullptr); }

// The values go into the defaults first and then to disk. A failed write is only logged, so the
// caller does not learn of it.
void MIShellPreferences::saveToUserSettings() {
  fPreferences.saveToUserSettings(fDefaults);
  if (!fDefaults.synchronize()) LogUserCommand("The preferences could not be written");
}

// Sets the same three options as MIShowPreferencesWindow() does after closing, so an option added
// to one belongs in the other too.
void MIShellPreferences::applyDocumentOptions() const {
  MIDocumentOptions options = MIDivirizDocument::options();
  options.undoStackDepth = fPreferences.undoStackDepth();
  options.highQualityPlayback = fPreferences.isHighQuality();
  options.singleFieldPlayback = fPreferences.isSingleField();
  MIDivirizDocument::setOptions(options);
}

bool MIShellNewDocumentPreferences::askNewDocProperties() const { return fPreferences.askNewDocProperties(); }

void MIShellNewDocumentPreferences::setAskNewDocProperties(bool ask) { fPreferences.setAskNewDocProperties(ask); }

int MIShellNewDocumentPreferences::defaultRenderFormat() const { return fPreferences.defaultRenderFormat(); }

void MIShellNewDocumentPreferences::setDefaultRenderFormat(int code) { fPreferences.setDefaultRenderFormat(code); }

// Stored values are outside input: one that does not fit an int reads as the largest.
namespace {
// For example 3000000000 gives 2147483647, where a plain cast would typically turn negative.
int ClampedToInt(uint32_t value) {
  return value > uint32_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}
}  // namespace

int MIShellNewDocumentPreferences::defaultSignatureNum() const {
  return ClampedToInt(fPreferences.getDefaultSignatureNum());
}

int MIShellNewDocumentPreferences::defaultSignatureDen() const {
  return ClampedToInt(fPreferences.getDefaultSignatureDen());
}

int MIShellNewDocumentPreferences::defaultTempo() const { return ClampedToInt(fPreferences.getDefaultTempo()); }
