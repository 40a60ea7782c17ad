#pragma once

// In-place real FFT and its inverse, single precision.
//
// x is addressed from 1 to n: pass the address one element before the buffer, so that
// x[1] is its first sample. n is a power of two, at least 2. The tables hold n entries,
// sinTable[k] = sin(2πk/n) and cosTable[k] = cos(2πk/n); the transform only reads them.
//
// Spectrum layout (half-complex), X(k) = Σ x(t)·e^(−2πi·kt/n) with t and k counted from 0:
// x[1 + k] = Re X(k) for k = 0 … n/2, x[n + 1 − k] = Im X(k) for k = 1 … n/2 − 1.
//
// rfft does not scale; ifft reads the same layout and divides every output sample by n,
// so ifft after rfft returns the input. Neither allocates nor recurses; lengths up to
// 16384 use a scratch buffer on the stack (at most 64 KiB), longer ones run in place.

void rfft(float* x, long n, const float* sinTable, const float* cosTable);
void ifft(float* x, long n, const float* sinTable, const float* cosTable);
// ifft with every output sample multiplied by scale instead of divided by n, in the same
// final pass (scale 1 gives the plain inverse sum).
void ifftScaled(float* x, long n, const float* sinTable, const float* cosTable, float scale);

// The instruction sets the transform is built for. Best picks AVX2 where the
// processor has them and the portable code otherwise; tests and benchmarks name a path
// to compare them (all give the same bits). Wide and InLane need a processor with AVX2:
// InLane keeps every value within its 128-bit half of a register, which Best picks on
// processors that split 256-bit operations in two (WideHalvesOnly).
//
// Best is the path Prepare found fastest for the length and direction on this processor,
// or, for a length not prepared, InLane where 256-bit operations split and Wide elsewhere.
// Prepare times each path once per length and process (about a millisecond; it allocates):
// call it where a transform of that length is set up, never on the audio thread.
namespace dsp_rfft {
enum class Path { Best, Portable, Wide, InLane };
bool WideAvailable();
bool WideHalvesOnly();
void Prepare(long n, const float* sinTable, const float* cosTable);
// The path Best takes for a transform of n points.
Path Chosen(bool inverse, long n);
// The time Prepare took for the fastest of its rounds of the path, in seconds, for the
// direction and length; 0 for a path it has not timed there. The path it keeps is the
// processor model's unless another was timed clearly faster (by more than 5 %), and no path
// was timed clearly faster than the one it keeps.
double MeasuredSeconds(bool inverse, long n, Path path);
// rfft (inverse false; scale unused) or ifftScaled (inverse true) on the chosen path.
void Transform(Path path, bool inverse, float* x, long n, const float* sinTable, const float* cosTable, float scale);
} // namespace dsp_rfft
