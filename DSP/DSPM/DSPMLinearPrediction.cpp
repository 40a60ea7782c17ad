#include "DSP/DSPM/DSPMLinearPrediction.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Made on a thread's first call: a work area of 40 KB held in every thread's own storage
// would be cleared for each thread the process starts, whether it predicts or not.
DSPMPredictionWork& ThreadWork()
{
  thread_local std::unique_ptr<DSPMPredictionWork> work;
  if (!work) {
    work = std::make_unique<DSPMPredictionWork>();
  }
  return *work;
}

// Runs the all-pole recursion: reg holds the m most recent values, reg[0] the newest.
void Extrapolate(float* reg, const float* d, int m, float* future, int nfut)
{
  for (int t = 0; t < nfut; ++t) {
    float next = 0.0f;
    for (int j = 0; j < m; ++j) {
      next += d[j] * reg[j];
    }
    for (int j = m - 1; j > 0; --j) {
      reg[j] = reg[j - 1];
    }
    reg[0] = next;
    future[t] = next;
  }
}

bool Usable(int n, int m)
{
  return n >= 2 && n <= DSPMPredictionWork::kMaxLength && m >= 1 && m < n;
}

} // namespace

long memcof(const float* data, short n, short m, float* xms, float* d, float tolerance, DSPMPredictionWork& work)
{
  if (!Usable(n, m)) {
    return -1;
  }
  double energy = 0.0;
  for (int i = 0; i < n; ++i) {
    energy += static_cast<double>(data[i]) * data[i];
  }
  if (energy == 0.0) {
    return -1;
  }
  // Stage 0: both prediction errors are the signal itself. fForward[i] pairs x[i + 1] with
  // fBackward[i] = x[i], the sample one step earlier.
  const int pairs = n - 1;
  for (int i = 0; i < pairs; ++i) {
    work.fForward[i] = data[i + 1];
    work.fBackward[i] = data[i];
  }
  float meanSquare = static_cast<float>(energy / n);
  float* a = work.fPrevious;
  for (int k = 0; k < m; ++k) {
    const int count = pairs - k;
    double cross = 0.0;
    double power = 0.0;
    for (int i = 0; i < count; ++i) {
      cross += static_cast<double>(work.fForward[i]) * work.fBackward[i];
      power += static_cast<double>(work.fForward[i]) * work.fForward[i] +
               static_cast<double>(work.fBackward[i]) * work.fBackward[i];
    }
    if (power == 0.0) {
      return -1;
    }
    // The reflection coefficient that minimises the sum of both error powers.
    const float reflection = static_cast<float>(2.0 * cross / power);
    // Levinson step: the new model is the old one corrected by its time reverse.
    for (int j = 0; j < k; ++j) {
      d[j] = a[j] - reflection * a[k - 1 - j];
    }
    d[k] = reflection;
    const float previousMeanSquare = meanSquare;
    meanSquare *= 1.0f - reflection * reflection;
    *xms = meanSquare;
    const float mean = 0.5f * (previousMeanSquare + meanSquare);
    if (mean != 0.0f && std::fabs((previousMeanSquare - meanSquare) / mean) < tolerance) {
      return k + 1;
    }
    if (k + 1 == m) {
      return m;
    }
    std::copy(d, d + k + 1, a);
    // Errors of the next order, realigned so that fForward[i] again pairs with the
    // backward error one step earlier.
    for (int i = 0; i < count - 1; ++i) {
      const float f = work.fForward[i + 1] - reflection * work.fBackward[i + 1];
      const float b = work.fBackward[i] - reflection * work.fForward[i];
      work.fForward[i] = f;
      work.fBackward[i] = b;
    }
  }
  return m;
}

long memcof(const float* data, short n, short m, float* xms, float* d, float tolerance)
{
  return memcof(data, n, m, xms, d, tolerance, ThreadWork());
}

void predic2(const float* data, short n, const float* d, short m, float* future, short nfut,
             DSPMPredictionWork& work)
{
  if (m < 1 || m > n || m > DSPMPredictionWork::kMaxLength || nfut <= 0) {
    return;
  }
  for (int j = 0; j < m; ++j) {
    work.fRegister[j] = data[n - 1 - j];
  }
  Extrapolate(work.fRegister, d, m, future, nfut);
}

void predic2(const float* data, short n, const float* d, short m, float* future, short nfut)
{
  predic2(data, n, d, m, future, nfut, ThreadWork());
}

void predic(const float* data, const float* d, short m, float* future, short nfut, DSPMPredictionWork& work)
{
  if (m < 1 || m > DSPMPredictionWork::kMaxLength || nfut <= 0) {
    return;
  }
  for (int j = 0; j < m; ++j) {
    work.fRegister[j] = data[m - 1 - j];
  }
  Extrapolate(work.fRegister, d, m, future, nfut);
}

void predic(const float* data, const float* d, short m, float* future, short nfut)
{
  predic(data, d, m, future, nfut, ThreadWork());
}

float evlmem(float fdt, const float* d, short m, float xms)
{
  // The powers of e^(iθ) by repeated rotation.
  const double theta = 2.0 * std::numbers::pi * fdt;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  double zr = 1.0, zi = 0.0;
  double sumR = 1.0, sumI = 0.0;
  for (int k = 0; k < m; ++k) {
    const double nr = zr * c - zi * s;
    zi = zr * s + zi * c;
    zr = nr;
    sumR -= d[k] * zr;
    sumI -= d[k] * zi;
  }
  return static_cast<float>(xms / (sumR * sumR + sumI * sumI));
}

void residue(const float* data, float* residual, short n, short m, DSPMPredictionWork& work)
{
  float xms = 0.0f;
  const long order = memcof(data, n, m, &xms, work.fCoefficients, 1e-6f, work);
  if (order <= 0) {
    return;
  }
  work.fMeanSquare = xms;
  work.fOrder = static_cast<int32_t>(order);
  const int k = static_cast<int>(order);
  for (int j = k; j < n; ++j) {
    float next = 0.0f;
    predic(data + j - k, work.fCoefficients, static_cast<short>(k), &next, 1, work);
    residual[j] = data[j] - next;
  }
  for (int i = 0; i < k; ++i) {
    residual[i] = residual[n - 1 - i];
  }
}

void residue(const float* data, float* residual, short n, short m)
{
  residue(data, residual, n, m, ThreadWork());
}

void residue2(const float*, float* spectrum, short n, short m, DSPMPredictionWork& work)
{
  const int half = n / 2;
  const short order = static_cast<short>(std::min<int>(m, work.fOrder));
  for (int i = 0; i < half; ++i) {
    spectrum[i] = evlmem(static_cast<float>(i) * 0.5f / static_cast<float>(half), work.fCoefficients, order,
                         work.fMeanSquare);
  }
}

void residue2(const float* ignored, float* spectrum, short n, short m)
{
  residue2(ignored, spectrum, n, m, ThreadWork());
}
