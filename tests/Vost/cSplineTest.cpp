// The automation curve: evaluation by interpolation type, knot order, hit testing, and
// curves with knots at the same time.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Source/Vost/cSpline.h"

namespace {

// The type is set before the knot joins a curve. No test here deletes a knot it has added.
cSplineKnot* Knot(VostTime time, float value, cSplineInterpolationType type) {
  auto* knot = new cSplineKnot(time, value);
  knot->setInterpolationType(type);
  return knot;
}

// What the call leaves in flag is not looked at; only the returned value is checked.
float ValueAt(const cSpline& curve, VostTime time) {
  bool flag = true;
  return curve.splineValue(time, flag);
}

std::vector<VostTime> Times(const cSpline& curve) {
  std::vector<VostTime> times;
  for (const cSplineKnot* k = curve.firstKnot(); k != nullptr; k = k->nextKnot())
    times.push_back(k->time());
  return times;
}

// A natural spline has zero second derivatives at its end knots. With no knot between them the
// cubic is a straight line, so time 50 of 100 gives 0.5.
TEST(cSpline, TwoCubicKnotsGiveTheStraightLineHeldAtTheEnds) {
  cSpline curve;
  curve.addKnot(Knot(0, 0.0f, kSplineCubic));
  curve.addKnot(Knot(100, 1.0f, kSplineCubic));
  EXPECT_NEAR(ValueAt(curve, 50), 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(ValueAt(curve, 200), 1.0f);
  EXPECT_FLOAT_EQ(ValueAt(curve, -10), 0.0f);
}

TEST(cSpline, HoldKnotsStep) {
  cSpline curve;
  curve.addKnot(Knot(0, 0.0f, kSplineHold));
  curve.addKnot(Knot(100, 1.0f, kSplineHold));
  EXPECT_FLOAT_EQ(ValueAt(curve, 0), 0.0f);
  // A held value lasts up to the next knot's time, and that time already belongs to the next knot.
  EXPECT_FLOAT_EQ(ValueAt(curve, 99), 0.0f);
  EXPECT_FLOAT_EQ(ValueAt(curve, 100), 1.0f);
  EXPECT_FLOAT_EQ(ValueAt(curve, 5000), 1.0f);
}

TEST(cSpline, LinearKnotLeavesAlongTheSplinesSlope) {
  cSpline curve;
  curve.addKnot(Knot(0, 0.2f, kSplineLinear));
  curve.addKnot(Knot(100, 0.6f, kSplineLinear));
  // The slope is (0.6 - 0.2) / 100 = 0.004, so 25 past the first knot gives 0.2 + 0.1 = 0.3.
  EXPECT_NEAR(ValueAt(curve, 25), 0.3f, 1e-6);
}

// Three and more knots: the natural spline's inner second derivatives solve the
// tridiagonal system. (0, 0), (10, 1), (20, 0) gives M1 = -0.03 and 0.6875 at 5 and 15. Four
// unevenly spaced knots give a 2 x 2 system, solved here by Cramer's rule.
TEST(cSpline, ThreeAndFourKnotsFollowTheNaturalCubicSpline) {
  cSpline three;
  three.addKnot(Knot(0, 0.0f, kSplineCubic));
  three.addKnot(Knot(10, 1.0f, kSplineCubic));
  three.addKnot(Knot(20, 0.0f, kSplineCubic));
  // From 40 * M1 = 6 * (-0.1 - 0.1), M1 is -0.03. Halfway along a piece the spline lies h * h / 16
  // * 0.03 = 0.1875 above the chord's 0.5.
  EXPECT_NEAR(ValueAt(three, 5), 0.6875f, 1e-6);
  EXPECT_NEAR(ValueAt(three, 15), 0.6875f, 1e-6);
  EXPECT_NEAR(ValueAt(three, 10), 1.0f, 1e-6);

  const double x[] = {0, 10, 30, 40}, y[] = {0.1, 0.8, 0.4, 0.6};
  cSpline four;
  for (int i = 0; i < 4; ++i)
    four.addKnot(Knot(static_cast<VostTime>(x[i]), static_cast<float>(y[i]), kSplineCubic));
  double h[3], d[3];
  for (int i = 0; i < 3; ++i) {
    h[i] = x[i + 1] - x[i];
    d[i] = 6 * (y[i + 1] - y[i]) / h[i];
  }
  // | 2(h0 + h1)   h1         | |M1|   |d1 - d0|
  // | h1           2(h1 + h2) | |M2| = |d2 - d1|
  const double a = 2 * (h[0] + h[1]), b = h[1], c = h[1], e = 2 * (h[1] + h[2]);
  // With widths 10, 20 and 10, r1 is -0.54, r2 is 0.24 and det is 3200, which gives M1 = -0.011625
  // and M2 = 0.007875. The zeros around them in m are the natural end conditions.
  const double r1 = d[1] - d[0], r2 = d[2] - d[1], det = a * e - b * c;
  const double m[] = {0, (r1 * e - b * r2) / det, (a * r2 - c * r1) / det, 0};
  for (VostTime t = 0; t < 40; t += 3) {
    // A knot's time belongs to the piece it starts, so t = 30 uses the last piece with u = 0.
    const int i = t < 10 ? 0 : (t < 30 ? 1 : 2);
    const double u = static_cast<double>(t) - x[i];
    // The piece's cubic expanded around its left knot: the chord's slope corrected by both second
    // derivatives, then the square and cube terms.
    const double expected = y[i] + u * ((y[i + 1] - y[i]) / h[i] - (2 * h[i] * m[i] + h[i] * m[i + 1]) / 6) +
                            u * u * m[i] / 2 + u * u * u * (m[i + 1] - m[i]) / (6 * h[i]);
    EXPECT_NEAR(ValueAt(four, t), expected, 1e-5) << "at " << t;
  }
}

// Unclamped, the natural spline through these knots has second derivative -0.012 at both inner
// knots and would reach 1.15 at time 15. The loop also runs past both ends of the curve.
TEST(cSpline, OvershootIsClamped) {
  cSpline curve;
  curve.addKnot(Knot(0, 0.0f, kSplineCubic));
  curve.addKnot(Knot(10, 1.0f, kSplineCubic));
  curve.addKnot(Knot(20, 1.0f, kSplineCubic));
  curve.addKnot(Knot(30, 0.0f, kSplineCubic));
  for (VostTime t = -5; t < 40; ++t) {
    const float v = ValueAt(curve, t);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(cSpline, KnotsAtTheSameTimeStayFiniteAndStep) {
  cSpline curve;
  curve.addKnot(Knot(0, 0.1f, kSplineCubic));
  curve.addKnot(Knot(100, 0.9f, kSplineCubic));
  curve.addKnot(Knot(100, 0.3f, kSplineCubic));  // goes before the first knot at 100
  curve.addKnot(Knot(100, 0.5f, kSplineCubic));
  curve.addKnot(Knot(200, 0.7f, kSplineCubic));
  // Each added knot goes in front of those already at its time, so the three at 100 stand as 0.5,
  // 0.3, 0.9.
  EXPECT_EQ(curve.firstKnot()->nextKnot()->value(), 0.5f);
  for (const cSplineKnot* k = curve.firstKnot(); k != nullptr; k = k->nextKnot()) {
    // Knots at one time are zero apart, and dividing by that width would put infinities or NaNs
    // into the coefficients.
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(std::isfinite(k->getCoefficients()[i]));
  }
  for (VostTime t = -10; t < 300; t += 7)
    EXPECT_TRUE(std::isfinite(ValueAt(curve, t))) << t;
  // The last knot in list order at a shared time decides the value there, and the curve leaves
  // from it: halfway from 0.9 to 0.7 is 0.8.
  EXPECT_FLOAT_EQ(ValueAt(curve, 100), 0.9f);
  EXPECT_NEAR(ValueAt(curve, 150), 0.8f, 1e-6);
}

TEST(cSpline, SingleKnotHoldsItsValueFromItsTime) {
  cSpline curve;
  curve.addKnot(Knot(10, 0.7f, kSplineCubic));
  // Before the first knot the curve reads 0, not that knot's value; after the last knot the value
  // is held.
  EXPECT_FLOAT_EQ(ValueAt(curve, 9), 0.0f);
  EXPECT_FLOAT_EQ(ValueAt(curve, 10), 0.7f);
  EXPECT_FLOAT_EQ(ValueAt(curve, 1000), 0.7f);
}

TEST(cSpline, ChangingAKnotsTimeKeepsTheListInOrder) {
  cSpline curve;
  cSplineKnot* a = Knot(0, 0.0f, kSplineCubic);
  cSplineKnot* b = Knot(100, 0.5f, kSplineCubic);
  cSplineKnot* c = Knot(200, 1.0f, kSplineCubic);
  curve.addKnot(a);
  curve.addKnot(b);
  curve.addKnot(c);
  // The knot moves within the list when its new time passes its neighbours: here from first to
  // last, and with -5 back to the front.
  curve.changeKnotValues(a, 250, 0.2f);
  EXPECT_EQ(Times(curve), (std::vector<VostTime>{100, 200, 250}));
  curve.changeKnotValues(a, -5, 0.2f);
  EXPECT_EQ(Times(curve), (std::vector<VostTime>{-5, 100, 200}));
  EXPECT_EQ(curve.firstKnot(), a);
  curve.changeKnotValues(c, 150, 1.0f);
  EXPECT_EQ(Times(curve), (std::vector<VostTime>{-5, 100, 150}));
  curve.changeKnotValues(c, 150, 1.0f);
  // Nothing in this test evaluates the curve, so the coefficients must count as valid after the
  // change calls alone, the last of which repeats the values c already has.
  EXPECT_TRUE(curve.coefficientsValid());
  curve.removeKnot(a);
  EXPECT_EQ(curve.firstKnot(), b);
  EXPECT_EQ(curve.knotCount(), 2);
  // Removing null changes nothing: the count is still 2 below.
  curve.removeKnot(nullptr);
  // A null second argument puts the knot at the front. moveKnot does not sort: c at 150 now stands
  // before b at 100.
  curve.moveKnot(c, nullptr);
  EXPECT_EQ(curve.firstKnot(), c);
  EXPECT_EQ(curve.knotCount(), 2);
}

TEST(cSpline, KnotAroundIncludesTheLowerAndExcludesTheUpperTimeBound) {
  cSpline curve;
  cSplineKnot* early = Knot(90, 0.5f, kSplineHold);
  curve.addKnot(early);
  curve.addKnot(Knot(110, 0.5f, kSplineHold));
  // The times searched run from 90 up to but not including 110, so the knot at 90 is found.
  EXPECT_EQ(curve.knotAround(100, 0.5f, 10, 0.01f), early);
  // A curve with only the knot at 110 checks the upper bound alone, with no earlier knot to be
  // found instead.
  cSpline late;
  late.addKnot(Knot(110, 0.5f, kSplineHold));
  EXPECT_EQ(late.knotAround(100, 0.5f, 10, 0.01f), nullptr);
  // The time fits but the value does not: 0.5 is 0.2 away from 0.7, and only 0.1 is allowed.
  EXPECT_EQ(curve.knotAround(100, 0.7f, 10, 0.1f), nullptr);
}

TEST(cSpline, EmptyCurveIsZero) {
  cSpline curve;
  EXPECT_FLOAT_EQ(ValueAt(curve, 0), 0.0f);
  EXPECT_EQ(curve.firstKnot(), nullptr);
}

}  // namespace
