#include "Platform/AudioFile/AudioFileProbe.h"

#include <sndfile.h>

int AudioFileProbeSampleFormat(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return kAudioFileProbeNoAnswer;
  const bool isShort = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  // The raw bytes need swapping on this host exactly when they are not in its byte order.
  const bool swapped = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
  const bool hostIsLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  const bool little = hostIsLittle != swapped;
  sf_close(file);
  return isShort && little ? kAudioFileProbeLittleEndianShort : kAudioFileProbeOtherFormat;
}
