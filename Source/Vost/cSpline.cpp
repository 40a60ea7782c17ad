/*
 * Keeps an automation curve as a doubly linked list of knots that it owns, and turns it into
 * polynomial segments for evaluation. An edit changes the list or a knot and then calls Changed,
 * which rebuilds the whole curve's coefficients: computeCoeffs cuts the list into runs of strictly
 * rising times and ComputeRun solves each run. splineValue only walks to the last knot at or
 * before the time and evaluates the coefficients stored there.
 */
#include "Source/Vost/cSpline.h"

#include <algorithm>
#include <vector>

cSpline::~cSpline() {
  cSplineKnot* knot = fFirstKnot;
  while (knot != nullptr) {
    cSplineKnot* next = knot->nextKnot();
    delete knot;
    knot = next;
  }
}

void cSpline::Link(cSplineKnot* knot, cSplineKnot* after) {
  cSplineKnot* next = after == nullptr ? fFirstKnot : after->nextKnot();
  knot->setPreviousKnot(after);
  knot->setNextKnot(next);
  if (next != nullptr)
    next->setPreviousKnot(knot);
  if (after == nullptr)
    fFirstKnot = knot;
  else
    after->setNextKnot(knot);
}

// The knot must be in this curve: one without a previous knot is taken for the head, so a foreign
// knot would replace fFirstKnot.
void cSpline::Unlink(cSplineKnot* knot) {
  cSplineKnot* previous = knot->previousKnot();
  cSplineKnot* next = knot->nextKnot();
  if (previous == nullptr)
    fFirstKnot = next;
  else
    previous->setNextKnot(next);
  if (next != nullptr)
    next->setPreviousKnot(previous);
  knot->setPreviousKnot(nullptr);
  knot->setNextKnot(nullptr);
}

// An empty curve keeps the flag false, because computeCoeffs returns before setting it.
void cSpline::Changed() {
  fCoefficientsValid = false;
  computeCoeffs();
}

void cSpline::addKnot(cSplineKnot* knot, cSplineKnot* after) {
  Link(knot, after);
  ++fKnotCount;
  Changed();
}

void cSpline::addKnot(cSplineKnot* knot) {
  cSplineKnot* after = nullptr;
  for (cSplineKnot* k = fFirstKnot; k != nullptr && k->time() < knot->time(); k = k->nextKnot())
    after = k;
  addKnot(knot, after);
}

void cSpline::removeKnot(cSplineKnot* knot) {
  if (knot == nullptr)
    return;
  Unlink(knot);
  --fKnotCount;
  delete knot;
  Changed();
}

void cSpline::moveKnot(cSplineKnot* knot, cSplineKnot* after) {
  if (knot == nullptr || knot == after)
    return;
  // Unlinking comes first because `after` may be the knot's present predecessor, whose next
  // pointer must no longer lead to this knot when Link reads it.
  Unlink(knot);
  Link(knot, after);
  Changed();
}

void cSpline::changeKnotValues(cSplineKnot* knot, VostTime time, float value) {
  if (knot == nullptr || (knot->time() == time && knot->value() == value))
    return;
  knot->setTime(time);
  knot->setValue(value);
  cSplineKnot* previous = knot->previousKnot();
  cSplineKnot* next = knot->nextKnot();
  // A knot moved earlier stops behind knots at its new time, one moved later stops before them.
  // With times 0, 10, 20, 30, changing 30 to 10 walks back over 20 and links the knot after the
  // old 10.
  if (previous != nullptr && previous->time() > time) {
    cSplineKnot* after = previous;
    while (after != nullptr && after->time() > time)
      after = after->previousKnot();
    Unlink(knot);
    Link(knot, after);
  } else if (next != nullptr && next->time() < time) {
    cSplineKnot* after = next;
    while (after->nextKnot() != nullptr && after->nextKnot()->time() < time)
      after = after->nextKnot();
    Unlink(knot);
    Link(knot, after);
  }
  Changed();
}

void cSpline::setKnotInterpolationType(cSplineKnot* knot, cSplineInterpolationType type) {
  if (knot == nullptr)
    return;
  knot->setInterpolationType(type);
  Changed();
}

cSplineKnot* cSpline::knotAround(VostTime time, float value, VostTime timeTolerance,
                                 float valueTolerance) const {
  const float low = value - valueTolerance;
  const float high = value + valueTolerance;
  for (cSplineKnot* k = fFirstKnot; k != nullptr; k = k->nextKnot()) {
    const bool timeNear = k->time() >= time - timeTolerance && k->time() < time + timeTolerance;
    if (timeNear && k->value() >= low && k->value() <= high)
      return k;
  }
  return nullptr;
}

