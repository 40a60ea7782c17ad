#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// The two-pole filter of the equaliser-type effects as its formulas read, in double
// precision: the design (bounds, bilinear pole, zeros, taps, scale) and the coupled
// recursion with its glide, for a stereo pair.
namespace OrthoModel {

enum class Response { kLowPass, kHighPass, kAllPass };

struct Coefficients {
  double poleImag = 0, poleReal = 0, direct = 0, realTap = 0, imagTap = 0;
};

// fn in cycles per sample, g the resonance; direct and weight mix the input back in
// (direct + weight * response), as the shelves and the peaking form do.
inline Coefficients Design(Response response, double fn, double g, double direct = 0.0,
                           double weight = 1.0) {
  fn = std::clamp(std::fabs(fn), 0.0001, 0.4999);
  g = std::max(std::fabs(g), 1.1);
  const double w = 2.0 * std::tan(std::numbers::pi * fn);
  const double d = 1.0 / g;
  const double a = -d * w / 2.0;
  const double b = (1.0 - d * d) * w / 2.0;
  const double den = (1.0 - a) * (1.0 - a) + b * b;
  const double pr = ((1.0 + a) * (1.0 - a) - b * b) / den;
  const double pi = 2.0 * b / den;
  double c2 = 0, c3 = 0, m = 0;
  switch (response) {
    case Response::kLowPass:
      c2 = 2.0 * (pr + 1.0);
      c3 = (pi * pi - (pr + 1.0) * (pr + 1.0)) / pi;
      m = ((1.0 - pr) * (1.0 - pr) + pi * pi) / 4.0;
      break;
    case Response::kHighPass:
      c2 = 2.0 * (pr - 1.0);
      c3 = (pi * pi - (pr - 1.0) * (pr - 1.0)) / pi;
      m = ((1.0 + pr) * (1.0 + pr) + pi * pi) / 4.0;
      break;
    case Response::kAllPass: {
      const double mm = pr * pr + pi * pi;
      c2 = 2.0 * (pr - pr / mm);
      c3 = (mm - 1.0 / mm - c2 * pr) / pi;
      // |(1 - P)(1 - P*)| / |(1 - 1/P)(1 - 1/P*)|, worked out in full.
      const double num = (1.0 - pr) * (1.0 - pr) + pi * pi;
      const double ir = pr / mm, ii = -pi / mm;
      m = num / ((1.0 - ir) * (1.0 - ir) + ii * ii);
      break;
    }
  }
  return {pi, pr, m * weight + direct, c2 * m * weight, c3 * m * weight};
}

class Filter {
 public:
  void SetTargets(const Coefficients& c) { fTarget = c; }

  // One frame; returns left and right.
  std::pair<double, double> Step(double xl, double xr) {
    const double yl = fNow.direct * xl + fNow.realTap * fU[0] + fNow.imagTap * fV[0];
    const double yr = fNow.direct * xr + fNow.realTap * fU[1] + fNow.imagTap * fV[1];
    const double x[2] = {xl, xr};
    for (int ch = 0; ch < 2; ++ch) {
      const double u = fNow.poleReal * fU[ch] + fNow.poleImag * fV[ch] + x[ch];
      const double v = fNow.poleReal * fV[ch] - fNow.poleImag * fU[ch];
      fU[ch] = u;
      fV[ch] = v;
    }
    auto glide = [](double& now, double target) { now += (target - now) * 0.001; };
    glide(fNow.poleImag, fTarget.poleImag);
    glide(fNow.poleReal, fTarget.poleReal);
    glide(fNow.direct, fTarget.direct);
    glide(fNow.realTap, fTarget.realTap);
    glide(fNow.imagTap, fTarget.imagTap);
    return {yl, yr};
  }

  std::vector<double> Run(const std::vector<float>& in) {
    std::vector<double> out(in.size());
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
      const auto [l, r] = Step(in[i], in[i + 1]);
      out[i] = l;
      out[i + 1] = r;
    }
    return out;
  }

 private:
  Coefficients fTarget, fNow;
  double fU[2] = {0, 0}, fV[2] = {0, 0};
};

}  // namespace OrthoModel
