#pragma once

#include "DSP/DSP_Delay.h"

// Polyphase half-band resampling of one channel by 2 and 4, one frame per call.
// The first stage is a 28-tap symmetric half-band FIR (coefficient set A), the second
// stage of the 4× paths a 12-tap one (set B). A 2× round trip (US2 then DS2) delays the
// signal by 27 input frames, a 4× round trip by 33; the three delay lines (27, 33, 33)
// let the owner delay other signals by as much.
// Lanes the block paths' filter kernels work in; their work arrays have this much room
// beyond the longest run.
inline constexpr int DSP_OverSampleLanes = 8;

template <typename T>
class DSP_OverSample {
public:
  static constexpr int kLongTaps = 28;
  static constexpr int kShortTaps = 12;

  DSP_OverSample();

  // One input sample to two / four output samples, oldest first.
  void ProcessFrameUS2(T x, T& y0, T& y1);
  void ProcessFrameUS4(T x, T& y0, T& y1, T& y2, T& y3);
  // Two / four input samples (x0 the oldest) to one.
  void ProcessFrameDS2(T x0, T x1, T& y);
  void ProcessFrameDS4(T x0, T x1, T x2, T x3, T& y);

  // The same over a run of frames: x holds n input frames, y receives 2n / 4n output samples
  // (US) or x holds 2n / 4n input samples and y receives n frames (DS), oldest first. The
  // results and the state left behind are those of n single-frame calls, to the bit; the
  // filters run over the whole run at once, which vectorises.
  void ProcessBlockUS2(const T* x, T* y, int n);
  void ProcessBlockUS4(const T* x, T* y, int n);
  void ProcessBlockDS2(const T* x, T* y, int n);
  void ProcessBlockDS4(const T* x, T* y, int n);

  // Clears every line, resets its pointer, and clears the delay lines and the carried
  // sample.
  void Rewind();

  // A history written twice, at the pointer and one length above it, so that a filter
  // always reads one contiguous window: Window()[d] is the sample written d frames ago.
  template <int N>
  struct Line {
    T fData[2 * N];
    int fPointer;

    void Clear();
    void Write(T x)
    {
      fPointer = fPointer == 0 ? N - 1 : fPointer - 1;
      fData[fPointer] = x;
      fData[fPointer + N] = x;
    }
    const T* Window() const { return fData + fPointer; }
    // Writes the last N − 1 samples, oldest first, to out.
    void Unroll(T* out) const;
    // Takes the N samples that end just before `end` as the history (the last is newest).
    void Reload(const T* end);
  };

  T fA[14];
  T fAHalf[14];
  T fB[6];
  T fBHalf[6];
  Line<kLongTaps> fLongUp;
  Line<kLongTaps> fLongDown0;
  Line<kLongTaps> fLongDown1;
  Line<kShortTaps> fShortUp;
  Line<kShortTaps> fShortDown0;
  Line<kShortTaps> fShortDown1;
  T fCarried;
  DSP_Delay<T> fDelay2x;
  DSP_Delay<T> fDelay4x;
  DSP_Delay<T> fDelay4xAux;

private:
  // Frames of the block paths taken at once.
  static constexpr int kRun = 128;

  void RunUS2(const T* x, T* y, int n);
  void RunShortUp(const T* u, T* y, int n);
  void RunDS2(const T* x, T* y, int n);
  void RunShortDown(const T* x, T* y, int n);

  T LongHalfBand(const T* w) const;
  T ShortHalfBand(const T* w) const;
  T ShortDecimate(T a, T b);

  // Work space of the block paths: a line's history followed by a run of new samples, and
  // the sums being formed.
  static constexpr int kRoom = DSP_OverSampleLanes;
  T fHistory0[kLongTaps - 1 + 4 * kRun + kRoom] = {};
  T fHistory1[kLongTaps - 1 + 4 * kRun + kRoom] = {};
  T fSums[4 * kRun + kRoom] = {};
  T fStage[4 * kRun] = {};
};

extern template class DSP_OverSample<float>;
extern template class DSP_OverSample<double>;
