#include "search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "varnok_mod.h"

float distance(float lon1, float lat1, float lon2, float lat2) {
  const float s1 = std::sin((lat1 - lat2) * 0.5f);
  const float c2 = std::cos(lat2);
  const float c1 = std::cos(lat1);
  const float s2 = std::sin((lon1 - lon2) * 0.5f);
  const float a = s1 * s1 + ((c2 * c1) * s2) * s2;
  const float t = std::atan2(std::sqrt(a), std::sqrt(1.0f - a));
  return (2.0f * t) * 6371.0f;
}

namespace search {

namespace {

constexpr double kRadius = 6371.0;
constexpr std::size_t kLeaf = 8;

// Outside these bounds the rounding of `distance` is not covered by the slack below, so such
// pixels are scanned one by one and such stations get the plain scan. With both latitudes
// within +-pi/2 every term of the haversine sum is non-negative, and with longitudes within
// +-16 rad the rounding of the longitude difference stays below 2e-6 rad.
constexpr float kLatMax = 1.5707962f;  // the float just below pi/2
constexpr float kLonMax = 16.0f;

// Largest amount by which a single-precision `distance` below 5000 km can lie under the true
// great-circle distance between the same (float) points, with a wide margin: the rounding
// analysis gives a few metres plus a few parts in 10^6; we allow 0.5 km plus 1 part in 10^4.
double slack(double d) { return 0.5 + 1.0e-4 * d; }

// Squared chord of the unit sphere that covers every pixel whose true distance is within
// bound + slack(bound) km.
double chord2_bound(double bound) {
  const double theta = (bound + slack(bound)) / (2.0 * kRadius);
  if (!(theta < 1.5)) return 5.0;  // beyond a quarter turn: no pruning (chord^2 is at most 4)
  const double c = 2.0 * std::sin(theta);
  return c * c * (1.0 + 1.0e-9) + 1.0e-18;
}

void unit_vector(float lon, float lat, double* c) {
  const double lo = lon;
  const double la = lat;
  c[0] = std::cos(la) * std::cos(lo);
  c[1] = std::cos(la) * std::sin(lo);
  c[2] = std::sin(la);
}

// Coordinates (radians) for which the tree's bound on the rounding of `distance` holds.
bool tame(float lon, float lat) { return std::fabs(lat) <= kLatMax && std::fabs(lon) <= kLonMax; }

}  // namespace

void full_scan(const GridView& g, float slon, float slat, float& best, int& ib, int& jb) {
  for (int i = 1; i <= g.Ni; ++i) {
    for (int j = 1; j <= g.Nj; ++j) {
      const std::size_t p = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(g.Ni) * (j - 1);
      if (!g.eligible(p)) continue;
      const float d = distance(g.lon[p], g.lat[p], slon, slat);
      if (d >= 0.0f && d < best) {
        best = d;
        ib = i;
        jb = j;
      }
    }
  }
}

struct PixelIndex::Query {
  float slon, slat;
  double c[3];
  float start;      // the caller's start distance: a winner must lie strictly below it
  bool found = false;
  float best = 0.0f;
  std::int32_t key = 0;
  double r2;        // squared chord beyond which no pixel can win

  void consider(const Point& p, bool prune) {
    if (prune) {
      const double dx = p.c[0] - c[0], dy = p.c[1] - c[1], dz = p.c[2] - c[2];
      if (dx * dx + dy * dy + dz * dz > r2) return;
    }
    const float d = distance(p.lon, p.lat, slon, slat);
    if (!(d >= 0.0f && d < start)) return;
    if (!found || d < best || (d == best && p.key < key)) {
      found = true;
      best = d;
      key = p.key;
      r2 = chord2_bound(best);
    }
  }
};

void PixelIndex::clear() {
  built_ = false;
  Nj_ = 0;
  pts_.clear();
  odd_.clear();
}

void PixelIndex::build(const GridView& g) {
  clear();
  Nj_ = g.Nj;
  std::size_t eligible = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(g.Ni) * g.Nj; ++p) eligible += g.eligible(p) ? 1 : 0;
  pts_.reserve(eligible);
  for (int j = 1; j <= g.Nj; ++j) {
    for (int i = 1; i <= g.Ni; ++i) {
      const std::size_t p = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(g.Ni) * (j - 1);
      if (!g.eligible(p)) continue;
      const float lon = g.lon[p];
      const float lat = g.lat[p];
      // A NaN coordinate makes every distance NaN, which never passes the comparisons.
      if (std::isnan(lon) || std::isnan(lat)) continue;
      Point pt{};
      pt.lon = lon;
      pt.lat = lat;
      pt.key = static_cast<std::int32_t>((i - 1) * g.Nj + (j - 1));
      if (tame(lon, lat)) {
        unit_vector(lon, lat, pt.c);
        pts_.push_back(pt);
      } else {
        odd_.push_back(pt);
      }
    }
  }
  build_range(0, pts_.size());
  built_ = true;
}

