#include "DSP/DSP_rfft.h"

#include <bit>
#include <utility>

// The real transform of length n runs as a complex transform of length M = n/2 on the
// even samples (real parts) and odd samples (imaginary parts). A full bit reversal of the
// n reals puts the real parts, bit-reversed over M, in the lower half and the imaginary
// parts in the upper half, so the complex stages work on two contiguous arrays that the
// compiler can vectorise. The final untangling step then writes the half-complex layout
// in place: each pair of bins (k, M − k) reads and writes the same four slots.

namespace {

void BitReverse(float* a, long n)
{
  long j = 0;
  for (long i = 0; i < n; ++i) {
    if (i < j) {
      std::swap(a[i], a[j]);
    }
    long bit = n >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

void Radix2Pass(float* __restrict re, float* __restrict im, long M)
{
  for (long k = 0; k < M; k += 2) {
    const float ar = re[k], ai = im[k], br = re[k + 1], bi = im[k + 1];
    re[k] = ar + br;
    im[k] = ai + bi;
    re[k + 1] = ar - br;
    im[k + 1] = ai - bi;
  }
}

// Length-4 transforms of bit-reversed input with trivial twiddles.
void Radix4FirstPass(float* __restrict re, float* __restrict im, long M)
{
  for (long k = 0; k < M; k += 4) {
    const float a0r = re[k] + re[k + 1], a0i = im[k] + im[k + 1];
    const float b0r = re[k] - re[k + 1], b0i = im[k] - im[k + 1];
    const float a1r = re[k + 2] + re[k + 3], a1i = im[k + 2] + im[k + 3];
    const float b1r = re[k + 2] - re[k + 3], b1i = im[k + 2] - im[k + 3];
    // b1 · (−i) = (b1i, −b1r).
    const float tr = b1i, ti = -b1r;
    re[k] = a0r + a1r;
    im[k] = a0i + a1i;
    re[k + 2] = a0r - a1r;
    im[k + 2] = a0i - a1i;
    re[k + 1] = b0r + tr;
    im[k + 1] = b0i + ti;
    re[k + 3] = b0r - tr;
    im[k + 3] = b0i - ti;
  }
}

// The inverse of Radix4FirstPass, times 4, leaving bit-reversed output.
void Radix4InverseFirstPass(float* __restrict re, float* __restrict im, long M)
{
  for (long k = 0; k < M; k += 4) {
    const float pr = re[k] + re[k + 2], pi = im[k] + im[k + 2];
    const float rr = re[k] - re[k + 2], ri = im[k] - im[k + 2];
    const float qr = re[k + 1] + re[k + 3], qi = im[k + 1] + im[k + 3];
    const float sr = re[k + 1] - re[k + 3], si = im[k + 1] - im[k + 3];
    re[k] = pr + qr;
    im[k] = pi + qi;
    re[k + 1] = pr - qr;
    im[k + 1] = pi - qi;
    // i·s = (−si, sr).
    re[k + 2] = rr - si;
    im[k + 2] = ri + sr;
    re[k + 3] = rr + si;
    im[k + 3] = ri - sr;
  }
}

// One decimation-in-time radix-4 butterfly group: two radix-2 stages (block L/2, then L)
// fused, so each value is loaded and stored once per two stages.
void ForwardGroup(float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                  float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
                  long Q, long e, const float* __restrict sinT, const float* __restrict cosT)
{
  for (long j = 0; j < Q; ++j) {
    const float c1 = cosT[j * e], s1 = sinT[j * e];
    const float c2 = cosT[2 * j * e], s2 = sinT[2 * j * e];
    // Twiddles are e^(−iθ) = (c, −s): (x + iy)(c − is) = (xc + ys) + i(yc − xs).
    const float t1r = r1[j] * c2 + i1[j] * s2, t1i = i1[j] * c2 - r1[j] * s2;
    const float t3r = r3[j] * c2 + i3[j] * s2, t3i = i3[j] * c2 - r3[j] * s2;
    const float ar = r0[j] + t1r, ai = i0[j] + t1i;
    const float br = r0[j] - t1r, bi = i0[j] - t1i;
    const float cr = r2[j] + t3r, ci = i2[j] + t3i;
    const float dr = r2[j] - t3r, di = i2[j] - t3i;
    const float cwr = cr * c1 + ci * s1, cwi = ci * c1 - cr * s1;
    const float dwr = dr * c1 + di * s1, dwi = di * c1 - dr * s1;
    // D·w is turned by −i: (x + iy)(−i) = y − ix.
    r0[j] = ar + cwr;
    i0[j] = ai + cwi;
    r2[j] = ar - cwr;
    i2[j] = ai - cwi;
    r1[j] = br + dwi;
    i1[j] = bi - dwr;
    r3[j] = br - dwi;
    i3[j] = bi + dwr;
  }
}

// The exact transpose of ForwardGroup with conjugate twiddles: the unscaled inverse.
void InverseGroup(float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                  float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
                  long Q, long e, const float* __restrict sinT, const float* __restrict cosT)
{
  for (long j = 0; j < Q; ++j) {
    const float c1 = cosT[j * e], s1 = sinT[j * e];
    const float c2 = cosT[2 * j * e], s2 = sinT[2 * j * e];
    const float ar = r0[j] + r2[j], ai = i0[j] + i2[j];
    const float xr = r0[j] - r2[j], xi = i0[j] - i2[j];
    const float br = r1[j] + r3[j], bi = i1[j] + i3[j];
    // (q3 − q1)·(−i) = (y − ix) for q3 − q1 = x + iy.
    const float yr = i3[j] - i1[j], yi = r1[j] - r3[j];
    // Conjugate twiddle e^(+iθ) = (c, s): (x + iy)(c + is) = (xc − ys) + i(yc + xs).
    const float cr = xr * c1 - xi * s1, ci = xi * c1 + xr * s1;
    const float dr = yr * c1 - yi * s1, di = yi * c1 + yr * s1;
    r0[j] = ar + br;
    i0[j] = ai + bi;
    const float ur = ar - br, ui = ai - bi;
    r1[j] = ur * c2 - ui * s2;
    i1[j] = ui * c2 + ur * s2;
    r2[j] = cr + dr;
    i2[j] = ci + di;
    const float vr = cr - dr, vi = ci - di;
    r3[j] = vr * c2 - vi * s2;
    i3[j] = vi * c2 + vr * s2;
  }
}

template <typename Group>
void Radix4Stage(float* re, float* im, long M, long L, long n, const float* sinT, const float* cosT, Group group)
{
  const long Q = L / 4;
  const long e = n / L;
  for (long base = 0; base < M; base += L) {
    float* r = re + base;
    float* i = im + base;
    group(r, i, r + Q, i + Q, r + 2 * Q, i + 2 * Q, r + 3 * Q, i + 3 * Q, Q, e, sinT, cosT);
  }
}

// Stage lengths after the first pass: radix-2 when log2(M) is odd, radix-4 otherwise,
// then radix-4 groups of growing length up to M.
long FirstStageLength(long M)
{
  return (std::countr_zero(static_cast<unsigned long>(M)) & 1) ? 2 : 4;
}

void ForwardComplex(float* re, float* im, long M, long n, const float* sinT, const float* cosT)
{
  const long first = FirstStageLength(M);
  if (first == 2) {
    Radix2Pass(re, im, M);
  } else {
    Radix4FirstPass(re, im, M);
  }
  for (long L = first * 4; L <= M; L *= 4) {
    Radix4Stage(re, im, M, L, n, sinT, cosT, ForwardGroup);
  }
}

void InverseComplex(float* re, float* im, long M, long n, const float* sinT, const float* cosT)
{
  const long first = FirstStageLength(M);
  long L = first;
  while (L * 4 <= M) {
    L *= 4;
  }
  for (; L > first; L /= 4) {
    Radix4Stage(re, im, M, L, n, sinT, cosT, InverseGroup);
  }
  if (first == 2) {
    Radix2Pass(re, im, M);
  } else {
    Radix4InverseFirstPass(re, im, M);
  }
}

// Bins k and M − k of the real signal from bins k and M − k of the packed complex one.
void Untangle(float* re, float* im, long M, const float* sinT, const float* cosT)
{
  const float z0r = re[0], z0i = im[0];
  re[0] = z0r + z0i;
  im[0] = z0r - z0i;
  if (M >= 2) {
    im[M / 2] = -im[M / 2];
  }
  for (long k = 1; k < M / 2; ++k) {
    const long m = M - k;
    const float zr1 = re[k], zi1 = im[k], zr2 = re[m], zi2 = im[m];
    const float er = 0.5f * (zr1 + zr2), ei = 0.5f * (zi1 - zi2);
    const float orr = 0.5f * (zi1 + zi2), oi = 0.5f * (zr2 - zr1);
    const float c = cosT[k], s = sinT[k];
    const float tr = orr * c + oi * s, ti = oi * c - orr * s;
    re[k] = er + tr;
    im[m] = ei + ti;
    re[m] = er - tr;
    im[k] = ti - ei;
  }
}

// The inverse of Untangle, times 2 (the factor is folded into the final 1/n).
void Tangle(float* re, float* im, long M, const float* sinT, const float* cosT)
{
  const float x0 = re[0], xm = im[0];
  re[0] = x0 + xm;
  im[0] = x0 - xm;
  if (M >= 2) {
    re[M / 2] = 2.0f * re[M / 2];
    im[M / 2] = -2.0f * im[M / 2];
  }
  for (long k = 1; k < M / 2; ++k) {
    const long m = M - k;
    // X(k) = (re[k], im[m]); X(M − k) = (re[m], im[k]).
    const float xr1 = re[k], xi1 = im[m], xr2 = re[m], xi2 = im[k];
    const float er = xr1 + xr2, ei = xi1 - xi2;
    const float tr = xr1 - xr2, ti = xi1 + xi2;
    const float c = cosT[k], s = sinT[k];
    const float orr = tr * c - ti * s, oi = ti * c + tr * s;
    // Z(k) = E + iO, Z(M − k) = conj(E) + i·conj(O).
    re[k] = er - oi;
    im[k] = ei + orr;
    re[m] = er + oi;
    im[m] = orr - ei;
  }
}

} // namespace

void rfft(float* x, long n, const float* sinTable, const float* cosTable)
{
  if (n < 2 || !std::has_single_bit(static_cast<unsigned long>(n))) {
    return;
  }
  float* a = x + 1;
  if (n == 2) {
    const float a0 = a[0], a1 = a[1];
    a[0] = a0 + a1;
    a[1] = a0 - a1;
    return;
  }
  const long M = n / 2;
  BitReverse(a, n);
  ForwardComplex(a, a + M, M, n, sinTable, cosTable);
  Untangle(a, a + M, M, sinTable, cosTable);
}

void ifft(float* x, long n, const float* sinTable, const float* cosTable)
{
  if (n < 2 || !std::has_single_bit(static_cast<unsigned long>(n))) {
    return;
  }
  float* a = x + 1;
  if (n == 2) {
    const float a0 = a[0], a1 = a[1];
    a[0] = 0.5f * (a0 + a1);
    a[1] = 0.5f * (a0 - a1);
    return;
  }
  const long M = n / 2;
  Tangle(a, a + M, M, sinTable, cosTable);
  InverseComplex(a, a + M, M, n, sinTable, cosTable);
  BitReverse(a, n);
  const float scale = 1.0f / static_cast<float>(n);
  for (long i = 0; i < n; ++i) {
    a[i] *= scale;
  }
}
