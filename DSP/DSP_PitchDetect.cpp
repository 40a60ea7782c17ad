/*
 * Estimates the pitch period of a buffer, in samples, from its autocorrelation. DeterminePeriod
 * either scans the candidate lags or, once tracking, looks around the last period alone; both
 * climb to a peak with SearchAround, and Refine adds the fraction. A period has to be confirmed by
 * a second buffer before tracking starts, so the state carried between calls matters and Rewind is
 * needed before unrelated audio.
 */
#include "DSP/DSP_PitchDetect.h"

#include <algorithm>
#include <cmath>

DSP_PitchDetect::DSP_PitchDetect()
{
  Initialize();
  // Reads the candidate table, so Initialize has to run first.
  fWorkingLength = fWindowLength + fCandidates[114];
  Rewind();
}

void DSP_PitchDetect::Initialize()
{
  const float top = std::log2(3274.4f);
  const float bottom = std::log2(55.0f);
  float v = top;
  int count = 0;
  while (v > bottom && count < kCandidates) {
    // The first lag is 44100 / 3274.4 = 13.47, stored as 13. Steps shrink from 0.2 octave to 0.1
    // one octave lower, which keeps long lags from being spaced too widely.
    fCandidates[count++] = static_cast<int32_t>(44100.0f / std::exp2(v) + 0.5f);
    v -= 1.0f / ((top - v + 1.0f) * 5.0f);
  }
}

void DSP_PitchDetect::Rewind()
{
  fPeriod = 500;
  fPeriodEstimate = 500.0f;
  fConfidence = 0.8f;
  fState = State::Searching;
  fProvisional = 500.0f;
  fConfirmations = 0;
}

double DSP_PitchDetect::Correlation(const float* x, int32_t lag, int32_t step) const
{
  double sum = 0.0;
  // Reads as far as x[fWindowLength − 1 + lag], so the buffer must extend beyond the window by the
  // largest lag.
  for (int32_t i = 0; i < fWindowLength; i += step) {
    sum += static_cast<double>(x[i]) * x[i + lag];
  }
  return sum;
}

bool DSP_PitchDetect::Within5Percent(double value, double reference)
{
  return std::fabs(value - reference) <= 0.05 * std::fabs(reference);
}

// The largest correlation reached from `start` going down (from start − 1) and up (from
// start), each direction stopping at the first lag whose correlation is not positive.
DSP_PitchDetect::Peak DSP_PitchDetect::SearchAround(const float* x, int32_t start) const
{
  Peak best;
  best.lowest = start;
  best.highest = start;
  for (int32_t lag = start - 1; lag >= fMinLag; --lag) {
    const double r = Correlation(x, lag, 4);
    if (r <= 0.0) {
      break;
    }
    best.lowest = lag;
    if (r > best.r) {
      best = {lag, r, lag, best.highest};
    }
  }
  for (int32_t lag = std::max(start, fMinLag); lag <= fWindowLength; ++lag) {
    const double r = Correlation(x, lag, 4);
    best.highest = lag;
    if (r <= 0.0) {
      break;
    }
    if (r > best.r) {
      best.lag = lag;
      best.r = r;
    }
  }
  return best;
}

bool DSP_PitchDetect::Track(const float* x, double energy, Peak& peak)
{
  peak = SearchAround(x, fPeriod);
  // With fPeriod at 500, a peak is accepted between lags 475 and 525. Energy is summed with the
  // same step of 4 as the peak, so the ratio is meaningful.
  if (peak.r <= 0.0 || !Within5Percent(peak.lag, fPeriod) || peak.r < 0.35 * energy) {
    fState = State::Uncertain;
    return false;
  }
  return true;
}

