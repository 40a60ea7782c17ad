// Resource files over the resource fork kept in an item's sidecar. As with the classic
// manager there is one chain of open resource files per process and one current file;
// every call sets the result that ResError answers. Changes reach the disk when a file is
// updated or closed.
#pragma once

#include "Platform/Files/FileManager.h"

#include <cstdint>
#include <string>
#include <vector>

// Names one resource of one open file; it stays harmless after the resource or the file
// is gone (lookups through it then fail with resNotFound).
struct ResourceHandle {
  ResFileRefNum file = 0;
  OSType type = 0;
  std::int16_t id = 0;
  explicit operator bool() const { return file != 0; }
};

inline constexpr std::int16_t resChanged = 0x02;
inline constexpr std::int16_t resPurgeable = 0x20;

OSErr ResError();
// Creates the file when it does not exist, with an empty resource map; an existing file
// gets an empty map only when it has no resource fork yet. dupFNErr when the file exists.
void FSCreateResFile(const FSRef* parentRef, const std::string& name, FSCatalogInfoBitmap whichInfo,
                     const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpec* newSpec);
// Answers the file's reference number (greater than 0), or -1.
ResFileRefNum FSOpenResFile(const FSRef* ref, std::int8_t permission);
// Writes a changed map and its resources; the answer is also ResError's.
OSErr UpdateResFile(ResFileRefNum refNum);
void CloseResFile(ResFileRefNum refNum);
ResFileRefNum CurResFile();
void UseResFile(ResFileRefNum refNum);

// Look-ups in the current file alone; a missing resource is a null handle without error.
ResourceHandle Get1Resource(OSType type, std::int16_t id);
// `name` is in Mac Roman, without its length byte.
ResourceHandle Get1NamedResource(OSType type, const std::string& name);
// A copy of the resource's bytes.
std::vector<std::uint8_t> ResourceData(const ResourceHandle& handle);
void GetResInfo(const ResourceHandle& handle, std::int16_t* id, OSType* type, std::string* name);
std::int16_t GetResAttrs(const ResourceHandle& handle);
void SetResAttrs(const ResourceHandle& handle, std::int16_t attributes);
void ChangedResource(const ResourceHandle& handle);
// Adds to the current file, replacing nothing: addResFailed when the type and id are taken.
void AddResource(std::vector<std::uint8_t> data, OSType type, std::int16_t id, const std::string& name);
void RemoveResource(const ResourceHandle& handle);
void ReleaseResource(const ResourceHandle& handle);
std::int16_t Count1Types();
void Get1IndType(OSType* type, std::int16_t index);
std::int16_t Unique1ID(OSType type);
