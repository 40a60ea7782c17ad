/*
 * Renders the fields of an audio stream description as text for a debugging printout. Both
 * identifier functions look in one constant table and differ only in their answer on a miss, while
 * the flag word is decoded bit by bit against names whose position is the bit number. The printer
 * joins these pieces, and no state is kept between calls.
 */
#include "Zz/ZzAudioDebugPrint.h"

#include <cinttypes>
#include <cstdio>

namespace {

struct FormatName {
  uint32_t id;
  const char* name;
};

// The standard format identifiers a stream description can carry.
constexpr FormatName kFormatNames[] = {
    {AudioFourCC("lpcm"), "kAudioFormatLinearPCM"},
    {AudioFourCC("ac-3"), "kAudioFormatAC3"},
    {AudioFourCC("cac3"), "kAudioFormat60958AC3"},
    {AudioFourCC("ima4"), "kAudioFormatAppleIMA4"},
    {AudioFourCC("aac "), "kAudioFormatMPEG4AAC"},
    {AudioFourCC("celp"), "kAudioFormatMPEG4CELP"},
    {AudioFourCC("hvxc"), "kAudioFormatMPEG4HVXC"},
    {AudioFourCC("twvq"), "kAudioFormatMPEG4TwinVQ"},
    {AudioFourCC("MAC3"), "kAudioFormatMACE3"},
    {AudioFourCC("MAC6"), "kAudioFormatMACE6"},
    {AudioFourCC("ulaw"), "kAudioFormatULaw"},
    {AudioFourCC("alaw"), "kAudioFormatALaw"},
    {AudioFourCC("QDMC"), "kAudioFormatQDesign"},
    {AudioFourCC("QDM2"), "kAudioFormatQDesign2"},
    {AudioFourCC("Qclp"), "kAudioFormatQUALCOMM"},
    {AudioFourCC(".mp1"), "kAudioFormatMPEGLayer1"},
    {AudioFourCC(".mp2"), "kAudioFormatMPEGLayer2"},
    {AudioFourCC(".mp3"), "kAudioFormatMPEGLayer3"},
    {AudioFourCC("dvca"), "kAudioFormatDVAudio"},
    {AudioFourCC("vdva"), "kAudioFormatVariableDurationDVAudio"},
    {AudioFourCC("time"), "kAudioFormatTimeCode"},
    {AudioFourCC("midi"), "kAudioFormatMIDIStream"},
    {AudioFourCC("apvs"), "kAudioFormatParameterValueStream"},
};

// Bits 0 to 5 of the flag word, in bit order.
constexpr const char* kFlagNames[] = {
    "kAudioFormatFlagIsFloat",          "kAudioFormatFlagIsBigEndian",
    "kAudioFormatFlagIsSignedInteger",  "kAudioFormatFlagIsPacked",
    "kAudioFormatFlagIsAlignedHigh",    "kAudioFormatFlagIsNonInterleaved",
};

// Scans the table from the top and answers null for an identifier not listed, which leaves the
// fallback text to each caller.
const char* FindFormatName(uint32_t formatID) {
  for (const FormatName& entry : kFormatNames)
    if (entry.id == formatID)
      return entry.name;
  return nullptr;
}

}  // namespace

const char* ZzAudioFormatIDToString(uint32_t formatID) {
  const char* name = FindFormatName(formatID);
  return name != nullptr ? name : "!!!unknown format constant!!!";
}

std::string ZzAudioFormatIDToNameOrNumber(uint32_t formatID) {
  if (const char* name = FindFormatName(formatID))
    return name;
  char number[32];
  // Widened to pointer size first because %p takes a void pointer. The value is only printed,
  // never dereferenced, and its exact look is up to the C library.
  std::snprintf(number, sizeof number, "%p", reinterpret_cast<void*>(uintptr_t{formatID}));
  return number;
}

std::string ZzAudioFormatFlagsToString(uint32_t formatFlags) {
  if (formatFlags == 0)
    return "0";
  std::string text;
  // For example, 12 has bits 2 and 3 set and gives "kAudioFormatFlagIsSignedInteger |
  // kAudioFormatFlagIsPacked". In 68 bits 2 and 6 are set; bit 6 lies past the table, so only the
  // name of bit 2 comes out.
  for (unsigned bit = 0; bit < std::size(kFlagNames); ++bit) {
    if ((formatFlags & (1u << bit)) == 0)
      continue;
    if (!text.empty())
      text += " | ";
    text += kFlagNames[bit];
  }
  return text.empty() ? "!!!no matching system defined flags!!!" : text;
}

void ZzDebugPrint_AudioStreamBasicDescription(const AudioStreamBasicDescription& description) {
  std::printf("mSampleRate = %f\n", description.sampleRate);
  std::printf("mFormatID = %s\n", ZzAudioFormatIDToString(description.formatID));
  // The temporary string lives until the end of the full statement, so its c_str() is still valid
  // while printf reads it.
  std::printf("mFormatFlags = %s\n", ZzAudioFormatFlagsToString(description.formatFlags).c_str());
  // The casts make the argument match %lu whatever the width of the field, since printf cannot
  // convert it.
  std::printf("mBytesPerPacket = %lu\n", static_cast<unsigned long>(description.bytesPerPacket));
  std::printf("mFramesPerPacket = %lu\n", static_cast<unsigned long>(description.framesPerPacket));
  std::printf("mBytesPerFrame = %lu\n", static_cast<unsigned long>(description.bytesPerFrame));
  std::printf("mChannelsPerFrame = %lu\n", static_cast<unsigned long>(description.channelsPerFrame));
  std::printf("mBitsPerChannel = %lu\n", static_cast<unsigned long>(description.bitsPerChannel));
}
