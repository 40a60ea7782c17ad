#include "DSP/DSP_OverSample.h"

#include <algorithm>

namespace {

// Each set sums to 0.5, so the interpolated phase has unit gain at zero frequency.
constexpr float kSetA[14] = {-0.00013985387f, 0.000555347f, -0.0013943673f, 0.0028783034f, -0.0052868137f,
                             0.008969066f,    -0.014370406f, 0.022096088f,   -0.03306321f,  0.04887943f,
                             -0.072898515f,   0.11383604f,   -0.20386428f,   0.6337963f};
constexpr float kSetB[6] = {-0.00079126906f, 0.00534729f, -0.020967228f, 0.06199695f, -0.1647714f, 0.6191668f};

} // namespace

template <typename T>
template <int N>
void DSP_OverSample<T>::Line<N>::Clear()
{
  std::fill(fData, fData + 2 * N, T(0));
  fPointer = 0;
}

template <typename T>
template <int N>
void DSP_OverSample<T>::Line<N>::Unroll(T* out) const
{
  const T* w = Window();
  for (int d = 0; d < N - 1; ++d) {
    out[N - 2 - d] = w[d];
  }
}

template <typename T>
template <int N>
void DSP_OverSample<T>::Line<N>::Reload(const T* end)
{
  fPointer = 0;
  for (int d = 0; d < N; ++d) {
    fData[d] = end[-1 - d];
    fData[d + N] = end[-1 - d];
  }
}

template <typename T>
DSP_OverSample<T>::DSP_OverSample()
{
  for (int k = 0; k < 14; ++k) {
    fA[k] = kSetA[k];
    fAHalf[k] = kSetA[k] * 0.5f;
  }
  for (int k = 0; k < 6; ++k) {
    fB[k] = kSetB[k];
    fBHalf[k] = kSetB[k] * 0.5f;
  }
  fDelay2x.Allocate(27);
  fDelay4x.Allocate(33);
  fDelay4xAux.Allocate(33);
  Rewind();
}

template <typename T>
void DSP_OverSample<T>::Rewind()
{
  fLongUp.Clear();
  fLongDown0.Clear();
  fLongDown1.Clear();
  fShortUp.Clear();
  fShortDown0.Clear();
  fShortDown1.Clear();
  fCarried = T(0);
  fDelay2x.Clear();
  fDelay4x.Clear();
  fDelay4xAux.Clear();
}

// The symmetric pairs are added before the multiplication.
template <typename T>
T DSP_OverSample<T>::LongHalfBand(const T* w) const
{
  return fA[0] * (w[0] + w[27]) + fA[1] * (w[1] + w[26]) + fA[2] * (w[2] + w[25]) + fA[3] * (w[3] + w[24]) +
         fA[4] * (w[4] + w[23]) + fA[5] * (w[5] + w[22]) + fA[6] * (w[6] + w[21]) + fA[7] * (w[7] + w[20]) +
         fA[8] * (w[8] + w[19]) + fA[9] * (w[9] + w[18]) + fA[10] * (w[10] + w[17]) + fA[11] * (w[11] + w[16]) +
         fA[12] * (w[12] + w[15]) + fA[13] * (w[13] + w[14]);
}

template <typename T>
T DSP_OverSample<T>::ShortHalfBand(const T* w) const
{
  return fB[0] * (w[0] + w[11]) + fB[1] * (w[1] + w[10]) + fB[2] * (w[2] + w[9]) + fB[3] * (w[3] + w[8]) +
         fB[4] * (w[4] + w[7]) + fB[5] * (w[5] + w[6]);
}

template <typename T>
void DSP_OverSample<T>::ProcessFrameUS2(T x, T& y0, T& y1)
{
  fLongUp.Write(x);
  const T* w = fLongUp.Window();
  y0 = w[14];
  y1 = LongHalfBand(w);
}

template <typename T>
void DSP_OverSample<T>::ProcessFrameUS4(T x, T& y0, T& y1, T& y2, T& y3)
{
  T even, odd;
  ProcessFrameUS2(x, even, odd);
  y0 = fCarried;
  fShortUp.Write(even);
  y1 = fShortUp.Window()[6];
  y2 = ShortHalfBand(fShortUp.Window());
  fShortUp.Write(odd);
  y3 = fShortUp.Window()[6];
  fCarried = ShortHalfBand(fShortUp.Window());
}

