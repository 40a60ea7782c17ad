#pragma once
// Converts buffers of linear PCM between sample formats: 8, 16, 24 and 32-bit integers
// (signed or unsigned, either byte order) and 32 or 64-bit floats (either byte order).
// Channels and sample rate must be the same on both sides. Converting never allocates.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/AudioFile/AudioFileTypes.h"

class AudioConverter {
 public:
  static AudioFileStatus Create(const AudioStreamBasicDescription& source,
                                const AudioStreamBasicDescription& target,
                                std::unique_ptr<AudioConverter>& converter);

  // Converts the whole frames of `input` that fit into `outputBytes`; `outputBytes` receives
  // the number of bytes written.
  AudioFileStatus ConvertBuffer(uint32_t inputBytes, const void* input, uint32_t& outputBytes,
                                void* output) const;

  const AudioStreamBasicDescription& Source() const { return fSource; }
  const AudioStreamBasicDescription& Target() const { return fTarget; }

  struct SampleLayout {
    uint32_t bytes = 0;
    bool isFloat = false;
    bool isSigned = true;
    bool bigEndian = false;
  };

 private:
  AudioConverter(const AudioStreamBasicDescription& source,
                 const AudioStreamBasicDescription& target, SampleLayout in, SampleLayout out);

  AudioStreamBasicDescription fSource;
  AudioStreamBasicDescription fTarget;
  SampleLayout fIn;
  SampleLayout fOut;
};
