#pragma once
// Plays one movie out to an external device through a video output component: opens the
// component under a client name with the selected display mode, begins output with the
// device's sound output, clock and picture, routes the movie there, and ends it again.
//
// Operations that answer a status answer the low 16 bits of the error field as a signed
// 16-bit value.

#include <array>
#include <cstdint>
#include <memory>

#include "Platform/Capture/QTVideoOutput.h"
#include "Source/Vost/CVideoOutputComponent.h"

class QTMovie;
class QTTrack;

namespace vout {

// A sample rate, unsigned 16.16; 0 asks for the highest rate among the movie's sound tracks.
using AudioRate = uint32_t;

inline constexpr int32_t kVideoOutputNoInstanceErr = int32_t(0x80008001u);
inline constexpr int32_t kVideoOutputNoMovieErr = -50;

class CVideoOutput {
public:
  static constexpr int kMaxSoundMedia = 5;

  // `clientName` is length-prefixed: one length byte, then the characters. Afterwards
  // GetError() is 0 when the output can be used, kQTNoVideoOutputErr when there is no
  // video output component.
  CVideoOutput(const uint8_t* clientName, bool firstModeFlag, QTMovie* movie);
  ~CVideoOutput();
  CVideoOutput(const CVideoOutput&) = delete;
  CVideoOutput& operator=(const CVideoOutput&) = delete;

  int16_t Open();
  void Close();
  int16_t Begin(uint8_t soundToDevice, uint8_t clockFromDevice, AudioRate rate, uint8_t switchGWorld);
  void End();
  // Shows a copy of the output in `port`, or, for null, in no port of ours.
  int16_t SetEchoPort(QTGraphicsPort* port);
  int16_t SetSoundDevice(uint8_t useDevice);
  void SetClock(uint8_t useDevice);

  int32_t GetError() const { return fError; }
  bool IsRunning() const { return fRunning; }
  CVideoOutputComponent* GetComponentWrapper() const { return fComponentWrapper.get(); }
  uint16_t GetQuickTimeVersion() const { return fQuickTimeVersion; }
  uint8_t GetSoundMediaCount() const { return fSoundMediaCount; }

  // The movie to play out; the owner sets it before Begin.
  QTMovie* fMovie = nullptr;

private:
  int16_t Status() const { return int16_t(uint16_t(uint32_t(fError) & 0xFFFFu)); }
  QTVideoOutputInstance* Instance() const;
  void RecordSoundMedia(AudioRate& rate);
  bool SetUpSound(AudioRate rate);

  std::array<uint8_t, 256> fClientName = {};
  std::unique_ptr<CVideoOutputComponent> fComponentWrapper;
  QTGraphicsPort* fOutputGWorld = nullptr;
  QTVideoOutputSoundOutput* fSoundOutput = nullptr;
  QTVideoOutputClock* fClock = nullptr;
  std::array<const QTTrack*, kMaxSoundMedia> fSoundMedia = {};
  uint8_t fSoundMediaCount = 0;
  bool fRunning = false;
  bool fEchoSupported = false;
  bool fSoundSupported = false;
  bool fClockAvailable = false;
  uint16_t fQuickTimeVersion = 0;
  int32_t fError = 0;
};

} // namespace vout
