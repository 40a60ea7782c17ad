// The export choices mapped to file types, extensions, stream descriptions, converters and
// file names.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AudioFile/AudioFileTypes.h"
#include "Source/Vost/_ME/MEExportToExternalFile.h"
#include "Zz/ZzException.h"
#include "Zz/Zz_PathHelpers.h"

namespace {

// Packed means that a sample fills its bytes with no padding, which the size computed from
// bitsPerChannel below relies on. Neither constant carries a byte order: without the big-endian
// flag the samples are little-endian.
constexpr uint32_t kFloatFlags = kAudioStreamFlagFloat | kAudioStreamFlagPacked;
constexpr uint32_t kSignedFlags = kAudioStreamFlagSignedInteger | kAudioStreamFlagPacked;
// Matters only for the rendered frames, which lie in memory in the host's order; the order in a
// file follows from its type alone.
constexpr bool kHostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

}  // namespace

// WAVE is answered before the sample type is looked at, so an unknown sample type passes here and
// is caught later by MIExportToExternalFile_FillTargetStreamDesc. In the AIFF family only 16-bit
// samples go into plain AIFF.
unsigned long MIExportToExternalFile_GetAudioFileAPITypeConstant(unsigned long sampleType, unsigned long fileType) {
  if (fileType == kMEExportFileTypeWAVE) return kAudioFileTypeWAVE;
  if (fileType != kMEExportFileTypeAIFF)
    ZzThrowGeneric("wrong fileType in MIExportToExternalFile_GetAudioFileAPITypeConstant()");
  switch (sampleType) {
    case kMEExportSample16Bit:
      return kAudioFileTypeAIFF;
    case kMEExportSample8Bit:
    case kMEExportSample24Bit:
    case kMEExportSampleFloat:
      return kAudioFileTypeAIFC;
    default:
      ZzThrowGeneric("wrong sampleType in MIExportToExternalFile_GetAudioFileAPITypeConstant()");
  }
}

// Derived from the container type rather than from the choices, so that name and content agree:
// the AIFF choice with 24-bit samples gives AIFC and therefore "aifc". Unknown choices throw in
// the call.
const char* MIExportToExternalFile_GetExtensionForTypeAndFormat(unsigned long sampleType, unsigned long fileType) {
  switch (MIExportToExternalFile_GetAudioFileAPITypeConstant(sampleType, fileType)) {
    case kAudioFileTypeAIFF:
      return "aiff";
    case kAudioFileTypeAIFC:
      return "aifc";
    case kAudioFileTypeWAVE:
      return "wav";
    default:
      ZzThrowGeneric("wrong audioFileAPIFileTypeConstant in MIExportToExternalFile_GetExtensionForTypeAndFormat()");
  }
}

// Any file type other than WAVE is laid out as the AIFF family here; the check of the file type is
// left to MIExportToExternalFile_GetAudioFileAPITypeConstant.
void MIExportToExternalFile_FillTargetStreamDesc(AudioStreamBasicDescription* description, unsigned long sampleRate,
                                                 unsigned long fileType, unsigned long sampleType,
                                                 unsigned long channels) {
  *description = AudioStreamBasicDescription{};
  description->sampleRate = double(sampleRate);
  description->formatID = kAudioStreamFormatLinearPCM;
  description->framesPerPacket = 1;
  description->channelsPerFrame = uint32_t(channels);
  const bool wave = fileType == kMEExportFileTypeWAVE;
  // WAVE stores little-endian samples and 8-bit ones unsigned; the AIFF family stores
  // big-endian samples, all signed.
  const uint32_t integerFlags = wave ? kSignedFlags : kSignedFlags | kAudioStreamFlagBigEndian;
  switch (sampleType) {
    case kMEExportSample8Bit:
      description->bitsPerChannel = 8;
      // Leaving out both the signed and the float flag is what marks the samples as unsigned. A
      // single byte needs no byte order.
      description->formatFlags = wave ? kAudioStreamFlagPacked : integerFlags;
      break;
    case kMEExportSample16Bit:
      description->bitsPerChannel = 16;
      description->formatFlags = integerFlags;
      break;
    case kMEExportSample24Bit:
      description->bitsPerChannel = 24;
      description->formatFlags = integerFlags;
      break;
    case kMEExportSampleFloat:
      description->bitsPerChannel = 32;
      description->formatFlags = wave ? kFloatFlags : kFloatFlags | kAudioStreamFlagBigEndian;
      break;
    default:
      throw new ZzException("Wrong sampleType in MIExportToExternalFile_CreateAudioConverter", __FILE__, __LINE__);
  }
  // Needs bitsPerChannel and channelsPerFrame set above. 24-bit stereo gives 24 / 8 * 2 = 6 bytes,
  // and float stereo 8, the largest frame the export's output buffer is sized for.
  description->bytesPerFrame = description->bitsPerChannel / 8 * description->channelsPerFrame;
  description->bytesPerPacket = description->bytesPerFrame;
}

