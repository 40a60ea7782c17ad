#pragma once

#include <cstdint>

// All-pole (maximum-entropy) modelling by Burg's method, and prediction with the fitted
// model. Coefficients d[0 … m−1] predict x[t] ≈ Σ d[j]·x[t − 1 − j].
//
// Every routine works in a DSPMPredictionWork that the caller owns, so two instances on two
// threads (a real-time copy and an offline render) never share scratch memory. The
// overloads without one use a work area private to the calling thread.
struct DSPMPredictionWork {
  static constexpr int kMaxLength = 2048;

  // Forward and backward prediction errors, and the previous order's coefficients.
  float fForward[kMaxLength + 1];
  float fBackward[kMaxLength + 1];
  float fPrevious[kMaxLength + 1];
  // The model of the last residue call and its mean square, used by residue2.
  float fCoefficients[kMaxLength + 1];
  float fMeanSquare;
  int32_t fOrder;
  float fRegister[kMaxLength + 1];
};

// Fits m coefficients to n samples (n ≤ 2048, 1 ≤ m < n). Returns the number of poles
// computed, or −1 when the data has no energy or a denominator vanishes (then d is left as
// it was). *xms receives the residual mean square. Stops early after pole k when the
// relative change of the mean square falls below tolerance.
long memcof(const float* data, short n, short m, float* xms, float* d, float tolerance, DSPMPredictionWork& work);
long memcof(const float* data, short n, short m, float* xms, float* d, float tolerance);

// nfut samples beyond data[n − 1], from the m most recent samples.
void predic2(const float* data, short n, const float* d, short m, float* future, short nfut,
             DSPMPredictionWork& work);
void predic2(const float* data, short n, const float* d, short m, float* future, short nfut);

// nfut samples beyond data[m − 1], data[0 … m − 1] being the register (data[m − 1] the most
// recent). Fed time-reversed samples it predicts backwards.
void predic(const float* data, const float* d, short m, float* future, short nfut, DSPMPredictionWork& work);
void predic(const float* data, const float* d, short m, float* future, short nfut);

// The model's power spectrum at fdt (a fraction of the sample rate):
// xms / |1 − Σ d[k]·e^(i·2π·fdt·(k+1))|².
float evlmem(float fdt, const float* d, short m, float xms);

// residual[j] = data[j] − the one-step prediction from the preceding samples, with a model
// of up to m poles fitted to the data; the first entries, which have no full history, take
// the last residuals in reverse order. When no model can be fitted the residual is left as
// it was.
void residue(const float* data, float* residual, short n, short m, DSPMPredictionWork& work);
void residue(const float* data, float* residual, short n, short m);

// n/2 values of the spectrum of the last residue model, from 0 up to half the sample rate.
void residue2(const float* ignored, float* spectrum, short n, short m, DSPMPredictionWork& work);
void residue2(const float* ignored, float* spectrum, short n, short m);
