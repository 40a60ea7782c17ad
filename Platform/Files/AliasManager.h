// Alias records and alias files. A record names its target by absolute path, by path
// relative to a base folder, by name, and by identity (device and inode, with size and
// modification time). An alias file is a file whose resource fork holds the record as
// resource 'alis' 0; a symbolic link counts as an alias file too.
#pragma once

#include "Platform/Files/FileManager.h"
#include "Platform/FourCharCode.h"

#include <cstdint>
#include <string>
#include <vector>

using AliasHandle = std::vector<std::uint8_t>;

inline constexpr OSType kAliasResourceType = MakeFourCharCode("alis");

// `fromFile` is the base: a folder, or a file whose folder is taken.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias);
OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias);
// A record for a path that may not exist (the target of a symbolic link): no identity, so
// only the path is tried when resolving.
OSErr FSNewAliasFromPath(const std::string& absolutePath, bool isFolder, AliasHandle* inAlias);
// The record of a symbolic link, its target taken relative to the link's folder.
OSErr FSNewAliasFromSymbolicLink(const std::string& linkPath, AliasHandle* inAlias);
OSErr FSUpdateAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* alias, bool* wasChanged);

// Tries the absolute path when the identity still matches (or none was recorded), then
// the relative path from the base, then the name in the base folder. The base is
// `fromFile` when given, else the base folder the record holds. Only a regular file
// resolves a file alias and only a folder a folder alias: a device, FIFO or socket at any
// of those places does not resolve. A resolution other than by the recorded path
// rewrites the record and sets `wasChanged`. -50 for bytes that are no record, -43 when
// nothing is found.
OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle* alias, FSRef* target, bool* wasChanged);

// Replaces `theRef` by the target when it names an alias file, following chains when
// asked (at most 10 links).
OSErr FSResolveAliasFile(FSRef* theRef, bool resolveAliasChains, bool* targetIsFolder, bool* wasAliased);
