#pragma once
// Turns pictures and sound into a DV stream (IEC 61834 DIF frames with 16-bit stereo
// sound) and hands each frame to a sink: PAL at 720×576 and 25 frames a second, or NTSC at
// 720×480 and 30000/1001. Raw DV has neither header nor trailer, so an encoder may be
// closed and another opened on the same sink (to change the sound rate) without a seam.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Capture/QTDVSink.h"
#include "Platform/Movie/QTImage.h"

class QTDVStreamEncoder {
public:
  QTDVStreamEncoder();
  ~QTDVStreamEncoder();
  QTDVStreamEncoder(const QTDVStreamEncoder&) = delete;
  QTDVStreamEncoder& operator=(const QTDVStreamEncoder&) = delete;

  // PAL carries sound at 32000, 44100 and 48000 frames a second, NTSC only at 48000.
  static bool CarriesSoundRate(bool pal, int soundRate);
  // Opens the encoder on an open sink.
  QTStatus Open(QTDVSink& sink, bool pal, int soundRate);
  // The number of sound frames that go with video frame `index` (from 0).
  int64_t SoundFramesForFrame(int64_t index) const;
  // One video frame (any size: it is scaled; a null picture is black) and its sound,
  // interleaved stereo float of SoundFramesForFrame(current index) frames.
  QTStatus WriteFrame(const QTImage& picture, const float* sound);
  // Writes what is pending; the sink stays open.
  QTStatus Close();
  bool IsOpen() const { return fState != nullptr; }
  int GetSoundRate() const { return fSoundRate; }

  int64_t GetFramesWritten() const { return fFrameIndex; }

private:
  struct State;
  std::unique_ptr<State> fState;
  QTDVSink* fSink = nullptr;
  bool fPal = true;
  int fSoundRate = 48000;
  int64_t fFrameIndex = 0;
  int64_t fSoundFramesWritten = 0;
};
