// Readers and writers for offline processing tests and benchmarks: frames in memory, frames
// made up on the fly, a writer that only sums what it gets, and the chunk-file side of a
// document in a temporary folder.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OfflineProcessing/OfflineAudioReader.h"
#include "OfflineProcessing/OfflineAudioScratch.h"
#include "OfflineProcessing/OfflineAudioWriter.h"
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

struct OfflineTestCall {
  VostTime start;
  VostTime n;
  friend bool operator==(const OfflineTestCall&, const OfflineTestCall&) = default;
};

// Interleaved frames in memory; records every read, and can fail its Nth read (from 1).
class OfflineMemoryReader : public OfflineAudioReader {
 public:
  OfflineMemoryReader(std::vector<float> samples, long channels)
      : fSamples(std::move(samples)), fChannels(channels) {}

  VostErr ReadFrames(float* dst, VostTime start, VostTime n) const override {
    reads.push_back({start, n});
    if (!IsInside(start, n) || int(reads.size()) == failAtRead) return VostErr{kVostErrErrorReadingInFile, 0};
    std::copy_n(fSamples.data() + start * fChannels, n * fChannels, dst);
    return VostErr{};
  }
  VostTime GetDuration() const override { return VostTime(fSamples.size()) / fChannels; }
  long GetNbChannels() const override { return fChannels; }

  mutable std::vector<OfflineTestCall> reads;
  int failAtRead = 0;

 private:
  std::vector<float> fSamples;
  long fChannels;
};

// Frames computed by a function of (frame, channel), for ranges too long to keep.
class OfflineGeneratedReader : public OfflineAudioReader {
 public:
  using Generator = std::function<float(VostTime frame, long channel)>;
  OfflineGeneratedReader(VostTime frames, long channels, Generator generator)
      : fFrames(frames), fChannels(channels), fGenerator(std::move(generator)) {}

  VostErr ReadFrames(float* dst, VostTime start, VostTime n) const override {
    if (!IsInside(start, n)) return VostErr{kVostErrErrorReadingInFile, 0};
    for (VostTime f = 0; f < n; ++f) {
      for (long c = 0; c < fChannels; ++c) dst[f * fChannels + c] = fGenerator(start + f, c);
    }
    return VostErr{};
  }
  VostTime GetDuration() const override { return fFrames; }
  long GetNbChannels() const override { return fChannels; }

 private:
  VostTime fFrames;
  long fChannels;
  Generator fGenerator;
};

// One period of mono samples repeated for as long as asked, for ranges too long to keep.
class OfflinePeriodicReader : public OfflineAudioReader {
 public:
  OfflinePeriodicReader(VostTime frames, std::vector<float> period) : fFrames(frames), fPeriod(std::move(period)) {}

  VostErr ReadFrames(float* dst, VostTime start, VostTime n) const override {
    if (!IsInside(start, n)) return VostErr{kVostErrErrorReadingInFile, 0};
    const VostTime length = VostTime(fPeriod.size());
    VostTime phase = start % length;
    for (VostTime f = 0; f < n; ++f) {
      dst[f] = fPeriod[size_t(phase)];
      if (++phase == length) phase = 0;
    }
    return VostErr{};
  }
  VostTime GetDuration() const override { return fFrames; }
  long GetNbChannels() const override { return 1; }

 private:
  VostTime fFrames;
  std::vector<float> fPeriod;
};

// Keeps what is written (gaps read as zeros), records every write, can fail its Nth write
// (from 1) and can run a hook after each successful write.
class OfflineMemoryWriter : public OfflineAudioWriter {
 public:
  explicit OfflineMemoryWriter(long channels) : fChannels(channels) {}

  long GetNbChannels() const override { return fChannels; }
  VostErr WriteFrames(const float* src, VostTime start, VostTime n) override {
    writes.push_back({start, n});
    if (start < 0 || n < 0 || int(writes.size()) == failAtWrite) return VostErr{kVostErrErrorWritingInFile, 0};
    if (size_t((start + n) * fChannels) > samples.size()) samples.resize(size_t((start + n) * fChannels), 0.0f);
    std::copy_n(src, n * fChannels, samples.begin() + start * fChannels);
    if (afterWrite) afterWrite(int(writes.size()));
    return VostErr{};
  }
  VostErr CloseAudioFile() override {
    ++closes;
    return VostErr{};
  }
  void DiscardOutput() override {
    ++discards;
    samples.clear();
  }

  VostTime Frames() const { return VostTime(samples.size()) / fChannels; }
  float At(VostTime frame, long channel = 0) const { return samples[size_t(frame * fChannels + channel)]; }

