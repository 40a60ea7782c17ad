#pragma once
// Debug printers of audio stream descriptions: every field on a line of its own, the
// format identifier and flags by the names of their standard constants.

#include "Platform/Audio/AudioHardwareTypes.h"

#include <cstdint>
#include <string>

// Prints the description's fields to standard output, one per line.
void ZzDebugPrint_AudioStreamBasicDescription(const AudioStreamBasicDescription& description);

// The constant name of a standard format identifier, or "!!!unknown format constant!!!".
const char* ZzAudioFormatIDToString(uint32_t formatID);

// The constant name of a standard format identifier, or the identifier printed as "%p" does.
std::string ZzAudioFormatIDToNameOrNumber(uint32_t formatID);

// The names of the standard flags set in the word, joined by " | "; "0" when no bit is set,
// "!!!no matching system defined flags!!!" when only other bits are.
std::string ZzAudioFormatFlagsToString(uint32_t formatFlags);
