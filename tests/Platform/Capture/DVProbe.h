#pragma once
// What libavformat finds in a DV file: the facts a device would rely on.

#include <cstdint>
#include <string>

struct DVProbe {
  bool opened = false;
  std::string format;
  std::string videoCodec;
  uint32_t videoTag = 0; // the four-character code the container gives, as stored
  int width = 0;
  int height = 0;
  int rateNum = 0;
  int rateDen = 0;
  std::string soundCodec;
  int soundRate = 0;
  int channels = 0;
  int64_t soundFrames = 0; // the sound's duration in sample frames
  int64_t frames = 0;
  // The colour at the middle of the first picture, as RGB.
  uint8_t r = 0, g = 0, b = 0;
};

DVProbe ProbeDV(const std::string& path);
