#pragma once
// The user defaults: a settings file in INI form (~/.config/Strovane-AV/Strovane-AV.conf,
// under XDG_CONFIG_HOME when set) under the keys the preferences and the windows use,
// over a layer of registered factory values that answer while nothing is stored. The
// file is outside input: a stored value that does not read as the asked type answers the
// factory value instead. Numbers are stored as text, booleans as true or false, colours as
// a list of four floats (red, green, blue, alpha), data as base64. Writes reach the file
// atomically when synchronized (and when the object goes). GUI thread only.

#include <QSettings>
#include <QString>

#include <map>
#include <optional>
#include <string>

#include "Source/MI/Model/MIPreferences.h"

class MIUserDefaults : public MIUserDefaultsPort {
public:
  // Stored data longer than this (after decoding) reads as not there.
  static constexpr qsizetype kMaxDataBytes = 1 << 20;

  // The application's file, from the configuration folder of the moment.
  static QString defaultFilePath();

  explicit MIUserDefaults(const QString& filePath = defaultFilePath());

  void registerDefaults(const MIDefaultsTable& defaults) override;
  std::optional<MIDefaultValue> read(const std::string& key, MIDefaultKind kind) override;
  void write(const std::string& key, const MIDefaultValue& value) override;
  void remove(const std::string& key) override;
  bool synchronize() override;

  // Whether a value is stored under the key (registered ones aside).
  bool isStored(const std::string& key) const;
  QString filePath() const { return fSettings.fileName(); }

private:
  std::optional<MIDefaultValue> readStored(const QString& key, MIDefaultKind kind) const;

  QSettings fSettings;
  std::map<std::string, MIDefaultValue> fRegistered;
};