template <typename T>
void DSP_OverSample<T>::ProcessFrameDS2(T x0, T x1, T& y)
{
  fLongDown0.Write(x0);
  fLongDown1.Write(x1);
  const T* w = fLongDown1.Window();
  const T centre = T(0.5) * fLongDown0.Window()[13];
  y = centre + fAHalf[0] * (w[0] + w[27]) + fAHalf[1] * (w[1] + w[26]) + fAHalf[2] * (w[2] + w[25]) +
      fAHalf[3] * (w[3] + w[24]) + fAHalf[4] * (w[4] + w[23]) + fAHalf[5] * (w[5] + w[22]) +
      fAHalf[6] * (w[6] + w[21]) + fAHalf[7] * (w[7] + w[20]) + fAHalf[8] * (w[8] + w[19]) +
      fAHalf[9] * (w[9] + w[18]) + fAHalf[10] * (w[10] + w[17]) + fAHalf[11] * (w[11] + w[16]) +
      fAHalf[12] * (w[12] + w[15]) + fAHalf[13] * (w[13] + w[14]);
}

// In the short stage the symmetric sum runs over the line of the pair's first sample.
template <typename T>
T DSP_OverSample<T>::ShortDecimate(T a, T b)
{
  fShortDown0.Write(a);
  fShortDown1.Write(b);
  const T* w = fShortDown0.Window();
  return fBHalf[0] * (w[0] + w[11]) + fBHalf[1] * (w[1] + w[10]) + fBHalf[2] * (w[2] + w[9]) +
         fBHalf[3] * (w[3] + w[8]) + fBHalf[4] * (w[4] + w[7]) + fBHalf[5] * (w[5] + w[6]) +
         T(0.5) * fShortDown1.Window()[6];
}

template <typename T>
void DSP_OverSample<T>::ProcessFrameDS4(T x0, T x1, T x2, T x3, T& y)
{
  const T u0 = ShortDecimate(x0, x1);
  const T u1 = ShortDecimate(x2, x3);
  ProcessFrameDS2(u0, u1, y);
}

// The block paths keep the single-frame paths' order of operations exactly: each sum starts
// with the same term and adds the others in the same order, one output per lane. The
// kernels below run over whole groups of lanes (the work arrays have room for the excess),
// on pointers that do not overlap, so that the compiler turns each into vector operations.

namespace {

constexpr int kOverSampleLanes = DSP_OverSampleLanes;

// s[i] = [½·before[i] +] c[0]·(h[i + span] + h[i]) + c[1]·(h[i + span − 1] + h[i + 1]) + …
// [+ ½·after[i]], added left to right, for i < n rounded up to whole groups of lanes. Each
// group's sum stays in registers across all the pairs.
template <typename T, int Pairs>
void PairSums(T* __restrict s, const T* __restrict h, const T* __restrict c, int span, int n,
              const T* __restrict before, const T* __restrict after)
{
  for (int g = 0; g < n; g += kOverSampleLanes) {
    const T* w = h + g;
    T acc[kOverSampleLanes];
    int k = 0;
    if (before != nullptr) {
      for (int l = 0; l < kOverSampleLanes; ++l) {
        acc[l] = T(0.5) * before[g + l];
      }
    } else {
      for (int l = 0; l < kOverSampleLanes; ++l) {
        acc[l] = c[0] * (w[l + span] + w[l]);
      }
      k = 1;
    }
    for (; k < Pairs; ++k) {
      const T ck = c[k];
      for (int l = 0; l < kOverSampleLanes; ++l) {
        acc[l] = acc[l] + ck * (w[l + span - k] + w[l + k]);
      }
    }
    if (after != nullptr) {
      for (int l = 0; l < kOverSampleLanes; ++l) {
        acc[l] = acc[l] + T(0.5) * after[g + l];
      }
    }
    for (int l = 0; l < kOverSampleLanes; ++l) {
      s[g + l] = acc[l];
    }
  }
}

} // namespace