  std::vector<float> samples;
  std::vector<OfflineTestCall> writes;
  int failAtWrite = 0;
  std::function<void(int)> afterWrite;
  int closes = 0;
  int discards = 0;

 private:
  long fChannels;
};

// Keeps nothing: sums every written sample per channel and counts the frames.
class OfflineSummingWriter : public OfflineAudioWriter {
 public:
  explicit OfflineSummingWriter(long channels, std::string scratchFolder = {})
      : sums(size_t(channels), 0.0), fChannels(channels), fScratchFolder(std::move(scratchFolder)) {}

  long GetNbChannels() const override { return fChannels; }
  VostErr WriteFrames(const float* src, VostTime, VostTime n) override {
    for (VostTime f = 0; f < n; ++f) {
      for (long c = 0; c < fChannels; ++c) sums[size_t(c)] += src[f * fChannels + c];
    }
    frames += n;
    return VostErr{};
  }
  VostErr CloseAudioFile() override { return VostErr{}; }
  void DiscardOutput() override {}

  std::vector<double> sums;
  VostTime frames = 0;

 protected:
  std::filesystem::path GetScratchFolder() const override {
    return fScratchFolder.empty() ? OfflineAudioWriter::GetScratchFolder() : std::filesystem::path(fScratchFolder);
  }

 private:
  long fChannels;
  std::string fScratchFolder;
};


// A reader of a whole internal audio file.
class OfflineMTGAFileReader : public OfflineAudioReader {
 public:
  explicit OfflineMTGAFileReader(const std::string& path) { openErr = fFile.OpenReadMTGA(path.c_str()); }

  VostErr ReadFrames(float* dst, VostTime start, VostTime n) const override {
    if (!IsInside(start, n)) return VostErr{kVostErrErrorReadingInFile, 0};
    return fFile.ReadFloat32ContentToFlatBuffer(dst, start, n);
  }
  VostTime GetDuration() const override { return fFile.GetNbFrames(); }
  long GetNbChannels() const override { return long(fFile.GetNbChannels()); }

  VostErr openErr;

 private:
  mutable MEMTGAAudioFile fFile;
};

// n frames of K channels whose samples count up: frame f channel c holds f * K + c + 1.
inline std::vector<float> OfflineCountingSamples(VostTime frames, long channels) {
  std::vector<float> samples(size_t(frames * channels));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i + 1);
  return samples;
}

#include "OfflineProcessing/OfflineAudioProcessorParams.h"

// A reader and a writer over `samples`, adopted by the parameters (which own them).
struct OfflineTestPair {
  OfflineMemoryReader* reader;
  OfflineMemoryWriter* writer;
};

inline OfflineTestPair OfflineAdoptMemoryPair(OfflineAudioProcessorParams& params, std::vector<float> samples,
                                              long channels) {
  auto* reader = new OfflineMemoryReader(std::move(samples), channels);
  auto* writer = new OfflineMemoryWriter(channels);
  params.AdoptReader(reader);
  params.AdoptWriter(writer);
  return {reader, writer};
}

// Parameters of type P that remember every progress value they were given.
template <class P>
class OfflineProgressRecorder : public P {
 public:
  void SetProgress(float p) override {
    P::SetProgress(p);
    values.push_back(this->GetProgress());
  }
  std::vector<float> values;
};

#include <cmath>
#include <numbers>
#include "support/TestChunkDocument.h"

// frames of K channels of a sine of `hz` at `rate`, amplitude `amplitude`, every channel alike.
inline std::vector<float> OfflineSine(VostTime frames, long channels, double hz, double rate, double amplitude = 0.5) {
  std::vector<float> samples(size_t(frames * channels));
  for (VostTime f = 0; f < frames; ++f) {
    const float x = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(f) / rate));
    for (long c = 0; c < channels; ++c) samples[size_t(f * channels + c)] = x;
  }
  return samples;
}

// The frequency in [low, high] (searched in steps of `step` Hz) at which channel 0 of
// frames first .. first + n - 1 has the most power.
inline double OfflinePeakFrequency(const std::vector<float>& samples, long channels, VostTime first, VostTime n,
                                   double rate, double low, double high, double step) {
  std::vector<double> windowed(static_cast<size_t>(n));
  for (VostTime f = 0; f < n; ++f) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(f) / double(n));
    windowed[size_t(f)] = window * samples[size_t((first + f) * channels)];
  }
  double best = low, bestPower = -1.0;
  for (double hz = low; hz <= high; hz += step) {
    // Goertzel: the power of one frequency without a sine per sample.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double x : windowed) {
      const double s0 = x + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = hz;
    }
  }
  return best;
}
