// The numbers of the mixer: the fader and meter scale, dB and linear gain, the attenuation
// of a virtual output, the pan laws into the real outputs, and the meter ballistics.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Source/Vost/_ME/MEMixingInfo.h"
#include "Source/Vost/_ME/MEMixingShared.h"

namespace {

// The points of the fader and meter scale.
constexpr int kScalePoints = 10;
// Entry i belongs with entry i of kScaleLevel, so -24 dB sits at 33.3333. Both tables must stay
// strictly ascending: the lookups take the first point above the input, and Interpolate divides by
// the distance between neighbours.
constexpr float kScaleDB[kScalePoints] = {-192.0f, -96.0f, -48.0f, -24.0f, -12.0f,
                                          -6.0f,   -3.0f,  0.0f,   3.0f,   6.0f};
constexpr float kScaleLevel[kScalePoints] = {0.0f,     11.1111f, 22.2222f, 33.3333f, 44.4444f,
                                             55.5555f, 66.6666f, 77.7777f, 88.8888f, 100.0f};
// The inverse reads the top segment up to 100.1, so that level 100 is a little under +6 dB.
constexpr float kTopLevelOfInverse = 100.1f;

// x0 and x1 must differ. For -9 dB between -12 and -6 the result lies halfway between 44.4444 and
// 55.5555, about 50.
float Interpolate(float x, float x0, float x1, float y0, float y1) {
  return y0 + (x - x0) * ((y1 - y0) / (x1 - x0));
}

// A coefficient that moves linearly from `from` to `to` over a buffer, by addition.
// The faders move by (to - from) x (1 / frames), the pan coefficients by (to - from) / frames.
struct Ramp {
  Ramp(float from, float to, float step) : value(from), inc((to - from) * step) {}
  static Ramp Over(float from, float to, unsigned long frames) {
    Ramp ramp(from, to, 0.0f);
    // Replaces the zero step with a direct division, which can round differently from multiplying
    // by 1 / frames. The caller must exclude zero frames.
    ramp.inc = (to - from) / static_cast<float>(frames);
    return ramp;
  }
  // Returns the value before stepping, so a ramp from 0 to 1 over 4 frames yields 0, 0.25, 0.5 and
  // 0.75. The target itself is the first value of the next buffer.
  float Next() {
    const float now = value;
    value += inc;
    return now;
  }
  float value;
  float inc;
};

}  // namespace

// ---- scale and gains ----

float MEMixingInfo::dBToVULevel(float dB) {
  // This also takes in minus infinity, which linearGainTodB returns for a gain of 0.
  if (dB < kScaleDB[0])
    return 0.0f;
  // Finds the first point above dB. For 0 dB that is 3 dB, and interpolating from the segment's
  // lower end gives 77.7777. The top segment is handled apart so that exactly +6 dB is included.
  for (int i = 1; i < kScalePoints - 1; ++i) {
    if (dB < kScaleDB[i])
      return Interpolate(dB, kScaleDB[i - 1], kScaleDB[i], kScaleLevel[i - 1], kScaleLevel[i]);
  }
  if (dB <= kScaleDB[kScalePoints - 1]) {
    return Interpolate(dB, kScaleDB[kScalePoints - 2], kScaleDB[kScalePoints - 1],
                       kScaleLevel[kScalePoints - 2], kScaleLevel[kScalePoints - 1]);
  }
  return kScaleLevel[kScalePoints - 1];
}

float MEMixingInfo::VULevelTodB(float level) {
  for (int i = 1; i < kScalePoints - 1; ++i) {
    if (level < kScaleLevel[i])
      return Interpolate(level, kScaleLevel[i - 1], kScaleLevel[i], kScaleDB[i - 1], kScaleDB[i]);
  }
  // Level 100 gives 3 + 3 x 11.1112 / 11.2112, about 5.97 dB. From 100.1 upward the result is +6
  // dB.
  if (level < kTopLevelOfInverse) {
    return Interpolate(level, kScaleLevel[kScalePoints - 2], kTopLevelOfInverse,
                       kScaleDB[kScalePoints - 2], kScaleDB[kScalePoints - 1]);
  }
  return kScaleDB[kScalePoints - 1];
}

