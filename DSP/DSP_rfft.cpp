#include "DSP/DSP_rfft.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// The real transform of length n runs as a complex transform of length M = n/2 on the
// even samples (real parts) and odd samples (imaginary parts). A full bit reversal of the
// n reals puts the real parts, bit-reversed over M, in the lower half and the imaginary
// parts in the upper half, so the complex stages work on two contiguous arrays that the
// compiler can vectorise. The final untangling step then writes the half-complex layout
// in place: each pair of bins (k, M − k) reads and writes the same four slots.

// The eight-lane helpers are inlined wherever they are used, so how a V8 would be passed
// between functions built without AVX does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));

// What a build of the transform may use: the portable one SSE-sized lanes; the wide ones
// AVX2's eight lanes, InLane only where no value moves between the two 128-bit halves of
// a register (the passes whose eight butterflies need their inputs or twiddles shuffled
// across the halves then run four lanes at a time, as the portable build does).
enum class Isa { Portable, InLane, Wide };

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

template <typename V>
constexpr long kLanes = sizeof(V) / sizeof(float);

template <typename V>
inline V Reverse(const V& v)
{
  if constexpr (kLanes<V> == 8) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
  } else {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
  }
}

template <typename V = V4>
inline V Reversed(const float* p)
{
  V v;
  Load(v, p);
  return Reverse(v);
}

