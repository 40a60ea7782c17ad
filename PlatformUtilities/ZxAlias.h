// A relocatable reference to a file or folder that still resolves after the item was
// moved or renamed, and the alias files that carry one (resource 'alis' 0).
#pragma once

#include "Platform/Files/AliasManager.h"
#include "Platform/Files/LaunchServices.h"
#include "PlatformUtilities/ZxURL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Keyed archiving of an alias: one data object each way.
class ZxDataCoder {
 public:
  virtual ~ZxDataCoder() = default;
  virtual void encodeDataObject(const std::vector<std::uint8_t>& data) = 0;
  virtual std::optional<std::vector<std::uint8_t>> decodeDataObject() = 0;
};

class ZxAlias {
 public:
  static constexpr OSType kAliasResourceType = ::kAliasResourceType;
  static constexpr OSType kIconResourceType = kIconFamilyType;
  static constexpr std::int16_t kAliasResourceId = 0;
  static constexpr std::int16_t kIconResourceId = kCustomIconResource;
  static constexpr const char* kAliasResourceName = "created by ZxAlias";

  // Every factory answers null when it cannot make a record.
  static std::unique_ptr<ZxAlias> aliasWithURL(const ZxURL& url);
  static std::unique_ptr<ZxAlias> aliasWithURL(const ZxURL& url, const std::optional<ZxURL>& fromURL);
  static std::unique_ptr<ZxAlias> aliasWithPath(const std::string& path);
  static std::unique_ptr<ZxAlias> aliasWithPath(const std::string& path, const std::optional<std::string>& fromPath);
  static std::unique_ptr<ZxAlias> aliasWithData(const std::optional<std::vector<std::uint8_t>>& data);
  static std::unique_ptr<ZxAlias> initWithCoder(ZxDataCoder& coder);
  // Reads the record of an alias file: its 'alis' 0 resource, or, for a symbolic link,
  // the link's target.
  static std::unique_ptr<ZxAlias> aliasWithContentsOfFile(const std::string& path);
  static std::unique_ptr<ZxAlias> aliasWithContentsOfURL(const ZxURL& url);

  void encodeWithCoder(ZxDataCoder& coder) const;

  // The target as it is now, or empty when it cannot be found.
  std::optional<ZxURL> url();
  std::optional<std::string> path();
  std::optional<std::string> description() { return path(); }
  bool changed() const { return fChanged; }
  std::optional<std::vector<std::uint8_t>> data() const;

  bool setURL(const ZxURL& url);
  bool setURL(const ZxURL& url, const std::optional<ZxURL>& fromURL);
  bool setPath(const std::string& path);
  bool setPath(const std::string& path, const std::optional<std::string>& fromPath);

  // Writes an alias file: the record, the target's icon under the custom-icon rule, and
  // the Finder information of an alias. True only when the file reached the disk.
  bool writeToURL(const ZxURL& url);
  bool writeToFile(const std::string& path);

  bool createAliasRecordFor(const ZxURL& url, const std::optional<ZxURL>& fromURL);

 private:
  ZxAlias() = default;

  std::vector<std::uint8_t> fAliasHandle;
  bool fHasRecord = false;
  bool fChanged = false;
};

// The file type for an alias to the item: 0 for a plain file, whose own type and creator
// the alias then takes.
OSType aliasOSTypeFor(const ZxURL& target);