float MEMixingInfo::dBToLinearGain(float dB) {
  // -6 dB gives about 0.501. The bottom of the scale, -192 dB, gives a tiny factor but not zero.
  return static_cast<float>(std::pow(10.0, double(dB) / 20.0));
}

float MEMixingInfo::linearGainTodB(float gain) {
  return 20.0f * static_cast<float>(std::log10(double(gain)));
}

// ---- solo and real-output gains ----

// While any virtual output is soloed, every other one (mono or stereo) is silent.
bool MEMixingInfo::IsVAOSilencedBySolo(bool stereo, long v) const {
  const long mono = MELoad(fSoloedMonoVAO);
  const long ster = MELoad(fSoloedStereoVAO);
  if (mono == -1 && ster == -1)
    return false;
  // A kind without a solo holds -1, which matches no index. With mono 3 soloed and no stereo solo,
  // only mono 3 passes; with one solo of each kind, both are heard.
  return (stereo ? ster : mono) != v;
}

// While a real output is soloed, the others are silent.
void MEMixingInfo::EffectiveRAOGains(long r, float& left, float& right) const {
  const MERAOInfo& rao = fRAOs[r];
  const long soloed = MELoad(fSoloedRAO);
  // Solo does not override mute: a soloed real output that is muted still gets 0.
  const float open = (soloed == -1 || soloed == r) ? MELoad(rao.fMuted) : 0.0f;
  left = MELoad(rao.fLeftGain) * open;
  right = MELoad(rao.fRightGain) * open;
}

// ---- attenuation ----

void MEMixingInfo::AttenuateVAOBuffer(bool stereo, long v, float* buffer, long frames) {
  // Leaves before the division by frames and keeps the ramp state for the next real buffer.
  if (frames <= 0)
    return;
  MEVAOInfo& vao = stereo ? fStereoVAOs[v] : fMonoVAOs[v];
  const float open = IsVAOSilencedBySolo(stereo, v) ? 0.0f : MELoad(vao.fMuted);
  const float step = 1.0f / static_cast<float>(frames);
  // Fader, mute and solo are folded into one target, so a change in any of them is ramped. Muting
  // at gain 1 over 4 frames multiplies by 1, 0.75, 0.5 and 0.25, and the next buffer starts at 0.
  const float leftTarget = MELoad(vao.fLeftOrMonoGain) * open;
  Ramp left(MELoad(vao.fOldLeftOrMonoGain), leftTarget, step);
  if (!stereo) {
    for (long k = 0; k < frames; ++k)
      buffer[k] *= left.Next();
    // Stores the exact target and not the ramp's running sum, so rounding does not build up from
    // buffer to buffer.
    MEStore(vao.fOldLeftOrMonoGain, leftTarget);
    return;
  }
  const float rightTarget = MELoad(vao.fRightGain) * open;
  Ramp right(MELoad(vao.fOldRightGain), rightTarget, step);
  for (long k = 0; k < frames; ++k) {
    buffer[2 * k] *= left.Next();
    buffer[2 * k + 1] *= right.Next();
  }
  MEStore(vao.fOldLeftOrMonoGain, leftTarget);
  MEStore(vao.fOldRightGain, rightTarget);
}

void MEMixingInfo::AttenuateVAOBuffer_Offline(bool stereo, long v, float* buffer, long frames) const {
  const MEVAOInfo& vao = stereo ? fStereoVAOs[v] : fMonoVAOs[v];
  const float open = IsVAOSilencedBySolo(stereo, v) ? 0.0f : 1.0f;
  const float left = MELoad(vao.fLeftOrMonoGain) * open;
  if (!stereo) {
    for (long k = 0; k < frames; ++k)
      buffer[k] *= left;
    return;
  }
  const float right = MELoad(vao.fRightGain) * open;
  for (long k = 0; k < frames; ++k) {
    buffer[2 * k] *= left;
    buffer[2 * k + 1] *= right;
  }
}