namespace {

// A natural cubic spline through knots[first .. last] (strictly increasing times): the
// second derivatives by the tridiagonal system, then each segment's coefficients.
void ComputeRun(const std::vector<cSplineKnot*>& knots, size_t first, size_t last) {
  const size_t n = last - first + 1;
  std::vector<double> x(n), y(n), h(n, 0.0), d(n, 0.0), m(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>(knots[first + i]->time());
    y[i] = static_cast<double>(knots[first + i]->value());
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    h[i] = x[i + 1] - x[i];
    d[i] = 6.0 * (y[i + 1] - y[i]) / h[i];
  }
  // The end values of m stay 0, so two knots give a straight line. For times 0, 10, 20 and values
  // 0, 1, 0, d is 0.6 and -0.6, diag[1] is 40, rhs[1] is -1.2 and m[1] is -0.03.
  if (n > 2) {
    std::vector<double> diag(n, 0.0), rhs(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
      diag[i] = 2.0 * (h[i - 1] + h[i]);
      rhs[i] = d[i] - d[i - 1];
    }
    for (size_t i = 2; i + 1 < n; ++i) {
      const double factor = h[i - 1] / diag[i - 1];
      diag[i] -= factor * h[i - 1];
      rhs[i] -= factor * rhs[i - 1];
    }
    // Here n - 2 is at least 1, and stopping at 1 keeps the unsigned index from wrapping.
    for (size_t i = n - 2; i >= 1; --i) {
      const double above = i + 2 < n ? h[i] * m[i + 1] : 0.0;
      m[i] = (rhs[i] - above) / diag[i];
    }
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const double dy = static_cast<double>(static_cast<float>(y[i + 1] - y[i]));
    // In the example above the first segment gets c1 = 0.1 + 0.05 = 0.15, then 0 and -0.0005,
    // which gives 1.5 - 0.5 = 1 at the next knot.
    const double c1 = dy / h[i] - (2.0 * h[i] * m[i] + h[i] * m[i + 1]) / 6.0;
    knots[first + i]->setCoefficients(static_cast<float>(y[i]), static_cast<float>(c1),
                                      static_cast<float>(m[i] / 2.0),
                                      static_cast<float>((m[i + 1] - m[i]) / (6.0 * h[i])));
  }
  cSplineKnot* lastKnot = knots[last];
  // Constant coefficients hold the last value after the curve's end, whatever the knot's
  // interpolation type.
  lastKnot->setCoefficients(lastKnot->value(), 0.0f, 0.0f, 0.0f);
}

}  // namespace

// Knots that share a time end one run and begin the next: the zero-width segment between
// them is a step, so no division by a zero width ever happens.
void cSpline::computeCoeffs() {
  std::vector<cSplineKnot*> knots;
  knots.reserve(static_cast<size_t>(std::max(fKnotCount, 0)));
  for (cSplineKnot* k = fFirstKnot; k != nullptr; k = k->nextKnot())
    knots.push_back(k);
  if (knots.empty())
    return;
  size_t runStart = 0;
  for (size_t i = 0; i < knots.size(); ++i) {
    // Times 0, 5, 5, 9 give the runs 0..1 and 2..3. A time that goes backwards ends a run too, so
    // h stays above zero.
    const bool runEnds = i + 1 == knots.size() || knots[i + 1]->time() <= knots[i]->time();
    if (!runEnds)
      continue;
    ComputeRun(knots, runStart, i);
    runStart = i + 1;
  }
  fCoefficientsValid = true;
}

float cSpline::splineValue(VostTime time, bool&) const {
  const double t = static_cast<double>(time);
  const cSplineKnot* segment = nullptr;
  // Of knots that share a time the last one is chosen, so a step has its new value at that very
  // time.
  for (const cSplineKnot* k = fFirstKnot; k != nullptr && static_cast<double>(k->time()) <= t;
       k = k->nextKnot())
    segment = k;
  if (segment == nullptr)
    return 0.0f;
  const float* c = segment->getCoefficients();
  const double dt = t - static_cast<double>(segment->time());
  double value = c[0];
  if (segment->interpolationType() == kSplineLinear)
    value = c[0] + dt * c[1];
  else if (segment->interpolationType() != kSplineHold)
    value = c[0] + dt * (c[1] + dt * (c[2] + dt * c[3]));
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}
