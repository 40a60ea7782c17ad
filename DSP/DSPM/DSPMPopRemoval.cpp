/*
 * Finds short bursts in a delayed signal and rewrites them before they are output. For each
 * sample, Step swaps the oldest history value for the new one, updates the running energy and
 * passes the change in the normalised centre power to Detect. Detect times the event and, once it
 * has ended, sets fRepair, upon which Step calls Repair to overwrite that stretch of fHistory.
 * Both channels share one ring position, which advances once per frame.
 */
#include "DSP/DSPM/DSPMPopRemoval.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kHistoryMask = DSPMPopRemoval::kHistoryLength - 1;
constexpr double kEnergyFloor = 1e-6;

inline int32_t Wrap(int32_t i)
{
  return i & kHistoryMask;
}

} // namespace

DSPMPopRemoval::DSPMPopRemoval(float sampleRate)
  : fSampleRate(sampleRate), fThreshold(std::pow(10.0f, 1.2f) / 2048.0f), fChannels{}, fPredictionWork{}
{
  for (Channel& ch : fChannels) {
    // Starts with the hold-off already served, so that an event can begin at once.
    ch.fQuietAfterDrop = kDropHoldOff;
  }
  Reset();
}

void DSPMPopRemoval::setSensitivity(float s)
{
  // A signal of constant magnitude has a ratio of 1/2048, the threshold at s = 1. At s = 0 it is
  // about 167/2048, and s = 0.46 gives the constructor's 10^1.2/2048.
  setThreshold(std::pow(10.0f, (1.0f - s) * 100.0f * 0.022222223f) / 2048.0f);
}

void DSPMPopRemoval::Reset()
{
  for (Channel& ch : fChannels) {
    std::fill(std::begin(ch.fHistory), std::end(ch.fHistory), 0.0f);
    std::fill(std::begin(ch.fSquares), std::end(ch.fSquares), 0.0f);
    std::fill(std::begin(ch.fSignedSquares), std::end(ch.fSignedSquares), 0.0f);
    ch.fEnergy = 0.0;
  }
}

void DSPMPopRemoval::Process(const float* in, float* out, short nbChannels, long nbFrames)
{
  if ((nbChannels != 1 && nbChannels != 2) || nbFrames <= 0) {
    return;
  }
  const float threshold = getThreshold();
  for (long i = 0; i < nbFrames; ++i) {
    const int32_t position = fPosition;
    fPosition = Wrap(position + 1);
    for (int c = 0; c < nbChannels; ++c) {
      const long at = i * nbChannels + c;
      out[at] = Step(fChannels[c], in[at], position, threshold);
    }
  }
}

float DSPMPopRemoval::Step(Channel& ch, float x, int32_t position, float threshold)
{
  const float y = ch.fHistory[position];
  ch.fHistory[position] = x;

  const float square = x * x;
  // The value subtracted is the one stored 2048 samples ago, so the sum covers exactly the squares
  // in the ring.
  ch.fEnergy += static_cast<double>(square) - ch.fSquares[position];
  ch.fSquares[position] = square;
  // The signed square half the history back: the middle of the window the energy covers.
  const float centre = ch.fSignedSquares[Wrap(position + kHistoryLength / 2)];
  ch.fSignedSquares[position] = x * std::fabs(x);
  if (ch.fEnergy < kEnergyFloor) {
    // Keeps the division below finite in silence and absorbs a sum that rounding has pushed to
    // zero or under.
    ch.fEnergy = kEnergyFloor;
  }

  const float ratio = static_cast<float>(centre / ch.fEnergy);
  const float jump = ratio - ch.fPreviousRatio;
  ch.fPreviousRatio = ratio;
  Detect(ch, std::fabs(jump), threshold);
  if (ch.fRepair != 0) {
    Repair(ch, Wrap(position + 1));
  }
  return y;
}

// fCount runs from the first jump of an event and fSince from the latest, so their difference
// grows only when another jump arrives. An event is judged once fCount passes 32.
void DSPMPopRemoval::Detect(Channel& ch, float jump, float threshold)
{
  if (ch.fQuietAfterDrop < kDropHoldOff) {
    ch.fQuietAfterDrop = jump > threshold ? 0 : ch.fQuietAfterDrop + 1;
    return;
  }
  if (ch.fCount == 0) {
    if (jump > threshold) {
      ch.fCount = 1;
      ch.fSince = 1;
    }
    return;
  }
  if (jump > threshold) {
    ch.fSince = 1;
  }
  const int32_t gap = ch.fCount - ch.fSince;
  if (ch.fCount > 32) {
    if (gap >= 64) {
      ch.fCount = ch.fSince = ch.fRepair = 0;
      ch.fQuietAfterDrop = 0;
      return;
    }
    if (ch.fSince > gap) {
      // Grow the stretch on both sides so the prediction starts and ends on clean samples.
      const int32_t e = std::max(gap, 4);
      ch.fRepair = 1;
      // Moving both counters by e widens the stretch by e at each end. A single jump has gap 0 and
      // e = 4, which gives 8 samples beginning four before the one that jumped; the longest
      // accepted gap, 63, gives 189.
      ch.fSince -= e;
      ch.fCount += e;
    }
  }
  ++ch.fCount;
  ++ch.fSince;
}

void DSPMPopRemoval::Repair(Channel& ch, int32_t position)
{
  // Jumps are measured at the centre of the ring, hence the extra half length. The stretch is thus
  // more than 1024 samples old but has not yet reached the output.
  const int32_t start = Wrap(position - ch.fCount - kHistoryLength / 2);
  const int32_t end = Wrap(position - ch.fSince - kHistoryLength / 2);
  const int32_t length = ch.fCount - ch.fSince;
  ch.fCount = ch.fSince = ch.fRepair = 0;
  // A length of 1 would make span zero, and more than kMaxStretch would overrun the prediction
  // buffers.
  if (length < 2 || length > kMaxStretch) {
    return;
  }
  for (int i = 0; i < kFitLength; ++i) {
    ch.fWork[i] = ch.fHistory[Wrap(start - kFitLength + i)];
  }
  float xms = 0.0f;
  // On failure (silence before the stretch) the coefficients of the last repair stay.
  memcof(ch.fWork, kFitLength, kPoles, &xms, ch.fCoefficients, 0.0f, fPredictionWork);
  predic2(ch.fWork, kFitLength, ch.fCoefficients, kPoles, ch.fForward, static_cast<short>(length), fPredictionWork);
  // The 16 samples from the end of the stretch onwards, newest-in-reverse last, so that
  // backward[j] estimates the sample j + 1 before end.
  for (int i = 0; i < kPoles; ++i) {
    ch.fWork[i] = ch.fHistory[Wrap(end + kPoles - 1 - i)];
  }
  predic(ch.fWork, ch.fCoefficients, kPoles, ch.fBackward, static_cast<short>(length), fPredictionWork);
  const float span = static_cast<float>(length - 1);
  for (int32_t i = 0; i < length; ++i) {
    // With length 8 the forward weight falls from 7/7 to 0 while the backward weight rises from 0
    // to 7/7, so each end follows the prediction that starts next to it.
    const float fwd = ch.fForward[i] * static_cast<float>(length - 1 - i);
    const float bwd = ch.fBackward[length - 1 - i] * static_cast<float>(i);
    ch.fHistory[Wrap(start + i)] = (fwd + bwd) / span;
  }
}