bool DSP_PitchDetect::Search(const float* x, double energy, Peak& peak)
{
  fConfirmations = 0;
  bool seenNegative = false;
  int32_t searchedUpTo = 0;
  // The buffer covers lags up to fWorkingLength − fWindowLength; longer candidates would
  // read past it.
  const int32_t longest = fWorkingLength - fWindowLength;
  for (int32_t candidate : fCandidates) {
    if (candidate <= 0 || candidate > longest) {
      break;
    }
    const double coarse = Correlation(x, candidate, 8);
    // Correlation is high near lag zero whatever the pitch, so candidates are skipped until it has
    // first gone negative.
    if (!seenNegative) {
      seenNegative = coarse < 0.0;
      continue;
    }
    // Candidates within the range already climbed would find the same peak again and inflate
    // fConfirmations.
    if (coarse <= 0.0 || candidate <= searchedUpTo) {
      continue;
    }
    const Peak refined = SearchAround(x, candidate);
    searchedUpTo = refined.highest;
    if (refined.r > peak.r) {
      peak = refined;
    }
    // The final test uses this count. With fConfidence at 0.8, a best peak at lag 200 with 0.6 of
    // the energy is rejected unless a second candidate also passes half.
    if (refined.r > 0.5 * energy) {
      ++fConfirmations;
    }
    // Candidates run from short to long, so stopping here keeps a multiple of the period from
    // replacing it.
    if (refined.r > fConfidence * energy) {
      fState = State::Uncertain;
      break;
    }
  }
  // A peak below the bar that tracking holds a period to is no period either.
  if (peak.r < 0.35 * energy || peak.r <= 0.0) {
    return false;
  }
  // A short period seen only once among the candidates, and not strongly, is more often
  // noise than pitch.
  return !(peak.lag < 300 && fConfirmations < 2 && peak.r <= fConfidence * energy);
}

// The peak from a least-squares parabola through the five correlations around it.
float DSP_PitchDetect::Refine(const float* x, int32_t lag) const
{
  if (lag - 2 < 1 || lag + 2 > fWorkingLength - fWindowLength) {
    return static_cast<float>(lag);
  }
  double y[5];
  for (int k = 0; k < 5; ++k) {
    y[k] = Correlation(x, lag - 2 + k, 4);
  }
  // For a peak half a lag above the centre, y = −6.25, −2.25, −0.25, −0.25, −2.25 gives slope 1,
  // curve −1 and offset 0.5. A curve that is not negative has no maximum, so the whole lag is
  // returned.
  const double slope = (-2.0 * y[0] - y[1] + y[3] + 2.0 * y[4]) / 10.0;
  const double curve = (2.0 * y[0] - y[1] - 2.0 * y[2] - y[3] + 2.0 * y[4]) / 14.0;
  if (curve >= 0.0) {
    return static_cast<float>(lag);
  }
  const double offset = std::clamp(-slope / (2.0 * curve), -1.0, 1.0);
  return static_cast<float>(lag + offset);
}

float DSP_PitchDetect::DeterminePeriod(const float* buffer)
{
  const double energy = Correlation(buffer, 0, 4);
  // Kept because Track and Search may change fState, while the transitions below depend on the
  // state at entry.
  const State before = fState;
  Peak peak;
  const bool found = before == State::Tracking ? Track(buffer, energy, peak) : Search(buffer, energy, peak);

  if (!found) {
    if (before == State::Tracking) {
      fState = State::Uncertain;
      fProvisional = 500.0f;
    } else {
      fState = State::Searching;
    }
    // A negative result means no period was found; fPeriod keeps its last lag.
    fPeriodEstimate = -500.0f;
    return fPeriodEstimate;
  }

  const float period = Refine(buffer, peak.lag);
  const float previous = fPeriodEstimate;
  if (before == State::Searching) {
    fProvisional = period;
    fState = State::Uncertain;
  } else if (before == State::Uncertain) {
    // After a provisional 400, a period of 410 starts tracking, while 450 becomes the new
    // provisional value. The sign check keeps the −500 marker out of the comparison.
    if (Within5Percent(period, fProvisional) || (previous > 0.0f && Within5Percent(period, previous))) {
      fState = State::Tracking;
    } else {
      fProvisional = period;
    }
  }
  fPeriod = peak.lag;
  fPeriodEstimate = period;
  return period;
}