// Must describe exactly what the renderer delivers: the input procedure counts 4 * channels bytes
// per frame, the same size as bytesPerFrame here.
void MIExportToExternalFile_FillSourceStreamDesc(AudioStreamBasicDescription* description, unsigned long sampleRate,
                                                 unsigned long channels) {
  *description = AudioStreamBasicDescription{};
  description->sampleRate = double(sampleRate);
  description->formatID = kAudioStreamFormatLinearPCM;
  description->formatFlags = kHostIsBigEndian ? kFloatFlags | kAudioStreamFlagBigEndian : kFloatFlags;
  description->framesPerPacket = 1;
  description->channelsPerFrame = uint32_t(channels);
  description->bitsPerChannel = 32;
  description->bytesPerFrame = 4 * description->channelsPerFrame;
  description->bytesPerPacket = description->bytesPerFrame;
}

// sampleRate belongs to the file and sourceRate to the document; swapping them would convert in
// the wrong direction. The channel count is the same on both sides, so no mixing up or down is
// asked of the converter.
std::unique_ptr<AudioConverter> MIExportToExternalFile_CreateAudioConverter(unsigned long sampleRate,
                                                                            unsigned long fileType,
                                                                            unsigned long sampleType,
                                                                            unsigned long channels,
                                                                            unsigned long sourceRate) {
  AudioStreamBasicDescription target;
  AudioStreamBasicDescription source;
  MIExportToExternalFile_FillTargetStreamDesc(&target, sampleRate, fileType, sampleType, channels);
  MIExportToExternalFile_FillSourceStreamDesc(&source, sourceRate, channels);
  std::unique_ptr<AudioConverter> converter;
  ThrowOnOSStatus(AudioConverter::Create(source, target, converter));
  // At equal rates there is no rate conversion for the setting to act on.
  if (sampleRate != sourceRate) ThrowOnOSStatus(converter->SetQuality(AudioConverter::kMaxQuality));
  return converter;
}

std::string MEExportStem(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A dot that starts the name, or starts its last path component, is no extension: ".wav" stays
  // whole instead of becoming empty. A dot before a later slash belongs to a folder, as in
  // "a.b/c".
  if (dot == std::string::npos || dot == 0 || name[dot - 1] == '/' || name.find('/', dot) != std::string::npos)
    return name;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  // Plain ASCII ranges do not depend on the locale and accept negative char values, which
  // std::isalpha does not.
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto isAlnum = [&isAlpha](char c) { return isAlpha(c) || (c >= '0' && c <= '9'); };
  // "Kick.v2" is cut to "Kick" because "v2" has a letter, while "Loop.120" is kept. The empty case
  // needs its own test, since any_of is false for an empty range; it turns "Mix." into "Mix".
  const bool typed = extension.size() <= 5 && std::all_of(extension.begin(), extension.end(), isAlnum) &&
                     (extension.empty() || std::any_of(extension.begin(), extension.end(), isAlpha));
  return typed ? name.substr(0, dot) : name;
}

// The order of the steps matters: characters are replaced before the extension is cut, so
// "A/B.wav" becomes "A-B.wav" and then "A-B".
std::string MEExportFileName(const std::string& name, long index, bool numbered, const char* extension) {
  std::string stem;
  stem.reserve(name.size());
  // Control characters have no place in a file name; a name that reached the user's
  // folder with a line break in it would be hard to see or to remove.
  for (const char c : name) {
    // The cast keeps UTF-8 bytes from 0x80 up, which would compare as negative where char is
    // signed and be dropped.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) stem += c;
  }
  // The replacement works in place on a C string, hence the writable copy with its own terminator.
  // Zero bytes inside the name are already gone with the control characters, so nothing is cut
  // short when it is read back.
  std::vector<char> buffer(stem.begin(), stem.end());
  buffer.push_back('\0');
  ZzRemoveBadFileNameCharacters(buffer.data());
  stem = MEExportStem(buffer.data());
  if (!numbered) return stem + "." + extension;
  std::string number = std::to_string(index + 1);
  // The size test also guards the subtraction, which is unsigned and would wrap for three digits.
  // Index 0 gives " 1", index 9 gives "10" and index 99 gives "100".
  if (number.size() < 2) number.insert(0, 2 - number.size(), ' ');
  return stem + "_" + number + "." + extension;
}