// Output i of the long stage: the sum over the pairs (w[k], w[27 − k]) with w[d] the sample
// d before the newest, which is h[27 + i] in the unrolled history h.
template <typename T>
void DSP_OverSample<T>::RunUS2(const T* x, T* y, int n)
{
  T* h = fHistory0;
  fLongUp.Unroll(h);
  std::copy(x, x + n, h + kLongTaps - 1);
  T* s = fSums;
  PairSums<T, 14>(s, h, fA, 27, n, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    y[2 * i] = h[13 + i];
    y[2 * i + 1] = s[i];
  }
  fLongUp.Reload(h + kLongTaps - 1 + n);
}

// The short 2× stage over m samples of the doubled rate: each sample u gives the one written
// six samples before it and, one output later, the interpolated one after it.
template <typename T>
void DSP_OverSample<T>::RunShortUp(const T* u, T* y, int m)
{
  T* h = fHistory1;
  fShortUp.Unroll(h);
  std::copy(u, u + m, h + kShortTaps - 1);
  T* s = fSums;
  PairSums<T, 6>(s, h, fB, 11, m, nullptr, nullptr);
  for (int i = 0; i < m; ++i) {
    y[2 * i] = i == 0 ? fCarried : s[i - 1];
    y[2 * i + 1] = h[5 + i];
  }
  fCarried = s[m - 1];
  fShortUp.Reload(h + kShortTaps - 1 + m);
}

template <typename T>
void DSP_OverSample<T>::RunDS2(const T* x, T* y, int n)
{
  T* h0 = fHistory0;
  T* h1 = fHistory1;
  fLongDown0.Unroll(h0);
  fLongDown1.Unroll(h1);
  for (int i = 0; i < n; ++i) {
    h0[27 + i] = x[2 * i];
    h1[27 + i] = x[2 * i + 1];
  }
  T* s = fSums;
  PairSums<T, 14>(s, h1, fAHalf, 27, n, h0 + 14, nullptr);
  std::copy(s, s + n, y);
  fLongDown0.Reload(h0 + 27 + n);
  fLongDown1.Reload(h1 + 27 + n);
}

// The short decimating stage over m pairs (a, b) of the quadrupled rate, giving m samples
// of the doubled rate.
template <typename T>
void DSP_OverSample<T>::RunShortDown(const T* x, T* y, int m)
{
  T* h0 = fHistory0;
  T* h1 = fHistory1;
  fShortDown0.Unroll(h0);
  fShortDown1.Unroll(h1);
  for (int i = 0; i < m; ++i) {
    h0[11 + i] = x[2 * i];
    h1[11 + i] = x[2 * i + 1];
  }
  T* s = fSums;
  PairSums<T, 6>(s, h0, fBHalf, 11, m, nullptr, h1 + 5);
  std::copy(s, s + m, y);
  fShortDown0.Reload(h0 + 11 + m);
  fShortDown1.Reload(h1 + 11 + m);
}

template <typename T>
void DSP_OverSample<T>::ProcessBlockUS2(const T* x, T* y, int n)
{
  for (int done = 0; done < n; done += kRun) {
    const int run = std::min(kRun, n - done);
    RunUS2(x + done, y + 2 * done, run);
  }
}

template <typename T>
void DSP_OverSample<T>::ProcessBlockUS4(const T* x, T* y, int n)
{
  for (int done = 0; done < n; done += kRun) {
    const int run = std::min(kRun, n - done);
    RunUS2(x + done, fStage, run);
    RunShortUp(fStage, y + 4 * done, 2 * run);
  }
}

template <typename T>
void DSP_OverSample<T>::ProcessBlockDS2(const T* x, T* y, int n)
{
  for (int done = 0; done < n; done += kRun) {
    const int run = std::min(kRun, n - done);
    RunDS2(x + 2 * done, y + done, run);
  }
}

template <typename T>
void DSP_OverSample<T>::ProcessBlockDS4(const T* x, T* y, int n)
{
  for (int done = 0; done < n; done += kRun) {
    const int run = std::min(kRun, n - done);
    RunShortDown(x + 4 * done, fStage, 2 * run);
    RunDS2(fStage, y + done, run);
  }
}

template class DSP_OverSample<float>;
template class DSP_OverSample<double>;
