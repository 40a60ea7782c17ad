#pragma once
// Status codes and file types of the sound-file services. The status values are those the
// callers already know from the file system: -43 file not found, -48 name taken, -34 disk
// full, -36 I/O error; format refusals use four-character codes.
#include <cstdint>

#include "Platform/Audio/AudioHardwareTypes.h"

using AudioFileStatus = int32_t;

constexpr AudioFileStatus kAudioFileStatusOK = 0;
constexpr AudioFileStatus kAudioFileStatusNotFound = -43;
constexpr AudioFileStatus kAudioFileStatusNameTaken = -48;
constexpr AudioFileStatus kAudioFileStatusDiskFull = -34;
constexpr AudioFileStatus kAudioFileStatusIOError = -36;
constexpr AudioFileStatus kAudioFileStatusUnsupportedDataFormat = int32_t(AudioFourCC("fmt?"));
constexpr AudioFileStatus kAudioFileStatusUnsupportedFileType = int32_t(AudioFourCC("typ?"));
constexpr AudioFileStatus kAudioFileStatusInvalidFile = int32_t(AudioFourCC("dta?"));
constexpr AudioFileStatus kAudioFileStatusBadParameter = int32_t(AudioFourCC("prm?"));
constexpr AudioFileStatus kAudioFileStatusNotOpen = int32_t(AudioFourCC("opn?"));
constexpr AudioFileStatus kAudioFileStatusUnsupportedConversion = int32_t(AudioFourCC("cnv?"));
// The file claims a rate, a channel count or a length it cannot have (Platform/MediaClaims.h).
constexpr AudioFileStatus kAudioFileStatusImplausibleClaims = int32_t(AudioFourCC("clm?"));

constexpr uint32_t kAudioFileTypeAIFF = AudioFourCC("AIFF");
constexpr uint32_t kAudioFileTypeAIFC = AudioFourCC("AIFC");
constexpr uint32_t kAudioFileTypeWAVE = AudioFourCC("WAVE");
