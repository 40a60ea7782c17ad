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

template class DSP_OverSample<float>;
template class DSP_OverSample<double>;
