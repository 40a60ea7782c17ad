#pragma once
// Export of workspace objects to AIFF, AIFC and WAVE sound files. The objects are rendered
// offline into float frames at the document's rate (MEAudioObjRenderer), converted to the
// chosen sample format and rate, and written block by block: one file for all the objects
// or one per object, named from the chosen path or from the objects' names, asking before
// an existing file is replaced.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/AudioFile/AudioConverter.h"
#include "Source/Vost/VostTime.h"
#include "Zz/ZzString.h"

class MIProgressBarDlgManager;
class ZzArchPtrArray;

// File types of the export choices.
inline constexpr unsigned long kMEExportFileTypeAIFF = 0;  // AIFF, or AIFC where AIFF cannot hold the samples
inline constexpr unsigned long kMEExportFileTypeWAVE = 1;

// Sample types of the export choices.
inline constexpr unsigned long kMEExportSample8Bit = 1789;
inline constexpr unsigned long kMEExportSample16Bit = 1790;
inline constexpr unsigned long kMEExportSample24Bit = 1791;
inline constexpr unsigned long kMEExportSampleFloat = 1792;

// Frames rendered and converted per block.
inline constexpr long kMEExportBlockFrames = 65536;

// Writes the objects (items are TVostWSObj; at least one) into sound files. `path` names the
// folder and the file to write. With `useTimeRange` the span [start, end) is exported, else
// each group's own span. `channels` is 1, 2, or 0 for as many as the objects have. The
// progress reporter may be null. Every failure is thrown as a new ZzException; a file being
// written when a failure or a cancel comes is removed, files finished before stay. When any
// file the export would write is one the document uses (a sound it plays, its movie files),
// the alert "Error" / "cannot replace <path> because the document uses it" is shown and
// nothing is written.
void MEExportToExternalFile(ZzArchPtrArray* objects, const ZzString& path, bool useTimeRange, VostTime start,
                            VostTime end, bool oneFilePerObject, bool includeEnclosingEffects,
                            bool useObjectNames, unsigned long channels, unsigned long sampleRate,
                            unsigned long fileType, unsigned long sampleType, MIProgressBarDlgManager* progress);

// kAudioFileTypeAIFF, AIFC or WAVE for the choices; throws for an unknown file type or, for
// the AIFF family, an unknown sample type.
unsigned long MIExportToExternalFile_GetAudioFileAPITypeConstant(unsigned long sampleType, unsigned long fileType);

// "aiff", "aifc" or "wav".
const char* MIExportToExternalFile_GetExtensionForTypeAndFormat(unsigned long sampleType, unsigned long fileType);

// The linear PCM layout the file stores for the choices; throws for an unknown sample type.
void MIExportToExternalFile_FillTargetStreamDesc(AudioStreamBasicDescription* description, unsigned long sampleRate,
                                                 unsigned long fileType, unsigned long sampleType,
                                                 unsigned long channels);

// The layout of the rendered frames: host-order 32-bit floats at the document's rate.
void MIExportToExternalFile_FillSourceStreamDesc(AudioStreamBasicDescription* description, unsigned long sampleRate,
                                                 unsigned long channels);

// A converter from rendered frames at `sourceRate` to the file's layout at `sampleRate`, at
// its best rate-conversion quality when the rates differ. Failures are thrown.
std::unique_ptr<AudioConverter> MIExportToExternalFile_CreateAudioConverter(unsigned long sampleRate,
                                                                            unsigned long fileType,
                                                                            unsigned long sampleType,
                                                                            unsigned long channels,
                                                                            unsigned long sourceRate);

class MEAudioObjRenderer;

// What the converter's input procedure reads from: the renderer, the size of one rendered
// frame and a buffer of kMEExportBlockFrames stereo float frames.
struct MIExportToExternalFile_ACInputData {
  MEAudioObjRenderer* renderer = nullptr;
  uint32_t frameBytes = 0;
  float* buffer = nullptr;
};

// Renders as many frames as the converter asks for (at most kMEExportBlockFrames) and hands
// them over. `userData` is an MIExportToExternalFile_ACInputData.
AudioFileStatus MIExportToExternalFile_ACInputDataProc(AudioConverter* converter, uint32_t* ioBytes, void** data,
                                                       void* userData);

// `name` without its extension: what follows its last dot when that reads as the type of a
// file (one to five letters and digits with a letter among them, as "wav", "aiff", "mp3"),
// or nothing at all. Any other text after a dot belongs to the name: "Zeptor 1.6 1" and
// "Take 2.5" are kept whole.
std::string MEExportStem(const std::string& name);

// The name of export file `index` (from 0), without a folder: the stem of `name` (the
// chosen file's name, or an object's name) with "*" made "x", "/" made "-", control
// characters left out and the extension cut (MEExportStem); then, when `numbered`, "_" and
// the number right-aligned in two places ("Mix_ 1"); then "." and the extension.
std::string MEExportFileName(const std::string& name, long index, bool numbered, const char* extension);
