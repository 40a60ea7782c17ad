#pragma once
// File references from paths, Finder creator and type, and copying a file with both its
// forks under the progress window.

#include "Platform/Files/FileManager.h"

#include <memory>
#include <string>

class MIProgressBarDlgManager;
class PlatformReplacementFile;
class ZzString;

// The reference of an existing file or folder at a POSIX path; fnfErr (-43) when there is
// none. The UTF-16 form takes a string's system text (ZzString::getCFString()).
OSErr ZzPathToFSRef(const ZzString& path, FSRef* ref);
OSErr ZzPathToFSRef(const std::u16string& path, FSRef* ref);
OSErr ZzPathToFSSpec(const ZzString& path, FSSpec* spec);
OSErr ZzPathToFSSpec(const std::u16string& path, FSSpec* spec);

// The POSIX path of a reference, or null (also for a null reference).
std::unique_ptr<ZzString> ZzFSRefToPathCopy(const FSRef* ref);

// The Finder creator and type of a file; notAFileErr (-1302) for a folder.
OSErr ZzGetCreatorTypeFromFSRef(const FSRef* ref, unsigned long* creator, unsigned long* type);
// The same by path; both are 0 unless the answer is noErr.
OSErr ZzGetCreatorTypeFromPath(const ZzString& path, unsigned long* creator, unsigned long* type);

// Copies the data of src to dst, reporting the fraction copied after each write. dst is
// written under a new name beside it and renamed into place only when complete, so a
// failed or cancelled copy leaves neither a partial file nor a changed dst; a symbolic
// link at dst is refused. False on failure; the user's Cancel passes through as the
// ZzExceptionCancel thrown by the report.
bool ZzCopyFile(const char* src, const char* dst, MIProgressBarDlgManager* progress);

// The data of the regular file src (opened without waiting: anything else is refused) into
// the open file `out`, which takes src's mode; false, errno set, on failure. A Cancel passes
// through as for ZzCopyFile.
bool ZzCopyFileData(const char* src, int out, MIProgressBarDlgManager* progress);

// The data of the regular file src into `file`, a file its caller made beside the one it is
// to become (PlatformReplacementFile, of a folder it holds), committed once complete: over
// whatever has that name, or with `replace` false only when nothing has it (EEXIST). False,
// with errno set and `file` discarded, on failure; a Cancel passes through as for
// ZzCopyFile.
bool ZzCopyFileInto(const char* src, PlatformReplacementFile& file, MIProgressBarDlgManager* progress,
                    bool replace = true);

// The sidecar beside src that holds its resource fork and Finder information (what
// ZzCopyMacFile carries beside the data), when src has one that is a regular file; else an
// empty string. A copy made through ZzCopyFileInto carries it by copying it the same way to
// the sidecar of its own name.
std::string ZzSidecarToCopy(const char* src);

// ZzCopyFile, then the resource fork (without progress), then the Finder creator and type.
bool ZzCopyMacFile(const char* src, const char* dst, MIProgressBarDlgManager* progress);
