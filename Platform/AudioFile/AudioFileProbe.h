#pragma once
// The header probe that tells sound files of 16-bit little-endian samples apart.
#include <string>

constexpr int kAudioFileProbeNoAnswer = -1;
constexpr int kAudioFileProbeOtherFormat = 0;
constexpr int kAudioFileProbeLittleEndianShort = 10;

// kAudioFileProbeLittleEndianShort for 16-bit little-endian integer samples,
// kAudioFileProbeOtherFormat for any other sound file, kAudioFileProbeNoAnswer when the file
// is missing or not a sound file.
int AudioFileProbeSampleFormat(const std::string& path);
