#include "projection.h"

#include <cmath>

namespace {

constexpr float DEG_TO_RAD = 0.017453289f;
constexpr float E = 0.08181919f;       // eccentricity of WGS84
constexpr float HALF_E = 0.0409096f;   // e / 2
constexpr float TWO_A = 12756.274f;    // twice the equatorial radius, km
constexpr float QUARTER_PI = 0.785398f;

// Constant part, from the folded values at the latitude of true scale (71 S).
constexpr float COS_PHI_C = 0.32556838f;
constexpr float ONE_MINUS_E2_SIN2_PHI_C = 0.9940152f;
constexpr float SQRT_K = 1.0033566f;  // sqrt((1 + e)^(1 + e) (1 - e)^(1 - e))
constexpr float TWO_T_C = 0.33681455f;

struct Scale {
  float factor;  // 2a m_c sqrt(K) / (2 t_c)
  Scale() {
    const float m_c = COS_PHI_C / std::sqrt(ONE_MINUS_E2_SIN2_PHI_C);
    factor = TWO_A * m_c * SQRT_K / TWO_T_C;
  }
};

const Scale& scale() {
  static const Scale s;
  return s;
}

}  // namespace

void stereosouth_inverse(float lon, float lat, float lon0, float& x, float& y) {
  const float phi = lat * DEG_TO_RAD;
  const float es = E * std::sin(phi);
  const float t = std::tan(QUARTER_PI + phi / 2.0f) / std::pow((1.0f + es) / (1.0f - es), HALF_E);
  const float rho = scale().factor * t / SQRT_K;
  const float lambda = (lon - (lon0 - 90.0f)) * DEG_TO_RAD;
  x = rho * std::sin(lambda);
  y = rho * std::cos(lambda);
}
