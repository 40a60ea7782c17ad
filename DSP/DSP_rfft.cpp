#include "DSP/DSP_rfft.h"

#include <bit>
#include <cstring>
#include <utility>

// The real transform of length n runs as a complex transform of length M = n/2 on the
// even samples (real parts) and odd samples (imaginary parts). A full bit reversal of the
// n reals puts the real parts, bit-reversed over M, in the lower half and the imaginary
// parts in the upper half, so the complex stages work on two contiguous arrays that the
// compiler can vectorise. The final untangling step then writes the half-complex layout
// in place: each pair of bins (k, M − k) reads and writes the same four slots.

namespace {

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));

template <typename T>
inline void Load(T& v, const float* p)
{
  std::memcpy(&v, p, sizeof(T));
}

template <typename T>
inline void Store(float* p, const T& v)
{
  std::memcpy(p, &v, sizeof(T));
}

inline V4 Reversed(const float* p)
{
  V4 v;
  Load(v, p);
  return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

inline void StoreReversed(float* p, const V4& v)
{
  Store(p, V4(__builtin_shufflevector(v, v, 3, 2, 1, 0)));
}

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
// Each pair reads and writes the same four slots, so source and destination may be one.
void Untangle(const float* zr, const float* zi, float* re, float* im, long M, const float* sinT, const float* cosT)
{
  const float z0r = zr[0], z0i = zi[0];
  re[0] = z0r + z0i;
  im[0] = z0r - z0i;
  if (M >= 2) {
    re[M / 2] = zr[M / 2];
    im[M / 2] = -zi[M / 2];
  }
  long k = 1;
  for (; k + 3 < M / 2; k += 4) {
    const long m = M - k - 3;
    V4 zr1, zi1, c, s;
    Load(zr1, zr + k);
    Load(zi1, zi + k);
    const V4 zr2 = Reversed(zr + m), zi2 = Reversed(zi + m);
    Load(c, cosT + k);
    Load(s, sinT + k);
    const V4 er = 0.5f * (zr1 + zr2), ei = 0.5f * (zi1 - zi2);
    const V4 orr = 0.5f * (zi1 + zi2), oi = 0.5f * (zr2 - zr1);
    const V4 tr = orr * c + oi * s, ti = oi * c - orr * s;
    Store(re + k, V4(er + tr));
    StoreReversed(im + m, V4(ei + ti));
    StoreReversed(re + m, V4(er - tr));
    Store(im + k, V4(ti - ei));
  }
  for (; k < M / 2; ++k) {
    const long m = M - k;
    const float zr1 = zr[k], zi1 = zi[k], zr2 = zr[m], zi2 = zi[m];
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
void Tangle(const float* xr, const float* xi, float* re, float* im, long M, const float* sinT, const float* cosT)
{
  const float x0 = xr[0], xm = xi[0];
  re[0] = x0 + xm;
  im[0] = x0 - xm;
  if (M >= 2) {
    re[M / 2] = 2.0f * xr[M / 2];
    im[M / 2] = -2.0f * xi[M / 2];
  }
  long k = 1;
  for (; k + 3 < M / 2; k += 4) {
    const long m = M - k - 3;
    V4 xr1, xi2, c, s;
    Load(xr1, xr + k);
    Load(xi2, xi + k);
    const V4 xi1 = Reversed(xi + m), xr2 = Reversed(xr + m);
    Load(c, cosT + k);
    Load(s, sinT + k);
    const V4 er = xr1 + xr2, ei = xi1 - xi2;
    const V4 tr = xr1 - xr2, ti = xi1 + xi2;
    const V4 orr = tr * c - ti * s, oi = ti * c + tr * s;
    Store(re + k, V4(er - oi));
    Store(im + k, V4(ei + orr));
    StoreReversed(re + m, V4(er + oi));
    StoreReversed(im + m, V4(orr - ei));
  }
  for (; k < M / 2; ++k) {
    const long m = M - k;
    // X(k) = (xr[k], xi[m]); X(M − k) = (xr[m], xi[k]).
    const float xr1 = xr[k], xi1 = xi[m], xr2 = xr[m], xi2 = xi[k];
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

void ForwardInPlace(float* a, long n, const float* sinTable, const float* cosTable)
{
  const long M = n / 2;
  BitReverse(a, n);
  ForwardComplex(a, a + M, M, n, sinTable, cosTable);
  Untangle(a, a + M, a, a + M, M, sinTable, cosTable);
}

void InverseInPlace(float* a, long n, const float* sinTable, const float* cosTable, float scale)
{
  const long M = n / 2;
  Tangle(a, a + M, a, a + M, M, sinTable, cosTable);
  InverseComplex(a, a + M, M, n, sinTable, cosTable);
  BitReverse(a, n);
  for (long i = 0; i < n; ++i) {
    a[i] *= scale;
  }
}

// Self-sorting (Stockham) transform between the caller's buffer and a scratch buffer on
// the stack: no bit reversal, and every radix-4 pass after the first runs down contiguous
// columns that share one twiddle, in vector registers.

struct Twiddles {
  float c1, s1, c2, s2, c3, s3;
};

// One radix-4 butterfly on `T` lanes: inputs at in, in + quarter, … of the source, outputs
// at out, out + s, out + 2s, out + 3s. Forward twiddles are e^(−iθ), inverse e^(+iθ); the
// sines arrive already signed, so (x + iy)·w = (xc + ys) + i(yc − xs) in both directions.
template <typename T, bool Inverse>
inline void Butterfly4(const float* xr, const float* xi, float* yr, float* yi, long in, long quarter, long out, long s,
                       const Twiddles& w)
{
  T ar, ai, br, bi, cr, ci, dr, di;
  Load(ar, xr + in);
  Load(ai, xi + in);
  Load(br, xr + in + quarter);
  Load(bi, xi + in + quarter);
  Load(cr, xr + in + 2 * quarter);
  Load(ci, xi + in + 2 * quarter);
  Load(dr, xr + in + 3 * quarter);
  Load(di, xi + in + 3 * quarter);
  const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
  const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
  // (b − d) turned by −i (forward) or +i (inverse).
  const T jr = Inverse ? -bmdi : bmdi;
  const T ji = Inverse ? bmdr : -bmdr;
  const T t1r = amcr + jr, t1i = amci + ji;
  const T t2r = apcr - bpdr, t2i = apci - bpdi;
  const T t3r = amcr - jr, t3i = amci - ji;
  Store(yr + out, T(apcr + bpdr));
  Store(yi + out, T(apci + bpdi));
  Store(yr + out + s, T(t1r * w.c1 + t1i * w.s1));
  Store(yi + out + s, T(t1i * w.c1 - t1r * w.s1));
  Store(yr + out + 2 * s, T(t2r * w.c2 + t2i * w.s2));
  Store(yi + out + 2 * s, T(t2i * w.c2 - t2r * w.s2));
  Store(yr + out + 3 * s, T(t3r * w.c3 + t3i * w.s3));
  Store(yi + out + 3 * s, T(t3i * w.c3 - t3r * w.s3));
}

// The first pass (stride 1), four butterflies at a time across p: the inputs of
// consecutive p are contiguous, the twiddles are gathered, and the four results of each
// butterfly are transposed so that they store as contiguous runs.
inline V4 Gather(const float* t, long e, long step)
{
  return V4{t[e], t[e + step], t[e + 2 * step], t[e + 3 * step]};
}

inline void Transpose(V4& a, V4& b, V4& c, V4& d)
{
  const V4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const V4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

template <bool Inverse>
void FirstRadix4Pass(const float* xr, const float* xi, float* yr, float* yi, long M, long step, const float* sinT,
                     const float* cosT)
{
  const long m = M / 4;
  const float sign = Inverse ? -1.0f : 1.0f;
  for (long p = 0; p < m; p += 4) {
    const long e = p * step;
    const V4 c1 = Gather(cosT, e, step), s1 = sign * Gather(sinT, e, step);
    const V4 c2 = Gather(cosT, 2 * e, 2 * step), s2 = sign * Gather(sinT, 2 * e, 2 * step);
    const V4 c3 = Gather(cosT, 3 * e, 3 * step), s3 = sign * Gather(sinT, 3 * e, 3 * step);
    V4 ar, ai, br, bi, cr, ci, dr, di;
    Load(ar, xr + p);
    Load(ai, xi + p);
    Load(br, xr + p + m);
    Load(bi, xi + p + m);
    Load(cr, xr + p + 2 * m);
    Load(ci, xi + p + 2 * m);
    Load(dr, xr + p + 3 * m);
    Load(di, xi + p + 3 * m);
    const V4 apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
    const V4 bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
    const V4 jr = Inverse ? -bmdi : bmdi;
    const V4 ji = Inverse ? bmdr : -bmdr;
    const V4 t1r = amcr + jr, t1i = amci + ji;
    const V4 t2r = apcr - bpdr, t2i = apci - bpdi;
    const V4 t3r = amcr - jr, t3i = amci - ji;
    V4 o0r = apcr + bpdr, o1r = t1r * c1 + t1i * s1, o2r = t2r * c2 + t2i * s2, o3r = t3r * c3 + t3i * s3;
    V4 o0i = apci + bpdi, o1i = t1i * c1 - t1r * s1, o2i = t2i * c2 - t2r * s2, o3i = t3i * c3 - t3r * s3;
    Transpose(o0r, o1r, o2r, o3r);
    Transpose(o0i, o1i, o2i, o3i);
    float* outR = yr + 4 * p;
    float* outI = yi + 4 * p;
    Store(outR, o0r);
    Store(outR + 4, o1r);
    Store(outR + 8, o2r);
    Store(outR + 12, o3r);
    Store(outI, o0i);
    Store(outI + 4, o1i);
    Store(outI + 8, o2i);
    Store(outI + 12, o3i);
  }
}

// Sub-transforms of length len at stride s (len·s = M). Table index step: n / len.
template <bool Inverse>
void StockhamRadix4(const float* xr, const float* xi, float* yr, float* yi, long len, long s, long step,
                    const float* sinT, const float* cosT)
{
  const long m = len / 4;
  const long quarter = s * m;
  const float sign = Inverse ? -1.0f : 1.0f;
  for (long p = 0; p < m; ++p) {
    const long e = p * step;
    const Twiddles w{cosT[e], sign * sinT[e], cosT[2 * e], sign * sinT[2 * e], cosT[3 * e], sign * sinT[3 * e]};
    const long in = s * p, out = 4 * s * p;
    if (s >= 8) {
      for (long q = 0; q < s; q += 8) {
        Butterfly4<V8, Inverse>(xr, xi, yr, yi, in + q, quarter, out + q, s, w);
      }
    } else if (s == 4) {
      Butterfly4<V4, Inverse>(xr, xi, yr, yi, in, quarter, out, s, w);
    } else {
      for (long q = 0; q < s; ++q) {
        Butterfly4<float, Inverse>(xr, xi, yr, yi, in + q, quarter, out + q, s, w);
      }
    }
  }
}

// The last pass when log2(M) is odd: length-2 transforms at stride s = M/2.
void StockhamRadix2(const float* xr, const float* xi, float* yr, float* yi, long s)
{
  long q = 0;
  for (; q + 4 <= s; q += 4) {
    V4 ar, ai, br, bi;
    Load(ar, xr + q);
    Load(ai, xi + q);
    Load(br, xr + q + s);
    Load(bi, xi + q + s);
    Store(yr + q, V4(ar + br));
    Store(yi + q, V4(ai + bi));
    Store(yr + q + s, V4(ar - br));
    Store(yi + q + s, V4(ai - bi));
  }
  for (; q < s; ++q) {
    const float ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
    yr[q] = ar + br;
    yi[q] = ai + bi;
    yr[q + s] = ar - br;
    yi[q + s] = ai - bi;
  }
}

long StockhamPasses(long M)
{
  const int bits = std::countr_zero(static_cast<unsigned long>(M));
  return bits / 2 + (bits & 1);
}

// Runs every pass, ping-ponging between the two split buffers; returns the one holding
// the result.
template <bool Inverse>
float* Stockham(float* first, float* second, long M, long n, const float* sinT, const float* cosT)
{
  float* src = first;
  float* dst = second;
  long len = M, s = 1;
  if (M >= 16) {
    FirstRadix4Pass<Inverse>(src, src + M, dst, dst + M, M, n / M, sinT, cosT);
    std::swap(src, dst);
    len /= 4;
    s *= 4;
  }
  for (; len >= 4; len /= 4, s *= 4) {
    StockhamRadix4<Inverse>(src, src + M, dst, dst + M, len, s, n / len, sinT, cosT);
    std::swap(src, dst);
  }
  if (len == 2) {
    StockhamRadix2(src, src + M, dst, dst + M, s);
    std::swap(src, dst);
  }
  return src;
}

template <long Capacity>
void ForwardWithScratch(float* a, long n, const float* sinT, const float* cosT)
{
  alignas(64) float scratch[Capacity];
  const long M = n / 2;
  long m = 0;
  for (; m + 4 <= M; m += 4) {
    V4 lo, hi;
    Load(lo, a + 2 * m);
    Load(hi, a + 2 * m + 4);
    Store(scratch + m, V4(__builtin_shufflevector(lo, hi, 0, 2, 4, 6)));
    Store(scratch + M + m, V4(__builtin_shufflevector(lo, hi, 1, 3, 5, 7)));
  }
  for (; m < M; ++m) {
    scratch[m] = a[2 * m];
    scratch[M + m] = a[2 * m + 1];
  }
  float* z = Stockham<false>(scratch, a, M, n, sinT, cosT);
  Untangle(z, z + M, a, a + M, M, sinT, cosT);
}

template <long Capacity>
void InverseWithScratch(float* a, long n, const float* sinT, const float* cosT, float scale)
{
  alignas(64) float scratch[Capacity];
  const long M = n / 2;
  // Start where an even or odd number of passes leaves the result in the scratch buffer.
  float* start = StockhamPasses(M) % 2 == 0 ? scratch : a;
  Tangle(a, a + M, start, start + M, M, sinT, cosT);
  const float* z = Stockham<true>(start, start == a ? scratch : a, M, n, sinT, cosT);
  long m = 0;
  for (; m + 4 <= M; m += 4) {
    V4 zr, zi;
    Load(zr, z + m);
    Load(zi, z + M + m);
    Store(a + 2 * m, V4(__builtin_shufflevector(zr, zi, 0, 4, 1, 5) * scale));
    Store(a + 2 * m + 4, V4(__builtin_shufflevector(zr, zi, 2, 6, 3, 7) * scale));
  }
  for (; m < M; ++m) {
    a[2 * m] = z[m] * scale;
    a[2 * m + 1] = z[M + m] * scale;
  }
}

// Transforms up to this length use a stack scratch buffer (64 KiB at most); longer ones
// run in place.
constexpr long kSmallScratch = 2048;
constexpr long kLargeScratch = 16384;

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
  } else if (n <= kSmallScratch) {
    ForwardWithScratch<kSmallScratch>(a, n, sinTable, cosTable);
  } else if (n <= kLargeScratch) {
    ForwardWithScratch<kLargeScratch>(a, n, sinTable, cosTable);
  } else {
    ForwardInPlace(a, n, sinTable, cosTable);
  }
}

void ifft(float* x, long n, const float* sinTable, const float* cosTable)
{
  ifftScaled(x, n, sinTable, cosTable, 1.0f / static_cast<float>(n));
}

void ifftScaled(float* x, long n, const float* sinTable, const float* cosTable, float scale)
{
  if (n < 2 || !std::has_single_bit(static_cast<unsigned long>(n))) {
    return;
  }
  float* a = x + 1;
  if (n == 2) {
    const float a0 = a[0], a1 = a[1];
    a[0] = scale * (a0 + a1);
    a[1] = scale * (a0 - a1);
  } else if (n <= kSmallScratch) {
    InverseWithScratch<kSmallScratch>(a, n, sinTable, cosTable, scale);
  } else if (n <= kLargeScratch) {
    InverseWithScratch<kLargeScratch>(a, n, sinTable, cosTable, scale);
  } else {
    InverseInPlace(a, n, sinTable, cosTable, scale);
  }
}
