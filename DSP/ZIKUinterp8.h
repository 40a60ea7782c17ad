#pragma once

// Eight-point Lagrange interpolation (exact for polynomials up to degree 7). Stateless.
class ZIKUinterp8 {
public:
  // The samples come inner pair first: p0 at position 0, p1 at 1, p2 at −1, p3 at 2,
  // p4 at −2, p5 at 3, p6 at −3, p7 at 4; frac in [0, 1] is the position between p0 and
  // p1 (0 gives p0, 1 gives p1).
  float BangRef(float frac, float& p0, float& p1, float& p2, float& p3, float& p4, float& p5, float& p6,
                float& p7) const
  {
    const float u = 2.0f * frac - 1.0f;
    const float u3 = u * 0.33333334f, u5 = u * 0.2f, u7 = u * 0.14285715f;
    const float a = 1.0f - u * u;
    const float b = 1.0f - u3 * u3;
    const float c = 1.0f - u5 * u5;
    const float d = 1.0f - u7 * u7;
    return 0.59814453f * b * c * d * Pair(p0, p1, u) - 0.119628906f * a * c * d * Pair(p2, p3, u3) +
           0.023925781f * a * b * d * Pair(p4, p5, u5) - 0.0024414063f * a * b * c * Pair(p6, p7, u7);
  }

private:
  static float Pair(float x, float y, float v) { return v * (y - x) + (y + x); }
};