template <typename V>
inline void StoreReversed(float* p, const V& v)
{
  Store(p, Reverse(v));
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
template <typename V = V4>
void Untangle(const float* zr, const float* zi, float* re, float* im, long M, const float* sinT, const float* cosT)
{
  const float z0r = zr[0], z0i = zi[0];
  // Bin M/2 pairs with itself: kept aside, since the last group of lanes below reaches it
  // (its lanes then count from 1 to M/2, whole vectors) and writes it with the general
  // formula, which its own value replaces at the end.
  const float middleRe = zr[M / 2], middleIm = -zi[M / 2];
  re[0] = z0r + z0i;
  im[0] = z0r - z0i;
  long k = 1;
  for (; k + kLanes<V> - 1 <= M / 2; k += kLanes<V>) {
    const long m = M - k - (kLanes<V> - 1);
    V zr1, zi1, c, s;
    Load(zr1, zr + k);
    Load(zi1, zi + k);
    const V zr2 = Reversed<V>(zr + m), zi2 = Reversed<V>(zi + m);
    Load(c, cosT + k);
    Load(s, sinT + k);
    const V er = 0.5f * (zr1 + zr2), ei = 0.5f * (zi1 - zi2);
    const V orr = 0.5f * (zi1 + zi2), oi = 0.5f * (zr2 - zr1);
    const V tr = orr * c + oi * s, ti = oi * c - orr * s;
    Store(re + k, V(er + tr));
    StoreReversed(im + m, V(ei + ti));
    StoreReversed(re + m, V(er - tr));
    Store(im + k, V(ti - ei));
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
  if (M >= 2) {
    re[M / 2] = middleRe;
    im[M / 2] = middleIm;
  }
}

// One untangled pair of bins k and M − k from Z(k) = (zr1, zi1) and Z(M − k) = (zr2, zi2):
// the arithmetic of Untangle, on scalars or lanes.
template <typename T>
[[gnu::always_inline]] inline void UntanglePair(const T& zr1, const T& zi1, const T& zr2, const T& zi2, const T& c,
                                                const T& s, T& reK, T& imM, T& reM, T& imK)
{
  const T er = 0.5f * (zr1 + zr2), ei = 0.5f * (zi1 - zi2);
  const T orr = 0.5f * (zi1 + zi2), oi = 0.5f * (zr2 - zr1);
  const T tr = orr * c + oi * s, ti = oi * c - orr * s;
  reK = er + tr;
  imM = ei + ti;
  reM = er - tr;
  imK = ti - ei;
}

// The last pass of the complex transform when log2(M) is odd (length-2 transforms at
// stride h = M/2: Z(j) = X(j) + X(j + h), Z(j + h) = X(j) − X(j + h)) and Untangle, in one
// sweep with the same arithmetic. The pairs of bins k and h − k together read and write
// the same eight slots (X at k, k + h, h − k, M − k), so source and destination may be one.
template <typename V = V4>
void Radix2Untangle(const float* xr, const float* xi, float* re, float* im, long M, const float* sinT,
                    const float* cosT)
{
  const long h = M / 2;
  {
    const float ar = xr[0], ai = xi[0], br = xr[h], bi = xi[h];
    const float z0r = ar + br, z0i = ai + bi;
    const float zhr = ar - br, zhi = ai - bi;
    re[0] = z0r + z0i;
    im[0] = z0r - z0i;
    re[h] = zhr;
    im[h] = -zhi;
  }
  constexpr long L = kLanes<V>;
  long k = 1;
  // Lanes k … k + L − 1 and h − k − L + 1 … h − k, the second read and written reversed.
  // The two runs may meet at the middle bin h/2 (k + L − 1 = h − k − L + 1 = h/2): both
  // pairs then compute that bin from the same inputs and store the same bits twice, so
  // when h/2 is a multiple of L no bin is left to the scalar loop.
  for (; 2 * (k + L - 1) <= h; k += L) {
    const long low = h - k - (L - 1), high = M - k - (L - 1);
    V ar, ai, br, bi, c1, s1;
    Load(ar, xr + k);
    Load(ai, xi + k);
    Load(br, xr + k + h);
    Load(bi, xi + k + h);
    const V cr = Reversed<V>(xr + low), ci = Reversed<V>(xi + low);
    const V dr = Reversed<V>(xr + high), di = Reversed<V>(xi + high);
    Load(c1, cosT + k);
    Load(s1, sinT + k);
    const V c2 = Reversed<V>(cosT + low), s2 = Reversed<V>(sinT + low);
    // Bins k (Z(M − k) = X(h − k) − X(M − k)) and h − k (Z(h + k) = X(k) − X(k + h)).
    V reK, imM, reM, imK, reL, imH, reH, imL;
    UntanglePair(V(ar + br), V(ai + bi), V(cr - dr), V(ci - di), c1, s1, reK, imM, reM, imK);
    UntanglePair(V(cr + dr), V(ci + di), V(ar - br), V(ai - bi), c2, s2, reL, imH, reH, imL);
    Store(re + k, reK);
    StoreReversed(im + high, imM);
    StoreReversed(re + high, reM);
    Store(im + k, imK);
    StoreReversed(re + low, reL);
    Store(im + h + k, imH);
    Store(re + h + k, reH);
    StoreReversed(im + low, imL);
  }
  for (; k <= h - k; ++k) {
    const long l = h - k, m = M - k;
    const float ar = xr[k], ai = xi[k], br = xr[k + h], bi = xi[k + h];
    const float cr = xr[l], ci = xi[l], dr = xr[m], di = xi[m];
    float reK, imM, reM, imK;
    UntanglePair(ar + br, ai + bi, cr - dr, ci - di, cosT[k], sinT[k], reK, imM, reM, imK);
    if (k == l) {
      // The middle bin pairs with itself: X(h − k) = X(k), X(M − k) = X(k + h).
      re[k] = reK;
      im[m] = imM;
      re[m] = reM;
      im[k] = imK;
      break;
    }
    float reL, imH, reH, imL;
    UntanglePair(cr + dr, ci + di, ar - br, ai - bi, cosT[l], sinT[l], reL, imH, reH, imL);
    re[k] = reK;
    im[m] = imM;
    re[m] = reM;
    im[k] = imK;
    re[l] = reL;
    im[h + k] = imH;
    re[h + k] = reH;
    im[l] = imL;
  }
}

// The inverse of Untangle, times 2 (the factor is folded into the final 1/n).
template <typename V = V4>
void Tangle(const float* xr, const float* xi, float* re, float* im, long M, const float* sinT, const float* cosT)
{
  const float x0 = xr[0], xm = xi[0];
  // Bin M/2 as in Untangle: the vector lanes reach it, its own value is written last.
  const float middleRe = 2.0f * xr[M / 2], middleIm = -2.0f * xi[M / 2];
  re[0] = x0 + xm;
  im[0] = x0 - xm;
  long k = 1;
  for (; k + kLanes<V> - 1 <= M / 2; k += kLanes<V>) {
    const long m = M - k - (kLanes<V> - 1);
    V xr1, xi2, c, s;
    Load(xr1, xr + k);
    Load(xi2, xi + k);
    const V xi1 = Reversed<V>(xi + m), xr2 = Reversed<V>(xr + m);
    Load(c, cosT + k);
    Load(s, sinT + k);
    const V er = xr1 + xr2, ei = xi1 - xi2;
    const V tr = xr1 - xr2, ti = xi1 + xi2;
    const V orr = tr * c - ti * s, oi = ti * c + tr * s;
    Store(re + k, V(er - oi));
    Store(im + k, V(ei + orr));
    StoreReversed(re + m, V(er + oi));
    StoreReversed(im + m, V(orr - ei));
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
  if (M >= 2) {
    re[M / 2] = middleRe;
    im[M / 2] = middleIm;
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

// Radix-4 butterflies on inputs a, b, c, d: emit(k, re, im) takes result k = 0 … 3 as
// soon as it is made (few values live at once), the last three turned by the twiddles
// (c, s), one per butterfly or one for all lanes. Forward twiddles are e^(−iθ), inverse
// e^(+iθ); the sines arrive already signed, so (x + iy)·w = (xc + ys) + i(yc − xs) in both
// directions.
template <bool Inverse, typename T, typename W, typename Emit>
[[gnu::always_inline]] inline void Butterflies(const T& ar, const T& ai, const T& br, const T& bi, const T& cr,
                                               const T& ci, const T& dr, const T& di, const W& c1, const W& s1,
                                               const W& c2, const W& s2, const W& c3, const W& s3, Emit&& emit)
{
  const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
  const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
  emit(0, T(apcr + bpdr), T(apci + bpdi));
  // (b − d) turned by −i (forward) or +i (inverse).
  const T jr = Inverse ? -bmdi : bmdi;
  const T ji = Inverse ? bmdr : -bmdr;
  const T t1r = amcr + jr, t1i = amci + ji;
  emit(1, T(t1r * c1 + t1i * s1), T(t1i * c1 - t1r * s1));
  const T t2r = apcr - bpdr, t2i = apci - bpdi;
  emit(2, T(t2r * c2 + t2i * s2), T(t2i * c2 - t2r * s2));
  const T t3r = amcr - jr, t3i = amci - ji;
  emit(3, T(t3r * c3 + t3i * s3), T(t3i * c3 - t3r * s3));
}

// The results of Butterflies kept as rows: re[k] and im[k] hold result k of every lane.
template <typename T>
struct Rows {
  T re[4], im[4];
  auto Keep()
  {
    return [this](int k, const T& r, const T& i) {
      re[k] = r;
      im[k] = i;
    };
  }
};

// One radix-4 butterfly on `T` lanes: inputs at in, in + quarter, … of the source, outputs
// at out, out + s, out + 2s, out + 3s.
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
  // The arithmetic of Butterflies, written out with each result stored as it is made:
  // the portable build keeps fewer values live this way, which it needs when T is V8.
  const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
  const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
  Store(yr + out, T(apcr + bpdr));
  Store(yi + out, T(apci + bpdi));
  const T jr = Inverse ? -bmdi : bmdi;
  const T ji = Inverse ? bmdr : -bmdr;
  const T t1r = amcr + jr, t1i = amci + ji;
  Store(yr + out + s, T(t1r * w.c1 + t1i * w.s1));
  Store(yi + out + s, T(t1i * w.c1 - t1r * w.s1));
  const T t2r = apcr - bpdr, t2i = apci - bpdi;
  Store(yr + out + 2 * s, T(t2r * w.c2 + t2i * w.s2));
  Store(yi + out + 2 * s, T(t2i * w.c2 - t2r * w.s2));
  const T t3r = amcr - jr, t3i = amci - ji;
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

// The same with the inputs read from split arrays, m apart.
template <typename T, bool Inverse>
[[gnu::always_inline]] inline Rows<T> FirstButterflies(const float* xr, const float* xi, long m, const T& c1,
                                                       const T& s1, const T& c2, const T& s2, const T& c3, const T& s3)
{
  T ar, ai, br, bi, cr, ci, dr, di;
  Load(ar, xr);
  Load(ai, xi);
  Load(br, xr + m);
  Load(bi, xi + m);
  Load(cr, xr + 2 * m);
  Load(ci, xi + 2 * m);
  Load(dr, xr + 3 * m);
  Load(di, xi + 3 * m);
  Rows<T> rows;
  Butterflies<Inverse>(ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3, rows.Keep());
  return rows;
}

inline void StoreRows(float* out, const V4& a, const V4& b, const V4& c, const V4& d)
{
  Store(out, a);
  Store(out + 4, b);
  Store(out + 8, c);
  Store(out + 12, d);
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
    Rows<V4> o = FirstButterflies<V4, Inverse>(xr + p, xi + p, m, c1, s1, c2, s2, c3, s3);
    Transpose(o.re[0], o.re[1], o.re[2], o.re[3]);
    Transpose(o.im[0], o.im[1], o.im[2], o.im[3]);
    StoreRows(yr + 4 * p, o.re[0], o.re[1], o.re[2], o.re[3]);
    StoreRows(yi + 4 * p, o.im[0], o.im[1], o.im[2], o.im[3]);
  }
}

// Even and odd lanes of two vectors, and two vectors interleaved.
inline V4 Evens(const V4& a, const V4& b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6); }
inline V4 Odds(const V4& a, const V4& b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7); }
inline V4 InterleavedLow(const V4& a, const V4& b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline V4 InterleavedHigh(const V4& a, const V4& b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
inline V8 Evens(const V8& a, const V8& b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14); }
inline V8 Odds(const V8& a, const V8& b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15); }
inline V8 InterleavedLow(const V8& a, const V8& b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline V8 InterleavedHigh(const V8& a, const V8& b)
{
  return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}

// The first forward pass of FirstRadix4Pass reading the real signal directly: complex
// sample j is the pair a[2j], a[2j + 1], split into lanes as it is loaded.
void FirstForwardPassInterleaved4(const float* a, float* yr, float* yi, long M, long step, const float* sinT,
                                  const float* cosT)
{
  const long m = M / 4;
  for (long p = 0; p < m; p += 4) {
    const long e = p * step;
    const V4 c1 = Gather(cosT, e, step), s1 = Gather(sinT, e, step);
    const V4 c2 = Gather(cosT, 2 * e, 2 * step), s2 = Gather(sinT, 2 * e, 2 * step);
    const V4 c3 = Gather(cosT, 3 * e, 3 * step), s3 = Gather(sinT, 3 * e, 3 * step);
    V4 re[4], im[4];
    for (int k = 0; k < 4; ++k) {
      V4 lo, hi;
      Load(lo, a + 2 * (p + k * m));
      Load(hi, a + 2 * (p + k * m) + 4);
      re[k] = Evens(lo, hi);
      im[k] = Odds(lo, hi);
    }
    Rows<V4> o;
    Butterflies<false>(re[0], im[0], re[1], im[1], re[2], im[2], re[3], im[3], c1, s1, c2, s2, c3, s3, o.Keep());
    Transpose(o.re[0], o.re[1], o.re[2], o.re[3]);
    Transpose(o.im[0], o.im[1], o.im[2], o.im[3]);
    StoreRows(yr + 4 * p, o.re[0], o.re[1], o.re[2], o.re[3]);
    StoreRows(yi + 4 * p, o.im[0], o.im[1], o.im[2], o.im[3]);
  }
}

// Eight table entries 2k, 4k or 6k apart from t (k = 1), from contiguous loads: the
// twiddles of eight neighbouring butterflies of the first pass, whose table step is 2.
inline V8 Every2nd(const float* t)
{
  V8 a, b;
  Load(a, t);
  Load(b, t + 8);
  return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
}

inline V8 Every4th(const float* t)
{
  V8 a, b, c, d;
  Load(a, t);
  Load(b, t + 8);
  Load(c, t + 16);
  Load(d, t + 24);
  const V8 ab = __builtin_shufflevector(a, b, 0, 4, 8, 12, 0, 4, 8, 12);
  const V8 cd = __builtin_shufflevector(c, d, 0, 4, 8, 12, 0, 4, 8, 12);
  return __builtin_shufflevector(ab, cd, 0, 1, 2, 3, 8, 9, 10, 11);
}

inline V8 Every6th(const float* t)
{
  V8 a, b, c, d, e, f;
  Load(a, t);
  Load(b, t + 8);
  Load(c, t + 16);
  Load(d, t + 24);
  Load(e, t + 32);
  Load(f, t + 40);
  // Entries 0, 6, 12 | 18 | 24, 30, 36 | 42.
  const V8 ab = __builtin_shufflevector(a, b, 0, 6, 12, 0, 0, 0, 0, 0);
  const V8 lo = __builtin_shufflevector(ab, c, 0, 1, 2, 10, 0, 0, 0, 0);
  const V8 de = __builtin_shufflevector(d, e, 0, 6, 12, 0, 0, 0, 0, 0);
  const V8 hi = __builtin_shufflevector(de, f, 0, 1, 2, 10, 0, 0, 0, 0);
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 8, 9, 10, 11);
}

// The in-lane transpose of V8 halves, then the halves reordered so that each butterfly's
// four results lie together: rows of eight butterflies become 32 contiguous values.
inline void StoreRows(float* out, const V8& a, const V8& b, const V8& c, const V8& d)
{
  const V8 ab0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 ab1 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 cd0 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 cd1 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 r0 = __builtin_shufflevector(ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 r1 = __builtin_shufflevector(ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 r2 = __builtin_shufflevector(ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 r3 = __builtin_shufflevector(ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15);
  // r0 = butterflies 0 | 4, r1 = 1 | 5, r2 = 2 | 6, r3 = 3 | 7.
  Store(out, V8(__builtin_shufflevector(r0, r1, 0, 1, 2, 3, 8, 9, 10, 11)));
  Store(out + 8, V8(__builtin_shufflevector(r2, r3, 0, 1, 2, 3, 8, 9, 10, 11)));
  Store(out + 16, V8(__builtin_shufflevector(r0, r1, 4, 5, 6, 7, 12, 13, 14, 15)));
  Store(out + 24, V8(__builtin_shufflevector(r2, r3, 4, 5, 6, 7, 12, 13, 14, 15)));
}

// The first forward pass eight butterflies at a time (M/4 a multiple of 8), reading the
// real signal directly: complex sample j is the pair a[2j], a[2j + 1].
void FirstForwardPassInterleaved(const float* a, float* yr, float* yi, long M, const float* sinT, const float* cosT)
{
  const long m = M / 4;
  for (long p = 0; p < m; p += 8) {
    const V8 c1 = Every2nd(cosT + 2 * p), s1 = Every2nd(sinT + 2 * p);
    const V8 c2 = Every4th(cosT + 4 * p), s2 = Every4th(sinT + 4 * p);
    const V8 c3 = Every6th(cosT + 6 * p), s3 = Every6th(sinT + 6 * p);
    V8 re[4], im[4];
    for (int k = 0; k < 4; ++k) {
      V8 lo, hi;
      Load(lo, a + 2 * (p + k * m));
      Load(hi, a + 2 * (p + k * m) + 8);
      re[k] = Evens(lo, hi);
      im[k] = Odds(lo, hi);
    }
    Rows<V8> o;
    Butterflies<false>(re[0], im[0], re[1], im[1], re[2], im[2], re[3], im[3], c1, s1, c2, s2, c3, s3, o.Keep());
    StoreRows(yr + 4 * p, o.re[0], o.re[1], o.re[2], o.re[3]);
    StoreRows(yi + 4 * p, o.im[0], o.im[1], o.im[2], o.im[3]);
  }
}

// The first pass eight butterflies at a time (M/4 a multiple of 8).
template <bool Inverse>
void FirstRadix4Pass8(const float* xr, const float* xi, float* yr, float* yi, long M, const float* sinT,
                      const float* cosT)
{
  const long m = M / 4;
  const float sign = Inverse ? -1.0f : 1.0f;
  for (long p = 0; p < m; p += 8) {
    const V8 c1 = Every2nd(cosT + 2 * p), s1 = sign * Every2nd(sinT + 2 * p);
    const V8 c2 = Every4th(cosT + 4 * p), s2 = sign * Every4th(sinT + 4 * p);
    const V8 c3 = Every6th(cosT + 6 * p), s3 = sign * Every6th(sinT + 6 * p);
    const Rows<V8> o = FirstButterflies<V8, Inverse>(xr + p, xi + p, m, c1, s1, c2, s2, c3, s3);
    StoreRows(yr + 4 * p, o.re[0], o.re[1], o.re[2], o.re[3]);
    StoreRows(yi + 4 * p, o.im[0], o.im[1], o.im[2], o.im[3]);
  }
}

// Sub-transforms of length len at stride s (len·s = M). Table index step: n / len.
inline void StoreHalves(float* out, const V8& a, const V8& b, const V8& c, const V8& d)
{
  Store(out, V8(__builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11)));
  Store(out + 8, V8(__builtin_shufflevector(c, d, 0, 1, 2, 3, 8, 9, 10, 11)));
  Store(out + 16, V8(__builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15)));
  Store(out + 24, V8(__builtin_shufflevector(c, d, 4, 5, 6, 7, 12, 13, 14, 15)));
}

// The pass at stride 4 two butterflies at a time: the inputs of p and p + 1 are
// contiguous, their outputs lie 16 apart, each half of a vector takes its own twiddles.
template <bool Inverse>
void StockhamRadix4Stride4(const float* xr, const float* xi, float* yr, float* yi, long m, long step, float sign,
                           const float* sinT, const float* cosT)
{
  const long quarter = 4 * m;
  for (long p = 0; p < m; p += 2) {
    const long e = p * step, f = e + step;
    const auto pair = [](float a, float b) { return V8{a, a, a, a, b, b, b, b}; };
    const V8 c1 = pair(cosT[e], cosT[f]), s1 = sign * pair(sinT[e], sinT[f]);
    const V8 c2 = pair(cosT[2 * e], cosT[2 * f]), s2 = sign * pair(sinT[2 * e], sinT[2 * f]);
    const V8 c3 = pair(cosT[3 * e], cosT[3 * f]), s3 = sign * pair(sinT[3 * e], sinT[3 * f]);
    const Rows<V8> o = FirstButterflies<V8, Inverse>(xr + 4 * p, xi + 4 * p, quarter, c1, s1, c2, s2, c3, s3);
    // Lanes 0–3 of the rows are the sixteen outputs of p in order, lanes 4–7 those of p + 1.
    StoreHalves(yr + 16 * p, o.re[0], o.re[1], o.re[2], o.re[3]);
    StoreHalves(yi + 16 * p, o.im[0], o.im[1], o.im[2], o.im[3]);
  }
}

template <Isa Set, bool Inverse>
void StockhamRadix4(const float* xr, const float* xi, float* yr, float* yi, long len, long s, long step,
                    const float* sinT, const float* cosT)
{
  const long m = len / 4;
  const long quarter = s * m;
  const float sign = Inverse ? -1.0f : 1.0f;
  if (Set == Isa::Wide && s == 4 && m % 2 == 0) {
    StockhamRadix4Stride4<Inverse>(xr, xi, yr, yi, m, step, sign, sinT, cosT);
    return;
  }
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
template <typename V>
void StockhamRadix2(const float* xr, const float* xi, float* yr, float* yi, long s)
{
  long q = 0;
  for (; q + kLanes<V> <= s; q += kLanes<V>) {
    V ar, ai, br, bi;
    Load(ar, xr + q);
    Load(ai, xi + q);
    Load(br, xr + q + s);
    Load(bi, xi + q + s);
    Store(yr + q, V(ar + br));
    Store(yi + q, V(ai + bi));
    Store(yr + q + s, V(ar - br));
    Store(yi + q + s, V(ai - bi));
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

// The last inverse pass when log2(M) is odd, writing the result interleaved into `out`
// (the real signal) and scaled.
template <typename V>
void LastInverseRadix2Interleaved(const float* xr, const float* xi, float* out, long s, float scale)
{
  long q = 0;
  for (; q + kLanes<V> <= s; q += kLanes<V>) {
    V ar, ai, br, bi;
    Load(ar, xr + q);
    Load(ai, xi + q);
    Load(br, xr + q + s);
    Load(bi, xi + q + s);
    const V yr0 = (ar + br) * scale, yi0 = (ai + bi) * scale;
    const V yr1 = (ar - br) * scale, yi1 = (ai - bi) * scale;
    Store(out + 2 * q, InterleavedLow(yr0, yi0));
    Store(out + 2 * q + kLanes<V>, InterleavedHigh(yr0, yi0));
    Store(out + 2 * (q + s), InterleavedLow(yr1, yi1));
    Store(out + 2 * (q + s) + kLanes<V>, InterleavedHigh(yr1, yi1));
  }
  for (; q < s; ++q) {
    const float ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
    out[2 * q] = (ar + br) * scale;
    out[2 * q + 1] = (ai + bi) * scale;
    out[2 * (q + s)] = (ar - br) * scale;
    out[2 * (q + s) + 1] = (ai - bi) * scale;
  }
}

// Where the passes read their first input and leave their result.
struct StockhamEnds {
  // Non-null: the first pass reads the real signal here (forward, M ≥ 16) instead of the
  // split buffer `first`.
  const float* interleavedIn = nullptr;
  // Non-null: a last radix-2 pass writes the result here, interleaved and times scale.
  float* interleavedOut = nullptr;
  float scale = 1.0f;
  // A last radix-2 pass is left to the caller (forward: Radix2Untangle does it).
  bool leaveRadix2 = false;
};

// Runs every pass, ping-ponging between the two split buffers; returns the one holding
// the result, or null when the last pass wrote it to ends.interleavedOut.
template <Isa Set, bool Inverse>
float* Stockham(float* first, float* second, long M, long n, const float* sinT, const float* cosT,
                const StockhamEnds& ends = {})
{
  using V = std::conditional_t<Set == Isa::Wide, V8, V4>;
  float* src = first;
  float* dst = second;
  long len = M, s = 1;
  if (Set == Isa::Wide && M >= 32) {
    if (!Inverse && ends.interleavedIn != nullptr) {
      FirstForwardPassInterleaved(ends.interleavedIn, dst, dst + M, M, sinT, cosT);
    } else {
      FirstRadix4Pass8<Inverse>(src, src + M, dst, dst + M, M, sinT, cosT);
    }
    std::swap(src, dst);
    len /= 4;
    s *= 4;
  } else if (M >= 16) {
    if (!Inverse && ends.interleavedIn != nullptr) {
      FirstForwardPassInterleaved4(ends.interleavedIn, dst, dst + M, M, n / M, sinT, cosT);
    } else {
      FirstRadix4Pass<Inverse>(src, src + M, dst, dst + M, M, n / M, sinT, cosT);
    }
    std::swap(src, dst);
    len /= 4;
    s *= 4;
  }
  for (; len >= 4; len /= 4, s *= 4) {
    StockhamRadix4<Set, Inverse>(src, src + M, dst, dst + M, len, s, n / len, sinT, cosT);
    std::swap(src, dst);
  }
  if (len == 2 && ends.leaveRadix2) {
    return src;
  }
  if (len == 2 && ends.interleavedOut != nullptr) {
    LastInverseRadix2Interleaved<V>(src, src + M, ends.interleavedOut, s, ends.scale);
    return nullptr;
  }
  if (len == 2) {
    StockhamRadix2<V>(src, src + M, dst, dst + M, s);
    std::swap(src, dst);
  }
  return src;
}

template <Isa Set, long Capacity>
void ForwardWithScratch(float* a, long n, const float* sinT, const float* cosT)
{
  using V = std::conditional_t<Set == Isa::Wide, V8, V4>;
  alignas(64) float scratch[Capacity];
  const long M = n / 2;
  if (M < 1) {
    __builtin_unreachable(); // n is at least 4 here (Forward does n = 2 itself)
  }
  // With an odd log2(M) the last pass (radix 2) is made by the untangling step.
  const bool radix2 = (std::countr_zero(static_cast<unsigned long>(M)) & 1) != 0;
  float* z = nullptr;
  if ((Set == Isa::Wide && M >= 32) || M >= 16) {
    // The first pass reads the signal itself, then the passes alternate scratch and a.
    z = Stockham<Set, false>(a, scratch, M, n, sinT, cosT, {.interleavedIn = a, .leaveRadix2 = radix2});
  } else {
    long m = 0;
    for (; m + kLanes<V> <= M; m += kLanes<V>) {
      V lo, hi;
      Load(lo, a + 2 * m);
      Load(hi, a + 2 * m + kLanes<V>);
      Store(scratch + m, Evens(lo, hi));
      Store(scratch + M + m, Odds(lo, hi));
    }
    for (; m < M; ++m) {
      scratch[m] = a[2 * m];
      scratch[M + m] = a[2 * m + 1];
    }
    z = Stockham<Set, false>(scratch, a, M, n, sinT, cosT, {.leaveRadix2 = radix2});
  }
  if (radix2) {
    Radix2Untangle<V>(z, z + M, a, a + M, M, sinT, cosT);
  } else {
    Untangle<V>(z, z + M, a, a + M, M, sinT, cosT);
  }
}

template <Isa Set, long Capacity>
void InverseWithScratch(float* a, long n, const float* sinT, const float* cosT, float scale)
{
  using V = std::conditional_t<Set == Isa::Wide, V8, V4>;
  alignas(64) float scratch[Capacity];
  const long M = n / 2;
  const long passes = StockhamPasses(M);
  // With an odd log2(M) the last (radix-2) pass writes the signal into a itself, so the
  // passes before it must leave their result in the scratch buffer; otherwise all of them
  // must, for the final interleave.
  const bool fusedLast = (std::countr_zero(static_cast<unsigned long>(M)) & 1) != 0;
  const long beforeInterleave = fusedLast ? passes - 1 : passes;
  float* start = beforeInterleave % 2 == 0 ? scratch : a;
  Tangle<V>(a, a + M, start, start + M, M, sinT, cosT);
  const float* z = Stockham<Set, true>(start, start == a ? scratch : a, M, n, sinT, cosT,
                                        {.interleavedOut = fusedLast ? a : nullptr, .scale = scale});
  if (z == nullptr) {
    return;
  }
  // M is a power of two: whole vectors, or fewer values than one.
  if (M >= kLanes<V>) {
    for (long m = 0; m < M; m += kLanes<V>) {
      V zr, zi;
      Load(zr, z + m);
      Load(zi, z + M + m);
      Store(a + 2 * m, V(InterleavedLow(zr, zi) * scale));
      Store(a + 2 * m + kLanes<V>, V(InterleavedHigh(zr, zi) * scale));
    }
  } else {
    for (long m = 0; m < M; ++m) {
      a[2 * m] = z[m] * scale;
      a[2 * m + 1] = z[M + m] * scale;
    }
  }
}

// Transforms up to this length use a stack scratch buffer (64 KiB at most); longer ones
// run in place.
constexpr long kSmallScratch = 2048;
constexpr long kLargeScratch = 16384;

// The lengths from 256 to 4096 are built once more each with n a constant: their passes
// are few and short, and the loop counts, strides and table steps that the constant folds
// away cost there about as much as the arithmetic (up to a fifth of the time at 256, a
// tenth at 4096). ForwardFixed and InverseFixed run length n if it is one of them and tell
// whether they did.
constexpr long kLongestFixed = 4096;

template <Isa Set, long N = 256>
[[gnu::always_inline]] inline bool ForwardFixed(float* a, long n, const float* sinTable, const float* cosTable)
{
  if (n == N) {
    ForwardWithScratch<Set, N>(a, N, sinTable, cosTable);
    return true;
  }
  if constexpr (N < kLongestFixed) {
    return ForwardFixed<Set, 2 * N>(a, n, sinTable, cosTable);
  }
  return false;
}

template <Isa Set, long N = 256>
[[gnu::always_inline]] inline bool InverseFixed(float* a, long n, const float* sinTable, const float* cosTable,
                                                float scale)
{
  if (n == N) {
    InverseWithScratch<Set, N>(a, N, sinTable, cosTable, scale);
    return true;
  }
  if constexpr (N < kLongestFixed) {
    return InverseFixed<Set, 2 * N>(a, n, sinTable, cosTable, scale);
  }
  return false;
}

// The whole transform for one instruction set: each entry below inlines all of it, so the
// same source is compiled once for any x86-64 and once for processors with AVX2. Both
// run the same operations in the same order (no contraction), so they give the same bits.
template <Isa Set>
inline void Forward(float* a, long n, const float* sinTable, const float* cosTable)
{
  if (n == 2) {
    const float a0 = a[0], a1 = a[1];
    a[0] = a0 + a1;
    a[1] = a0 - a1;
  } else if (ForwardFixed<Set>(a, n, sinTable, cosTable)) {
    return;
  } else if (n <= kSmallScratch) {
    ForwardWithScratch<Set, kSmallScratch>(a, n, sinTable, cosTable);
  } else if (n <= kLargeScratch) {
    ForwardWithScratch<Set, kLargeScratch>(a, n, sinTable, cosTable);
  } else {
    ForwardInPlace(a, n, sinTable, cosTable);
  }
}

template <Isa Set>
inline void Inverse(float* a, long n, const float* sinTable, const float* cosTable, float scale)
{
  if (n == 2) {
    const float a0 = a[0], a1 = a[1];
    a[0] = scale * (a0 + a1);
    a[1] = scale * (a0 - a1);
  } else if (InverseFixed<Set>(a, n, sinTable, cosTable, scale)) {
    return;
  } else if (n <= kSmallScratch) {
    InverseWithScratch<Set, kSmallScratch>(a, n, sinTable, cosTable, scale);
  } else if (n <= kLargeScratch) {
    InverseWithScratch<Set, kLargeScratch>(a, n, sinTable, cosTable, scale);
  } else {
    InverseInPlace(a, n, sinTable, cosTable, scale);
  }
}

bool ValidLength(long n)
{
  // A power of two has one bit set, which n & (n − 1) clears (no population count, which
  // a build for any x86-64 calls a library function for).
  return n >= 2 && (n & (n - 1)) == 0;
}

} // namespace

namespace dsp_rfft {

#define DSP_RFFT_PORTABLE __attribute__((noinline))
#if defined(__x86_64__) || defined(__i386__)
#define DSP_RFFT_WIDE __attribute__((target("avx2"), flatten, noinline))
#else
#define DSP_RFFT_WIDE DSP_RFFT_PORTABLE
#endif

DSP_RFFT_PORTABLE void ForwardPortable(float* a, long n, const float* sinTable, const float* cosTable)
{
  Forward<Isa::Portable>(a, n, sinTable, cosTable);
}

DSP_RFFT_PORTABLE void InversePortable(float* a, long n, const float* sinTable, const float* cosTable, float scale)
{
  Inverse<Isa::Portable>(a, n, sinTable, cosTable, scale);
}

DSP_RFFT_WIDE void ForwardWide(float* a, long n, const float* sinTable, const float* cosTable)
{
  Forward<Isa::Wide>(a, n, sinTable, cosTable);
}

DSP_RFFT_WIDE void InverseWide(float* a, long n, const float* sinTable, const float* cosTable, float scale)
{
  Inverse<Isa::Wide>(a, n, sinTable, cosTable, scale);
}

DSP_RFFT_WIDE void ForwardInLane(float* a, long n, const float* sinTable, const float* cosTable)
{
  Forward<Isa::InLane>(a, n, sinTable, cosTable);
}

DSP_RFFT_WIDE void InverseInLane(float* a, long n, const float* sinTable, const float* cosTable, float scale)
{
  Inverse<Isa::InLane>(a, n, sinTable, cosTable, scale);
}

bool WideAvailable()
{
#if defined(__x86_64__) || defined(__i386__)
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

bool WideHalvesOnly()
{
#if defined(__x86_64__) || defined(__i386__)
  // The first Zen cores (and Zen+, which the check includes) split every 256-bit operation
  // in two and move values between the halves slowly: there the wide passes that do lose
  // to four lanes.
  static const bool halves = [] {
    __builtin_cpu_init();
    return __builtin_cpu_is("znver1") != 0;
  }();
  return halves;
#else
  return false;
#endif
}

namespace {

// The path Prepare found fastest, per direction and log2 of the length; Best (0) until then.
std::atomic<Path> gMeasured[2][64];
// The time of each path's fastest round there, by Path; 0 until Prepare times it.
std::atomic<double> gSeconds[2][64][4];

// The path the processor's model suggests.
Path ModelPath()
{
  return !WideAvailable() ? Path::Portable : WideHalvesOnly() ? Path::InLane : Path::Wide;
}

// The least time, in seconds, of a few rounds of `runs` transforms each.
double FastestRound(Path path, bool inverse, long n, const float* sinTable, const float* cosTable,
                    const std::vector<float>& input, std::vector<float>& work, int runs)
{
  double fastest = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 6; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
      std::memcpy(work.data(), input.data(), input.size() * sizeof(float));
      Transform(path, inverse, work.data() - 1, n, sinTable, cosTable, 1.0f);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first round warms the caches and the tables up.
    if (round > 0) {
      fastest = std::min(fastest, seconds);
    }
  }
  return fastest;
}

} // namespace

Path Chosen(bool inverse, long n)
{
  if (!ValidLength(n)) {
    return ModelPath();
  }
  const Path measured = gMeasured[inverse ? 1 : 0][std::countr_zero(static_cast<unsigned long>(n))].load(
      std::memory_order_relaxed);
  return measured != Path::Best ? measured : ModelPath();
}

double MeasuredSeconds(bool inverse, long n, Path path)
{
  if (!ValidLength(n) || path == Path::Best) {
    return 0.0;
  }
  return gSeconds[inverse ? 1 : 0][std::countr_zero(static_cast<unsigned long>(n))][static_cast<int>(path)].load(
      std::memory_order_relaxed);
}

void Prepare(long n, const float* sinTable, const float* cosTable)
{
  // Without AVX2 there is one path; a transform of more than 65536 points takes long enough
  // that timing each path would cost the caller more than the choice saves.
  if (!ValidLength(n) || n > 65536 || !WideAvailable()) {
    return;
  }
  const int log2 = std::countr_zero(static_cast<unsigned long>(n));
  std::vector<float> input(static_cast<size_t>(n));
  std::vector<float> work(input.size());
  for (long i = 0; i < n; ++i) {
    input[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) +
                                                       0.1 * static_cast<double>((i * 7919) % 13 - 6));
  }
  const int runs = static_cast<int>(std::max<long>(1, 16384 / n));
  for (const bool inverse : {false, true}) {
    std::atomic<Path>& measured = gMeasured[inverse ? 1 : 0][log2];
    if (measured.load(std::memory_order_relaxed) != Path::Best) {
      continue;
    }
    // Another path replaces the model's only when clearly faster, so that the noise of a
    // shared machine does not swap paths of equal speed.
    const Path model = ModelPath();
    std::atomic<double>* seconds = gSeconds[inverse ? 1 : 0][log2];
    Path chosen = model;
    double chosenTime = FastestRound(model, inverse, n, sinTable, cosTable, input, work, runs);
    seconds[static_cast<int>(model)].store(chosenTime, std::memory_order_relaxed);
    for (const Path path : {Path::InLane, Path::Wide, Path::Portable}) {
      if (path == model) {
        continue;
      }
      const double time = FastestRound(path, inverse, n, sinTable, cosTable, input, work, runs);
      seconds[static_cast<int>(path)].store(time, std::memory_order_relaxed);
      if (time < 0.95 * chosenTime) {
        chosen = path;
        chosenTime = time;
      }
    }
    measured.store(chosen, std::memory_order_relaxed);
  }
}

void Transform(Path path, bool inverse, float* x, long n, const float* sinTable, const float* cosTable, float scale)
{
  if (!ValidLength(n)) {
    return;
  }
  if (path == Path::Best) {
    path = Chosen(inverse, n);
  }
  float* a = x + 1;
  switch (path) {
  case Path::Wide:
    inverse ? InverseWide(a, n, sinTable, cosTable, scale) : ForwardWide(a, n, sinTable, cosTable);
    break;
  case Path::InLane:
    inverse ? InverseInLane(a, n, sinTable, cosTable, scale) : ForwardInLane(a, n, sinTable, cosTable);
    break;
  default:
    inverse ? InversePortable(a, n, sinTable, cosTable, scale) : ForwardPortable(a, n, sinTable, cosTable);
    break;
  }
}

} // namespace dsp_rfft

void rfft(float* x, long n, const float* sinTable, const float* cosTable)
{
  dsp_rfft::Transform(dsp_rfft::Path::Best, false, x, n, sinTable, cosTable, 1.0f);
}

void ifft(float* x, long n, const float* sinTable, const float* cosTable)
{
  ifftScaled(x, n, sinTable, cosTable, 1.0f / static_cast<float>(n));
}

void ifftScaled(float* x, long n, const float* sinTable, const float* cosTable, float scale)
{
  dsp_rfft::Transform(dsp_rfft::Path::Best, true, x, n, sinTable, cosTable, scale);
}
