/*
 * Turns a model-grid field into station values, each the mean over the station's four model pixels
 * weighted by inverse distance.
 */
#include "interpolation.h"

#include <algorithm>

void extrapol(const Grid<float, NM1, NM2>& F, Grid<float, NSTA>& OUT) {
  const auto& t = indic_25_5;
  OUT.fill(0.0f);
  for (int k = 1; k <= t.nobs; ++k) {
    double num = 0.0;
    double wsum = 0.0;
    for (int n = 1; n <= 4; ++n) {
      // The floor keeps a zero distance from dividing by zero.
      const float e = std::max(1.0e-7f, t.d_pix(n, k));
      const double w = 1.0 / static_cast<double>(e);
      num += static_cast<double>(F(t.i_pix(n, k), t.j_pix(n, k))) * w;
      wsum += w;
    }
    OUT(k) = static_cast<float>(num / std::max(1.0e-7, wsum));
  }
}