void PixelIndex::build_range(std::size_t lo, std::size_t hi) {
  while (hi - lo > kLeaf) {
    // Split along the axis of widest spread, judged on a sample; any axis keeps the result exact.
    double mn[3] = {2, 2, 2}, mx[3] = {-2, -2, -2};
    const std::size_t step = std::max<std::size_t>(1, (hi - lo) / 64);
    for (std::size_t p = lo; p < hi; p += step) {
      for (int a = 0; a < 3; ++a) {
        mn[a] = std::min(mn[a], pts_[p].c[a]);
        mx[a] = std::max(mx[a], pts_[p].c[a]);
      }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (mx[a] - mn[a] > mx[axis] - mn[axis]) axis = a;
    const std::size_t mid = lo + (hi - lo) / 2;
    std::nth_element(pts_.begin() + lo, pts_.begin() + mid, pts_.begin() + hi,
                     [axis](const Point& a, const Point& b) { return a.c[axis] < b.c[axis]; });
    pts_[mid].axis = axis;
    build_range(lo, mid);
    lo = mid + 1;
  }
}

void PixelIndex::visit(Query& q, std::size_t lo, std::size_t hi) const {
  while (hi - lo > kLeaf) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const Point& m = pts_[mid];
    const double diff = q.c[m.axis] - m.c[m.axis];
    // Nearer side first so that the bound shrinks early; the far side holds only points at
    // least |diff| away along this axis.
    if (diff < 0) {
      visit(q, lo, mid);
      q.consider(m, true);
      if (diff * diff > q.r2) return;
      lo = mid + 1;
    } else {
      visit(q, mid + 1, hi);
      q.consider(m, true);
      if (diff * diff > q.r2) return;
      hi = mid;
    }
  }
  for (std::size_t p = lo; p < hi; ++p) q.consider(pts_[p], true);
}

void PixelIndex::search(float slon, float slat, float& best, int& ib, int& jb) const {
  // Nothing is both non-negative and strictly below a start value of 0 or less (or NaN).
  if (!(best > 0.0f)) return;
  Query q{};
  q.slon = slon;
  q.slat = slat;
  q.start = best;
  if (tame(slon, slat)) {
    unit_vector(slon, slat, q.c);
    q.r2 = chord2_bound(best);
    visit(q, 0, pts_.size());
  } else {
    for (const Point& p : pts_) q.consider(p, false);
  }
  for (const Point& p : odd_) q.consider(p, false);
  if (q.found) {
    best = q.best;
    ib = q.key / Nj_ + 1;
    jb = q.key % Nj_ + 1;
  }
}

}  // namespace search

// ---------------------------------------------------------------------------------------------
// The three grids
// ---------------------------------------------------------------------------------------------
search::GridView search::view_10km() {
  return {NS1, NS2, param_10km.lon10.span(), param_10km.lat10.span(), param_10km.glm1.span(),
          param_10km.mask10.span()};
}
search::GridView search::view_stat() {
  return {NS1, NS2, para_stat.s_lon.span(), para_stat.s_lat.span(), para_stat.s_glm.span(),
          para_stat.s_mask.span()};
}
search::GridView search::view_model() {
  return {NM1, NM2, param_25.lon25.span(), param_25.lat25.span(), param_25.sol25.span(), param_25.msk25.span()};
}

namespace {

using search::view_10km;
using search::view_model;
using search::view_stat;

search::PixelIndex index_10km;
search::PixelIndex index_stat;
search::PixelIndex index_model;

const search::PixelIndex& ready(search::PixelIndex& idx, search::GridView (*view)()) {
  if (!idx.built()) idx.build(view());
  return idx;
}

}  // namespace

void index_10km_grid() { index_10km.build(view_10km()); }
void index_stat_grid() { index_stat.build(view_stat()); }
void index_model_grid() { index_model.build(view_model()); }

void nearste_pixel_10km(int /*n: always 1*/, int k) {
  auto& t = indic_25_5;
  ready(index_10km, view_10km).search(t.a_lon(k), t.a_lat(k), t.d_pix(1, k), t.i_pix(1, k), t.j_pix(1, k));
}

void nearste_pixel_s(int n, int k) {
  if (n != 1) return;
  auto& t = indic_25_5;
  ready(index_stat, view_stat).search(t.a_lon(k), t.a_lat(k), t.d_stat(1, k), t.i_stat(1, k), t.j_stat(1, k));
}

void nearste_pixel(int n, int k) {
  auto& t = indic_25_5;
  if (n == 1) {
    ready(index_model, view_model).search(t.a_lon(k), t.a_lat(k), t.d_pix(1, k), t.i_pix(1, k), t.j_pix(1, k));
    return;
  }
  if (n < 2 || n > 4) return;
  const int I = t.i_pix(n - 1, k);
  const int J = t.j_pix(n - 1, k);
  const float D = t.d_pix(n - 1, k);
  const float slon = t.a_lon(k);
  const float slat = t.a_lat(k);
  const search::GridView model = view_model();
  for (int i = std::max(1, I - 5); i <= std::min(NM1, I + 5); ++i) {
    for (int j = std::max(1, J - 5); j <= std::min(NM2, J + 5); ++j) {
      const std::size_t p = decltype(param_25.sol25)::offset(i, j);
      if (!model.eligible(p)) continue;
      const float d = distance(model.lon[p], model.lat[p], slon, slat);
      if (d >= D && d < t.d_pix(n, k) && !(i == I && j == J)) {
        t.d_pix(n, k) = d;
        t.i_pix(n, k) = i;
        t.j_pix(n, k) = j;
      }
    }
  }
}
