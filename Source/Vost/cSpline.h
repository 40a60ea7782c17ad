#pragma once
// The curve that automates one effect parameter over time: knots (time, value in 0..1) in
// ascending time order, each with the interpolation that runs from it to the next knot.
// The coefficients are those of a natural cubic spline through the knots; knots that share
// a time split the curve there into a step, so no segment has zero width.
//
// Threads: the curve takes no lock. Every change recomputes the coefficients at once, on
// the editing thread, so evaluation only reads. The owner edits under its document's write
// lock and evaluates under the read lock (or on one thread). Change knots only through the
// curve: a knot changed behind its back leaves the coefficients stale.

#include <array>
#include <cstdint>

#include "Source/Vost/VostTime.h"

enum cSplineInterpolationType : int32_t {
  kSplineHold = 0,
  kSplineLinear = 1,
  kSplineCubic = 2,
};

class cSplineKnot {
public:
  cSplineKnot() = default;
  cSplineKnot(VostTime time, float value) : fTime(time), fValue(value) {}

  VostTime time() const { return fTime; }
  void setTime(VostTime time) { fTime = time; }
  float value() const { return fValue; }
  void setValue(float value) { fValue = value; }
  cSplineInterpolationType interpolationType() const { return fType; }
  void setInterpolationType(cSplineInterpolationType type) { fType = type; }
  cSplineKnot* nextKnot() const { return fNext; }
  void setNextKnot(cSplineKnot* knot) { fNext = knot; }
  cSplineKnot* previousKnot() const { return fPrevious; }
  void setPreviousKnot(cSplineKnot* knot) { fPrevious = knot; }
  void setCoefficients(float c0, float c1, float c2, float c3) { fCoefficients = {c0, c1, c2, c3}; }
  const float* getCoefficients() const { return fCoefficients.data(); }

private:
  VostTime fTime = 0;
  float fValue = 0.0f;
  cSplineKnot* fNext = nullptr;
  cSplineKnot* fPrevious = nullptr;
  cSplineInterpolationType fType = kSplineHold;
  std::array<float, 4> fCoefficients = {};
};

class cSpline {
public:
  cSpline() = default;
  cSpline(const cSpline&) = delete;
  cSpline& operator=(const cSpline&) = delete;
  ~cSpline();

  cSplineKnot* firstKnot() const { return fFirstKnot; }
  int32_t knotCount() const { return fKnotCount; }
  bool coefficientsValid() const { return fCoefficientsValid; }
  // 0: natural ends (no curvature at the first and last knots), the only kind there is.
  int32_t endCondition() const { return fEndCondition; }

  // The curve takes the knot. After `after`, or at the head when `after` is null.
  void addKnot(cSplineKnot* knot, cSplineKnot* after);
  // In time order: after the last knot that is strictly earlier, so before knots at the
  // same time.
  void addKnot(cSplineKnot* knot);
  // Unlinks and deletes the knot; null does nothing.
  void removeKnot(cSplineKnot* knot);
  void moveKnot(cSplineKnot* knot, cSplineKnot* after);
  // Sets a knot's time and value and moves it so the knots stay in time order.
  void changeKnotValues(cSplineKnot* knot, VostTime time, float value);
  // Changes the interpolation of a knot (and recomputes).
  void setKnotInterpolationType(cSplineKnot* knot, cSplineInterpolationType type);
  // The first knot with its time in [time - timeTolerance, time + timeTolerance) and its
  // value in [value - valueTolerance, value + valueTolerance]; null when none.
  cSplineKnot* knotAround(VostTime time, float value, VostTime timeTolerance,
                          float valueTolerance) const;
  // The value at a time, clamped to [0, 1]; 0 before the first knot. The flag is not written.
  float splineValue(VostTime time, bool& flag) const;
  void computeCoeffs();

private:
  void Link(cSplineKnot* knot, cSplineKnot* after);
  void Unlink(cSplineKnot* knot);
  void Changed();

  bool fCoefficientsValid = false;
  cSplineKnot* fFirstKnot = nullptr;
  int32_t fEndCondition = 0;
  int32_t fKnotCount = 0;
};
