#pragma once
// Converts linear PCM between sample formats: 8, 16, 24 and 32-bit integers (signed or
// unsigned, either byte order) and 32 or 64-bit floats (either byte order), and between
// sample rates with a windowed-sinc filter. Channels must be the same on both sides.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/AudioFile/AudioFileTypes.h"

class AudioConverter;

// Hands FillBuffer the next source bytes (whole source frames). *ioBytes comes in as the
// number of source bytes the converter still needs for the output asked of it (a hint: the
// procedure may hand more or less) and goes out as what *data holds. Zero bytes means the
// source has ended.
using AudioConverterInputProc = AudioFileStatus (*)(AudioConverter* converter, uint32_t* ioBytes,
                                                    void** data, void* userData);

class AudioConverter {
 public:
  static constexpr uint32_t kMaxQuality = 127;

  static AudioFileStatus Create(const AudioStreamBasicDescription& source,
                                const AudioStreamBasicDescription& target,
                                std::unique_ptr<AudioConverter>& converter);

  // Converts the whole frames of `input` that fit into `outputBytes`; `outputBytes` receives
  // the number of bytes written. Only for converters whose two rates are equal; it never
  // allocates.
  AudioFileStatus ConvertBuffer(uint32_t inputBytes, const void* input, uint32_t& outputBytes,
                                void* output) const;

  // Fills `output` with up to `ioOutputBytes` of target frames, pulling source frames from
  // `proc` as needed; `ioOutputBytes` receives what was produced, less only once the source
  // has ended and its last frame has been passed.
  AudioFileStatus FillBuffer(AudioConverterInputProc proc, void* userData,
                             uint32_t& ioOutputBytes, void* output);
  // Forgets pulled source frames and the position, for a new source.
  void Reset();
  // 0 to kMaxQuality: the length of the rate-conversion filter.
  AudioFileStatus SetQuality(uint32_t quality);
  uint32_t Quality() const { return fQuality; }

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

  void BuildKernel();
  void BuildPhaseTable();
  double Kernel(double distance) const;
  // The weights of target frame n's taps, source frames center - fHalfWidth + 1 onwards;
  // null when the rates have no phase table.
  const double* PhaseWeights(int64_t n, int64_t& center) const;
  AudioFileStatus PullSource(AudioConverterInputProc proc, void* userData, int64_t wantedFrames);
  AudioFileStatus FillSameRate(AudioConverterInputProc proc, void* userData, uint32_t& ioOutputBytes, void* output);
  bool SourceFrameAt(int64_t frame, uint32_t channel, double& value) const;
  bool ComputeFrame(double* frame);

  AudioStreamBasicDescription fSource;
  AudioStreamBasicDescription fTarget;
  SampleLayout fIn;
  SampleLayout fOut;

  uint32_t fQuality = 64;
  int fHalfWidth = 0;            // kernel half-width in source frames
  double fCutoff = 1.0;          // relative to the source Nyquist frequency
  std::vector<double> fKernel;   // sinc x window over zero-crossing units, finely sampled
  // Where the rates are whole numbers whose ratio reduces to fStepNum / fStepDen with few
  // enough target phases, target frame n lies fStepNum x n / fStepDen source frames in, and
  // fPhases holds the 2 x fHalfWidth tap weights of each of the fStepDen phases.
  int64_t fStepNum = 0;
  int64_t fStepDen = 0;
  std::vector<double> fPhases;
  std::vector<double> fPending;  // decoded source frames, interleaved
  int64_t fPendingBase = 0;      // source frame index of fPending's first frame
  int64_t fSourceFrames = 0;     // source frames pulled so far
  bool fSourceEnded = false;
  int64_t fOutputFrames = 0;     // target frames produced since the last reset
  std::vector<double> fFrame;    // one target frame being computed, sized once
};
