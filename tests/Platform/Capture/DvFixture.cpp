/*
 * Builds a DV file from generated pictures and two sine waves, passing each frame through the
 * encoder into the file sink.
 */
#include "DvFixture.h"

#include <cmath>

#include "Platform/Capture/QTDVFileSink.h"
#include "Platform/Capture/QTDVStreamEncoder.h"

float DvFixtureSample(int64_t n, int channel, int soundRate)
{
  const double t = double(n) / soundRate;
  return channel == 0 ? float(0.5 * std::sin(2 * M_PI * 440 * t)) : float(0.25 * std::sin(2 * M_PI * 110 * t));
}

bool WriteDvFixture(const std::string& path, int frames, bool pal, int soundRate, std::vector<float>* sound)
{
  QTDVFileSink sink(path);
  if (sink.Open(pal) != kQTNoErr)
    return false;
  QTDVStreamEncoder encoder;
  if (encoder.Open(sink, pal, soundRate) != kQTNoErr)
    return false;
  int64_t n = 0;
  std::vector<float> chunk;
  for (int k = 0; k < frames; ++k) {
    const int64_t count = encoder.SoundFramesForFrame(k);
    // The number of sound frames is asked for each picture, as it need not be constant; the buffer
    // holds two floats for each.
    chunk.resize(size_t(count) * 2);
    // The counter n runs on across pictures, so the sines have no jump at a frame border.
    for (int64_t i = 0; i < count; ++i, ++n) {
      chunk[size_t(i) * 2] = DvFixtureSample(n, 0, soundRate);
      chunk[size_t(i) * 2 + 1] = DvFixtureSample(n, 1, soundRate);
    }
    if (sound)
      sound->insert(sound->end(), chunk.begin(), chunk.end());
    // The casts wrap at 256: for frame 7 the red value 259 becomes 3.
    const QTImage picture(64, 48, QTPixel{uint8_t(k * 37), uint8_t(255 - k * 11), uint8_t(k * 5), 255});
    if (encoder.WriteFrame(picture, chunk.data()) != kQTNoErr)
      return false;
  }
  return encoder.Close() == kQTNoErr && sink.Close() == kQTNoErr;
}