// ---- pan laws ----

MEMixingInfo::PanMatrix MEMixingInfo::StereoPanMatrix(float pan, float gL, float gR) {
  // The pan spans half a circle, and the first letter of each coefficient names the output, the
  // second the input. At the centre the cosine is practically 0 and the sine 1, so both branches
  // give plain left and right and meet there. At -1 the left output gets both inputs at gL and the
  // right output gets nothing; +1 mirrors this.
  const double a = (double(pan) + 1.0) * std::numbers::pi / 2.0;
  const float c = static_cast<float>(std::cos(a));
  const float s = static_cast<float>(std::sin(a));
  if (pan <= 0.0f)
    return {gL, c * gL, 0.0f, s * gR};
  return {s * gL, 0.0f, -c * gR, gR};
}

void MEMixingInfo::MixMapPanMonoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v,
                                                 const float* vaoBuffer, unsigned long frames) {
  const long pairs = GetMaxStereoRAOCount();
  MEVAOInfo& vao = fMonoVAOs[v];
  const long r = GetStereoRAOForMonoVAO(static_cast<long>(v));
  // The routing getter falls back to 0, so the first test holds only when the device has no pairs.
  // Zero frames would divide by zero in Ramp::Over.
  if (r >= pairs || frames == 0)
    return;
  float gL = 0.0f;
  float gR = 0.0f;
  EffectiveRAOGains(r, gL, gR);
  const float pan = MELoad(vao.fPan);
  const float oldPan = MELoad(vao.fOldPan);
  // The pan spans a quarter circle, so the squares of cosine and sine add up to 1 and the power
  // stays even. At the centre each side gets about 0.707; at -1 only the left is fed.
  const double angle = (double(pan) + 1.0) * std::numbers::pi / 4.0;
  const double oldAngle = (double(oldPan) + 1.0) * std::numbers::pi / 4.0;
  // The ramp runs between finished products of pan and output gain, so one ramp covers pan, fader,
  // mute and solo of the real output.
  Ramp left = Ramp::Over(static_cast<float>(std::cos(oldAngle) * MELoad(vao.fOldRAOLeftGain)),
                         static_cast<float>(std::cos(angle) * gL), frames);
  Ramp right = Ramp::Over(static_cast<float>(std::sin(oldAngle) * MELoad(vao.fOldRAORightGain)),
                          static_cast<float>(std::sin(angle) * gR), frames);
  // A frame holds the samples of every pair. With 4 pairs the stride is 8, and pair 2 starts at
  // sample 4. The loop adds to the buffer, so earlier contributions stay.
  const long stride = 2 * pairs;
  float* out = raoBuffer + 2 * r;
  for (unsigned long k = 0; k < frames; ++k, out += stride) {
    const float in = vaoBuffer[k];
    out[0] += left.Next() * in;
    out[1] += right.Next() * in;
  }
  // Gains and pan are stored separately, and the next buffer rebuilds its starting coefficients
  // from them.
  MEStore(vao.fOldRAOLeftGain, gL);
  MEStore(vao.fOldRAORightGain, gR);
  MEStore(vao.fOldPan, pan);
}

