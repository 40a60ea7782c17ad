// What kind of item a path names, in the terms the Finder uses for alias files.
#pragma once

#include "Platform/Files/FileManager.h"
#include "Platform/FourCharCode.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kLSItemInfoIsPlainFile = 0x00000001;
inline constexpr std::uint32_t kLSItemInfoIsPackage = 0x00000002;
inline constexpr std::uint32_t kLSItemInfoIsApplication = 0x00000004;
inline constexpr std::uint32_t kLSItemInfoIsContainer = 0x00000008;
inline constexpr std::uint32_t kLSItemInfoIsAliasFile = 0x00000010;
inline constexpr std::uint32_t kLSItemInfoIsSymlink = 0x00000020;
inline constexpr std::uint32_t kLSItemInfoIsInvisible = 0x00000040;
inline constexpr std::uint32_t kLSItemInfoIsVolume = 0x00001000;

inline constexpr std::uint32_t kLSRequestBasicFlagsOnly = 0x00000004;

// A folder is a package when its extension is one of the bundle extensions (".app",
// ".bundle", ".framework", ".plugin", ".zok", ".diviriz"); an application is a ".app"
// package or a regular file that may be executed; a volume is a mount point.
OSStatus LSCopyItemInfoForPath(const std::string& path, std::uint32_t whichInfo, std::uint32_t* flags);

// The item's icon family: its custom icon (resource 'icns' -16455) when it has one,
// otherwise an empty family, which is all the icon data this platform has.
OSErr IconFamilyDataForPath(const std::string& path, std::vector<std::uint8_t>* iconFamily);

inline constexpr OSType kIconFamilyType = MakeFourCharCode("icns");
inline constexpr std::int16_t kCustomIconResource = -16455;
