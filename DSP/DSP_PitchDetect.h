#pragma once

#include <cstdint>

// A period detector on windows of 600 samples at 44.1 kHz, with a logarithmic table of
// candidate periods (13 … 796 samples). It searches the candidates until it finds a
// period, confirms it on the next window, and then tracks it within ±5 %.
class DSP_PitchDetect {
public:
  static constexpr int kCandidates = 116;

  DSP_PitchDetect();
  virtual ~DSP_PitchDetect() = default;

  virtual void Rewind();
  virtual void Initialize();

  // The buffer holds fWorkingLength samples: the window of fWindowLength samples and
  // enough after it for the largest lag. Returns the period in samples (also kept as the
  // current estimate), or −500 when no period was found.
  float DeterminePeriod(const float* buffer);

  enum class State : int32_t { Searching = 0, Tracking = 1, Uncertain = 2 };

  int32_t fCandidates[kCandidates] = {};
  int32_t fWindowLength = 600;
  int32_t fMinLag = 13;
  int32_t fWorkingLength = 0;

  int32_t fPeriod = 500;
  float fPeriodEstimate = 500.0f;
  float fConfidence = 0.8f;
  State fState = State::Searching;
  float fProvisional = 500.0f;
  int32_t fConfirmations = 0;

private:
  struct Peak {
    int32_t lag = 0;
    double r = 0.0;
    int32_t lowest = 0;
    int32_t highest = 0;
  };

  double Correlation(const float* x, int32_t lag, int32_t step) const;
  Peak SearchAround(const float* x, int32_t start) const;
  bool Track(const float* x, double energy, Peak& peak);
  bool Search(const float* x, double energy, Peak& peak);
  float Refine(const float* x, int32_t lag) const;
  static bool Within5Percent(double value, double reference);
};