void MEMixingInfo::MixMapPanStereoVAOIntoRAOBuffer(float* raoBuffer, unsigned long v,
                                                   const float* vaoBuffer, unsigned long frames) {
  const long pairs = GetMaxStereoRAOCount();
  MEVAOInfo& vao = fStereoVAOs[v];
  const long r = GetStereoRAOForStereoVAO(static_cast<long>(v));
  if (r >= pairs || frames == 0)
    return;
  float gL = 0.0f;
  float gR = 0.0f;
  EffectiveRAOGains(r, gL, gR);
  const float pan = MELoad(vao.fPan);
  const PanMatrix now = StereoPanMatrix(pan, gL, gR);
  const PanMatrix old = StereoPanMatrix(MELoad(vao.fOldPan), MELoad(vao.fOldRAOLeftGain),
                                        MELoad(vao.fOldRAORightGain));
  // The four coefficients are ramped, not the pan itself, so a move across the centre needs no
  // special case although the two ends come from different branches.
  Ramp ll = Ramp::Over(old.ll, now.ll, frames);
  Ramp lr = Ramp::Over(old.lr, now.lr, frames);
  Ramp rl = Ramp::Over(old.rl, now.rl, frames);
  Ramp rr = Ramp::Over(old.rr, now.rr, frames);
  const long stride = 2 * pairs;
  float* out = raoBuffer + 2 * r;
  for (unsigned long k = 0; k < frames; ++k, out += stride) {
    const float inL = vaoBuffer[2 * k];
    const float inR = vaoBuffer[2 * k + 1];
    out[0] += ll.Next() * inL + lr.Next() * inR;
    out[1] += rl.Next() * inL + rr.Next() * inR;
  }
  MEStore(vao.fOldRAOLeftGain, gL);
  MEStore(vao.fOldRAORightGain, gR);
  MEStore(vao.fOldPan, pan);
}

void MEMixingInfo::MixMapPanMonoVAOIntoStereoBuffer_Offline(float* out, unsigned long v,
                                                            const float* in,
                                                            unsigned long frames) const {
  const long r = GetStereoRAOForMonoVAO(static_cast<long>(v));
  const double angle = (double(MELoad(fMonoVAOs[v].fPan)) + 1.0) * std::numbers::pi / 4.0;
  const float left = static_cast<float>(std::cos(angle) * MELoad(fRAOs[r].fLeftGain));
  const float right = static_cast<float>(std::sin(angle) * MELoad(fRAOs[r].fRightGain));
  for (unsigned long k = 0; k < frames; ++k) {
    // The output is a single stereo pair, so frames are two samples apart whichever real output v
    // feeds. That output's faders still count.
    out[2 * k] += left * in[k];
    out[2 * k + 1] += right * in[k];
  }
}

void MEMixingInfo::MixMapPanStereoVAOIntoStereoBuffer_Offline(float* out, unsigned long v,
                                                              const float* in,
                                                              unsigned long frames) const {
  const long r = GetStereoRAOForStereoVAO(static_cast<long>(v));
  const PanMatrix m = StereoPanMatrix(MELoad(fStereoVAOs[v].fPan), MELoad(fRAOs[r].fLeftGain),
                                      MELoad(fRAOs[r].fRightGain));
  for (unsigned long k = 0; k < frames; ++k) {
    const float inL = in[2 * k];
    const float inR = in[2 * k + 1];
    out[2 * k] += m.ll * inL + m.lr * inR;
    out[2 * k + 1] += m.rl * inL + m.rr * inR;
  }
}

// ---- mirrors and meters ----

void MEMixingInfo::ResetVAOMirrorBuffers(long frames) {
  // A request beyond the mirrors is cut to their size, and a negative one clears nothing.
  const size_t n = static_cast<size_t>(std::clamp(frames, 0L, fMirrorFrames));
  const long mono = MELoad(fUsedMonoVAOs);
  const long stereo = MELoad(fUsedStereoVAOs);
  for (long v = 0; v < mono; ++v)
    std::memset(fMonoMirrors[v], 0, n * sizeof(float));
  for (long v = 0; v < stereo; ++v)
    std::memset(fStereoMirrors[v], 0, 2 * n * sizeof(float));
}

