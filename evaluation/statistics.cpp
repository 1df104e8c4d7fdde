/*
 * Two families share one set of formulas, all with divisor n rather than n - 1: station statistics
 * over entries 1..n, and pixel statistics over the pixels in_pixel_set accepts. Every pixel
 * function walks that set through for_pixel_set. The correlation functions build on the covariance
 * and standard deviation functions, which recompute the means on each call.
 */
#include "statistics.h"

#include <cmath>

namespace stats {

namespace {

// Floor for both standard deviations: for a constant, non-empty input cov is 0 and std gives
// 1.0e-6, so corr returns 0 / 1.0e-12 = 0 instead of dividing by zero.
constexpr float SD_FLOOR = 1.0e-6f;

// Larger of the floor and v; a NaN passes through unchanged.
float floor_sd(float v) { return v < SD_FLOOR ? SD_FLOOR : v; }

bool in_pixel_set(int i, int j) { return para_stat.s_mask(i, j) == 1.0f && para_stat.s_nb(i, j) >= 1.0f; }

// Calls f(i, j) on every pixel of the set, storage order.
template <class F>
void for_pixel_set(F&& f) {
  for (int j = 1; j <= NS2; ++j)
    for (int i = 1; i <= NS1; ++i)
      if (in_pixel_set(i, j)) f(i, j);
}

}  // namespace

float ave(const StationVector& x, int n) {
  const float N = static_cast<float>(n);
  float s = 0.0f;
  // Dividing each term by N before adding keeps the partial sums near the size of the mean rather
  // than of the total.
  for (int i = 1; i <= n; ++i) s += x(i) / N;
  return s;
}

float std(const StationVector& x, int n) {
  const float N = static_cast<float>(n);
  const float m = ave(x, n);
  float s = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float d = x(i) - m;
    s += d * d / N;
  }
  return floor_sd(std::sqrt(s));
}

float cov(const StationVector& x, const StationVector& y, int n) {
  const float N = static_cast<float>(n);
  const float mx = ave(x, n);
  const float my = ave(y, n);
  float s = 0.0f;
  for (int i = 1; i <= n; ++i) s += (x(i) - mx) * (y(i) - my) / N;
  return s;
}

float corr(const StationVector& x, const StationVector& y, int n) {
  return cov(x, y, n) / (stats::std(x, n) * stats::std(y, n));
}

float rmse(const StationVector& x, const StationVector& y, int n) {
  float s = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float d = x(i) - y(i);
    s += d * d;
  }
  return std::sqrt(s / static_cast<float>(n));
}

float pave(const PixelField& a) {
  float s = 0.0f;
  float m = 0.0f;
  for_pixel_set([&](int i, int j) {
    s += a(i, j);
    m += 1.0f;
  });
  // m counts pixels in a float; the largest possible set, 386 * 498 = 192228 pixels, is well below
  // 2^24, so the count stays exact.
  return s / m;
}

float pstd(const PixelField& a) {
  const float mu = pave(a);
  float s = 0.0f;
  float m = 0.0f;
  for_pixel_set([&](int i, int j) {
    const float d = a(i, j) - mu;
    s += d * d;
    m += 1.0f;
  });
  return floor_sd(std::sqrt(s / m));
}

float pcov(const PixelField& a, const PixelField& b) {
  const float mua = pave(a);
  const float mub = pave(b);
  float s = 0.0f;
  float m = 0.0f;
  for_pixel_set([&](int i, int j) {
    s += (a(i, j) - mua) * (b(i, j) - mub);
    m += 1.0f;
  });
  return s / m;
}

float pcorr(const PixelField& a, const PixelField& b) { return pcov(a, b) / (pstd(a) * pstd(b)); }

float prmse(const PixelField& a, const PixelField& b) {
  float s = 0.0f;
  float m = 0.0f;
  for_pixel_set([&](int i, int j) {
    const float d = a(i, j) - b(i, j);
    s += d * d;
    m += 1.0f;
  });
  return std::sqrt(s / m);
}

}  // namespace stats
