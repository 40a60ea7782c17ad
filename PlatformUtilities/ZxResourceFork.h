// One file's resource fork, open for reading or writing: resources by four-character type
// and signed 16-bit id or by name. Changes reach the disk through save(), and on
// destruction when they were not saved before.
#pragma once

#include "Platform/Files/FileManager.h"
#include "PlatformUtilities/ZxURL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZxResourceFork {
 public:
  static constexpr std::int8_t kReadPermission = 1;
  static constexpr std::int8_t kWritePermission = 2;

  // Empty when the fork cannot be opened: nothing at the path, no resource fork when
  // reading, a folder that does not exist or a name over 1024 characters when writing.
  static std::unique_ptr<ZxResourceFork> resourceForkForReadingAtURL(const ZxURL& url);
  static std::unique_ptr<ZxResourceFork> resourceForkForWritingAtURL(const ZxURL& url);
  static std::unique_ptr<ZxResourceFork> resourceForkForReadingAtPath(const std::string& path);
  static std::unique_ptr<ZxResourceFork> resourceForkForWritingAtPath(const std::string& path);
  static std::unique_ptr<ZxResourceFork> initForPermission(std::int8_t permission, const ZxURL& url);
  static std::unique_ptr<ZxResourceFork> initForPermission(std::int8_t permission, const std::string& path);

  ~ZxResourceFork();
  ZxResourceFork(const ZxResourceFork&) = delete;
  ZxResourceFork& operator=(const ZxResourceFork&) = delete;

  bool addData(const std::vector<std::uint8_t>& data, OSType type, std::int16_t resourceId,
               const std::optional<std::string>& name);
  bool addData(const std::vector<std::uint8_t>& data, OSType type, const std::optional<std::string>& name);
  std::optional<std::vector<std::uint8_t>> dataForType(OSType type, std::int16_t resourceId) const;
  std::optional<std::vector<std::uint8_t>> dataForType(OSType type, const std::string& name) const;
  std::optional<std::vector<OSType>> everyResourceType() const;
  bool removeType(OSType type, std::int16_t resourceId);
  std::optional<std::string> nameOfResourceType(OSType type, std::int16_t resourceId) const;
  bool getId(std::int16_t* resourceId, OSType type, const std::string& name) const;
  bool getAttributeFlags(std::int16_t* attributes, OSType type, std::int16_t resourceId) const;
  bool setAttributeFlags(std::int16_t attributes, OSType type, std::int16_t resourceId);
  // The bytes on disk: changes not yet saved are not in them.
  std::optional<std::vector<std::uint8_t>> dataForEntireResourceFork() const;
  // Replaces the whole fork on disk, shortening it when the new bytes are fewer.
  bool writeEntireResourceFork(const std::vector<std::uint8_t>& data);
  // Writes pending changes; false when the disk write fails.
  bool save();

  static std::optional<std::vector<std::uint8_t>> iconFamilyDataForURL(const ZxURL& url);
  static std::optional<std::vector<std::uint8_t>> iconFamilyDataForFile(const std::string& path);

  ResFileRefNum fileReference() const { return fFileReference; }

 private:
  ZxResourceFork(ResFileRefNum refNum, FSRef ref) : fFileReference(refNum), fRef(std::move(ref)) {}

  ResFileRefNum fFileReference = 0;
  FSRef fRef;
};