void MEMixingInfo::AddBufferToVAOMirrorBuffer(bool stereo, long v, const float* source,
                                              long frameOffset, long frames) {
  if (v < 0 || v >= kMEVAOCount || frameOffset < 0)
    return;
  // Only what fits is added: with 512 mirror frames, offset 500 and 64 frames, 12 are taken. A
  // negative n skips the loop. Samples are summed, so sources sharing an output accumulate until
  // the next reset.
  const long n = std::min(frames, fMirrorFrames - frameOffset);
  const int channels = stereo ? 2 : 1;
  float* into = (stereo ? fStereoMirrors[v] : fMonoMirrors[v]) + channels * frameOffset;
  for (long i = 0; i < n * channels; ++i)
    into[i] += source[i];
}

void MEMixingInfo::Meter(int group, long i, float peakSquared) {
  // The root undoes the square of the peak. Silence gives minus infinity, which can neither light
  // the clip nor raise the meter.
  const float level = 20.0f * static_cast<float>(std::log10(double(std::sqrt(peakSquared))));
  bool clipped = MELoad(fClipped[group][i]);
  int32_t& hold = fClipHoldLeft[group][i];
  // Counts one step per buffer. With a hold of 172 the light goes out at the 172nd buffer after
  // the last clip, because each new clip below restarts the count.
  if (clipped && --hold <= 0)
    clipped = false;
  // Above 0 dB means a sample beyond 1.0 in magnitude; exactly 1.0 does not light it.
  if (level > 0.0f) {
    clipped = true;
    hold = fClipHold;
  }
  MEStore(fClipped[group][i], clipped);
  float meter = MELoad(fLevels[group][i]);
  // The meter falls at a fixed rate but rises at once. With a fall of 0.5, a meter at -10 drops to
  // -10.5, and a level of -6 then lifts it straight to -6.
  if (meter > kMESilentDBFS)
    meter -= fMeterFallPerBuffer;
  if (level > meter)
    meter = level;
  MEStore(fLevels[group][i], meter);
}

namespace {

float PeakSquared(const float* samples, long frames, long stride) {
  float peak = 0.0f;
  // Comparing squares needs no absolute value or root per sample. With stride 2, starting at the
  // first or second sample picks the left or right channel.
  for (long k = 0; k < frames; ++k, samples += stride)
    peak = std::max(peak, samples[0] * samples[0]);
  return peak;
}

}  // namespace

// One pass over the interleaved frames collects the peak of every channel at once.
void MEMixingInfo::AnalyzeRAOBuffer(const float* raoBuffer, long frames) {
  const long channels = 2 * GetMaxStereoRAOCount();
  // Peaks from the last buffer must go, or they would hold the meters up. Only the channels in use
  // are cleared.
  std::fill(fRAOPeaks, fRAOPeaks + channels, 0.0f);
  for (long k = 0; k < frames; ++k, raoBuffer += channels) {
    for (long c = 0; c < channels; ++c)
      fRAOPeaks[c] = std::max(fRAOPeaks[c], raoBuffer[c] * raoBuffer[c]);
  }
  for (long r = 0; r < channels / 2; ++r) {
    Meter(kRAOLeft, r, fRAOPeaks[2 * r]);
    Meter(kRAORight, r, fRAOPeaks[2 * r + 1]);
  }
}

void MEMixingInfo::AnalyzeVAOMirrorBuffers(long frames) {
  // Uses the same limit as ResetVAOMirrorBuffers, so the scan stays within the frames cleared for
  // this buffer. It has to follow the last addition, or later sources would be missing from the
  // meters.
  const long n = std::clamp(frames, 0L, fMirrorFrames);
  const long mono = MELoad(fUsedMonoVAOs);
  const long stereo = MELoad(fUsedStereoVAOs);
  // Silent outputs are metered as well, since each Meter call also lets the level fall and the
  // clip hold run down.
  for (long v = 0; v < mono; ++v)
    Meter(kMonoVAO, v, PeakSquared(fMonoMirrors[v], n, 1));
  for (long v = 0; v < stereo; ++v) {
    Meter(kStereoVAOLeft, v, PeakSquared(fStereoMirrors[v], n, 2));
    Meter(kStereoVAORight, v, PeakSquared(fStereoMirrors[v] + 1, n, 2));
  }
}
