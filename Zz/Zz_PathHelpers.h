#pragma once
// Splitting and building POSIX paths. The text functions write into a caller's buffer of
// `max` bytes, terminator included. A result that would not fit is never cut short (a
// shortened name could point at another file): the function reports failure and leaves
// an empty string in an output buffer, or the path unchanged when it edits in place.

#include "Zz/ZzString.h"

// What the index-returning functions give when their result does not fit.
inline constexpr int kZzPathTruncated = -2;

// The text after the last "/" (the whole path when there is none). Returns the index in
// path at which the name starts.
int ZzGetFileNameFromPath(char* dst, int max, const char* path);

// The path up to and including its last "/"; empty when there is none.
bool ZzGetDirectory(char* dst, int max, const char* path);

// The name without its extension and dot. Returns the index at which the name starts.
int ZzGetFileTitleFromPath(char* dst, int max, const char* path);

// The text after the last "." of the name, or empty. Returns the index of that dot in
// path; without a dot, the name's start index minus one.
int ZzGetFileExtensionFromPath(char* dst, int max, const char* path);

// The same, with a to z turned into A to Z.
int ZzGetUpperCaseFileExtensionFromPath(char* dst, int max, const char* path);

// The index of the last c in s, or -1.
int ZzFindCharacterIndexFromEnd(const char* s, char c);

// Cuts the path at the dot of its extension when that dot lies in the last component.
void ZzRemoveFileExtensionFromPath(char* path, int max);

// dir, then "/" unless dir already ends with one, then name. dst may be dir itself.
bool ZzAppendFileNameToPath(char* dst, int max, const char* dir, const char* name);

// Appends ext unless the path's extension already equals it, with a "." unless the path
// ends with one or ext starts with one.
bool ZzAppendExtension(char* path, int max, const char* ext);

// take.mov becomes take_2.mov, take_2.mov becomes take_3.mov, take9.mov becomes
// take9_2.mov.
bool ZzGenerateAlternativePath(char* path, int max);

// clip.aif with index 3 becomes clip_3.aif.
bool ZzAddIndexToFileName(char* path, int max, int index);
bool ZzAddIndexToFileNameUsingSeparator(char* path, int max, int index, char sep);

// Replaces "*" by "x" and "/" by "-" in place; returns the length.
int ZzRemoveBadFileNameCharacters(char* name);

// The last component of a path, ignoring a trailing "/" ("/" stays "/").
ZzString ZzGetFileNameFromPath(const ZzString& path);
ZzString ZzLastPathComponent(ZzString path);
// The path without its last component ("/a/b" gives "/a", "/a" gives "/", "a" gives "").
ZzString ZzDeleteLastPathComponent(ZzString path);

// The folder of the user-command log, ending with "/": $XDG_STATE_HOME/Strovane-AV/, by
// default ~/.local/state/Strovane-AV/. Created (private to the user) when missing.
ZzString ZzGetLogFileFolder();

// The user's home folder ($HOME, else the password entry), without a trailing "/".
ZzString ZzGetHomeFolder();

// The folder that holds the running program.
ZzString ZzGetMainBundlePath();

// Number text in bases 2 to 32. Letters of either case are digits 10 and up, "w" and "W"
// read as "o" (24), and 24 is written "W" so that it never passes for zero. Digits 32 to
// 35 exist, but a base above 32 is refused: its "W" would not read back.
inline constexpr long kZzMaxNumberBase = 32;

long ZzBaseConversionDigitToValue(char c);
char ZzBaseConversionValueToDigit(long value);
// False (and *value 0) for a bad base, a character that is no digit below the base, or a
// number beyond the signed 64-bit range.
bool ZzConvertNumberStringToDecimalNumber(long long* value, const ZzString& text, long base);
// The digits of a value of at least 0, most significant first ("0" for 0); empty for a
// negative value or a bad base.
ZzString ZzConvertDecimalNumberToNumberString(long long value, long base);
