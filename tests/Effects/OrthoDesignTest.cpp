// The shared design formulas of the rotation-form two-pole section, in both precisions its
// users keep: the low-pass passes 0 Hz at unity and blocks half the rate, the high-pass the
// reverse, and the pole lies inside the unit circle (over the resonances the section's
// bounds allow, 1.1 and up).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Effects/OrthoSection.h"

namespace {

// The settled output of the section for a constant (sign = 1) or alternating (sign = -1)
// unit input, with the weights held fixed.
template <class T>
T SettledOutput(const OrthoPoleOf<T>& pole, const OrthoWeightsOf<T>& w, int sign) {
  T x1 = 0, x2 = 0, y = 0;
  T u = 1;
  for (int i = 0; i < 20000; ++i) {
    y = w.d0 * u + w.d1 * x1 + w.d2 * x2;
    const T a = x1;
    x1 = pole.c * a + pole.s * x2 + u;
    x2 = pole.c * x2 - pole.s * a;
    u *= static_cast<T>(sign);
  }
  return std::fabs(y);
}

template <class T>
void ExpectResponses(double tolerance) {
  const struct {
    float f;
    float g;
  } cases[] = {{0.01f, 1.1f}, {0.05f, 1.4142f}, {0.2f, 4.0f}, {0.45f, 1.1f}};
  for (const auto& c : cases) {
    const float w = 2.0f * std::tan(std::numbers::pi_v<float> * c.f);
    const OrthoPoleOf<T> pole = OrthoRotationPole<T>(w, c.g);
    EXPECT_LT(pole.c * pole.c + pole.s * pole.s, T(1)) << c.f;
    EXPECT_NEAR(SettledOutput(pole, OrthoLowPassWeights(pole), 1), 1.0, tolerance) << c.f;
    EXPECT_NEAR(SettledOutput(pole, OrthoLowPassWeights(pole), -1), 0.0, tolerance) << c.f;
    EXPECT_NEAR(SettledOutput(pole, OrthoHighPassWeights(pole), -1), 1.0, tolerance) << c.f;
    EXPECT_NEAR(SettledOutput(pole, OrthoHighPassWeights(pole), 1), 0.0, tolerance) << c.f;
  }
}

TEST(OrthoDesign, LowAndHighPassGainsInDoublePrecision) { ExpectResponses<double>(1e-9); }

TEST(OrthoDesign, LowAndHighPassGainsInSinglePrecision) { ExpectResponses<float>(2e-3); }

}  // namespace
