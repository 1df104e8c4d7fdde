// The indexed nearest-pixel search against a plain scan written straight from the rule:
// first index outer, second inner, both ascending; a pixel is taken when its distance is
// non-negative and strictly below the best so far.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid_fixtures.h"
#include "search.h"
#include "varnok_mod.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct TestGrid {
  std::string name;
  int Ni = 0, Nj = 0;
  std::vector<float> lon, lat, f1, f2;  // radians; eligibility f1 >= 1 and f2 == 1
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(Ni) * (j - 1); }
  search::GridView view() const { return {Ni, Nj, lon, lat, f1, f2}; }
};

struct Result {
  float d;
  int i, j;
};

Result reference_scan(const TestGrid& g, float slon, float slat, float start) {
  Result r{start, -3, -4};
  for (int i = 1; i <= g.Ni; ++i) {
    for (int j = 1; j <= g.Nj; ++j) {
      const std::size_t p = g.at(i, j);
      if (!(g.f1[p] >= 1.0f && g.f2[p] == 1.0f)) continue;
      const float d = distance(g.lon[p], g.lat[p], slon, slat);
      if (d >= 0.0f && d < r.d) {
        r.d = d;
        r.i = i;
        r.j = j;
      }
    }
  }
  return r;
}

Result indexed(const search::PixelIndex& idx, float slon, float slat, float start) {
  Result r{start, -3, -4};
  idx.search(slon, slat, r.d, r.i, r.j);
  return r;
}

bool same(const Result& a, const Result& b) {
  return std::bit_cast<std::uint32_t>(a.d) == std::bit_cast<std::uint32_t>(b.d) && a.i == b.i && a.j == b.j;
}

std::string show(const Result& r) {
  return std::to_string(r.d) + " at (" + std::to_string(r.i) + "," + std::to_string(r.j) + ")";
}

// Polar grid of the program's kind, eligibility as on the statistics grid (GLM >= 1).
TestGrid polar(int Ni, int Nj, double dx, double rim, std::uint32_t seed) {
  const gridfix::MaskGrid m = gridfix::polar_grid(Ni, Nj, dx, rim, seed);
  TestGrid g{"polar" + std::to_string(Ni) + "x" + std::to_string(Nj), Ni, Nj, {}, {}, {}, {}};
  for (std::size_t p = 0; p < m.lon.size(); ++p) {
    g.lon.push_back(gridfix::rad(m.lon[p]));
    g.lat.push_back(gridfix::rad(m.lat[p]));
    g.f1.push_back(m.glm[p]);
    g.f2.push_back(m.glm[p] >= 1.0f ? 1.0f : 0.0f);
  }
  return g;
}

// Regular longitude-latitude grid: whole rows on each pole (many pixels at one point) and,
// with lon0 = 0, longitudes up to 355 degrees left unwrapped.
TestGrid lonlat(float lon0, float step) {
  TestGrid g{"lonlat" + std::to_string(static_cast<int>(lon0)), static_cast<int>(360 / step),
             static_cast<int>(180 / step) + 1, {}, {}, {}, {}};
  for (int j = 1; j <= g.Nj; ++j) {
    for (int i = 1; i <= g.Ni; ++i) {
      g.lon.push_back(gridfix::rad(lon0 + (i - 1) * step));
      g.lat.push_back(gridfix::rad(-90.0f + (j - 1) * step));
      g.f1.push_back(1.0f);
      g.f2.push_back(1.0f);
    }
  }
  return g;
}

std::vector<TestGrid> test_grids() {
  std::vector<TestGrid> grids;
  grids.push_back(polar(60, 80, 40.0, 1500.0, 7));
  grids.push_back(lonlat(-180.0f, 5.0f));
  grids.push_back(lonlat(0.0f, 7.5f));

  // Pairs of columns with the same coordinates: every station ties between them.
  TestGrid dup = polar(40, 50, 60.0, 1200.0, 11);
  dup.name = "duplicated";
  for (int j = 2; j <= dup.Nj; j += 2) {
    for (int i = 1; i <= dup.Ni; ++i) {
      dup.lon[dup.at(i, j)] = dup.lon[dup.at(i, j - 1)];
      dup.lat[dup.at(i, j)] = dup.lat[dup.at(i, j - 1)];
      dup.f1[dup.at(i, j)] = 1.0f;
      dup.f2[dup.at(i, j)] = 1.0f;
    }
  }
  grids.push_back(dup);

  // Eligible pixels with coordinates that are not numbers, infinite or far outside the sphere's
  // range, and masks that are not numbers.
  TestGrid odd = polar(50, 60, 50.0, 1400.0, 13);
  odd.name = "odd_values";
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::size_t> any(0, odd.lon.size() - 1);
  const float strange[] = {kNaN, kInf, -kInf, 1.0e30f, -2.0f, 2.0f, 20.0f, -100.0f, 1.5707964f};
  for (int n = 0; n < 300; ++n) {
    const std::size_t p = any(rng);
    odd.f1[p] = 1.0f;
    odd.f2[p] = 1.0f;
    const float v = strange[n % 9];
    if (n % 2 == 0) odd.lat[p] = v; else odd.lon[p] = v;
  }
  for (int n = 0; n < 100; ++n) {
    const std::size_t p = any(rng);
    if (n % 2 == 0) odd.f1[p] = kNaN; else odd.f2[p] = kNaN;
  }
  grids.push_back(odd);

  TestGrid none = polar(30, 40, 50.0, 0.0, 0);
  none.name = "none_eligible";
  grids.push_back(none);

  TestGrid one = polar(30, 40, 50.0, 0.0, 0);
  one.name = "one_eligible";
  one.f1[one.at(17, 3)] = 1.0f;
  one.f2[one.at(17, 3)] = 1.0f;
  grids.push_back(one);
  return grids;
}

struct Station {
  float lon, lat;
};

std::vector<Station> stations_for(const TestGrid& g, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u01(0.0f, 1.0f);
  auto deg = [&](float lo, float hi) { return gridfix::rad(lo + (hi - lo) * u01(rng)); };
  std::uniform_int_distribution<int> ii(1, g.Ni), jj(1, g.Nj);
  std::vector<Station> s;
  for (int n = 0; n < 600; ++n) s.push_back({deg(-180, 180), deg(-90, -55)});   // over the grid
  for (int n = 0; n < 100; ++n) s.push_back({deg(-180, 180), deg(-55, 90)});    // far away
  for (int n = 0; n < 400; ++n) {                                                 // on pixels
    const std::size_t p = g.at(ii(rng), jj(rng));
    s.push_back({g.lon[p], g.lat[p]});
  }
  for (int n = 0; n < 200; ++n) {  // halfway between neighbours
    const int i = ii(rng), j = jj(rng);
    const std::size_t p = g.at(i, j), q = g.at(i < g.Ni ? i + 1 : i - 1, j < g.Nj ? j + 1 : j);
    s.push_back({0.5f * (g.lon[p] + g.lon[q]), 0.5f * (g.lat[p] + g.lat[q])});
  }
  // On the line of symmetry of the polar grids: mirrored pixels are exactly equidistant.
  for (int n = 0; n < 200; ++n) s.push_back({n % 2 ? 0.0f : gridfix::rad(180.0f), deg(-90, -60)});
  for (int n = 0; n < 200; ++n) s.push_back({deg(-180, 180), deg(-90, -89.3f)});  // near the pole
  for (float lat : {-90.0f, 90.0f}) s.push_back({0.0f, gridfix::rad(lat)});
  for (int n = 0; n < 300; ++n) {  // across the date line, wrapped or not
    const float lons[] = {180.0f, -180.0f, 179.999f, -179.999f, 180.5f, -180.5f, 359.0f, 181.0f};
    s.push_back({n % 3 ? gridfix::rad(lons[n % 8]) : deg(175, 185), deg(-90, -60)});
  }
  // Stations outside the ranges the index ranks: scanned one by one.
  for (float v : {kNaN, kInf, 2.0f, -1.6f, 17.0f, -40.0f, 1.0e10f})
    for (float w : {-1.2f, 0.3f}) {
      s.push_back({v, w});
      s.push_back({w, v});
    }
  return s;
}

TEST(Distance, HaversineInSinglePrecision) {
  EXPECT_EQ(distance(0.3f, -1.2f, 0.3f, -1.2f), 0.0f);
  // One degree of latitude (in the program's radians) on a sphere of 6371 km.
  EXPECT_NEAR(distance(0.0f, 0.0f, 0.0f, gridfix::rad(1.0f)), 111.1949, 1e-3);
  // Quarter of a great circle.
  EXPECT_NEAR(distance(0.0f, 0.0f, gridfix::rad(90.0f), 0.0f), 10007.54, 0.05);
  // Same meridian through the pole, lon 0 and 180.
  EXPECT_NEAR(distance(0.0f, gridfix::rad(-89.0f), gridfix::rad(180.0f), gridfix::rad(-89.0f)), 222.39, 1e-2);
  // The pixel is the first point; swapping the points may change the last bit only.
  const float a = distance(0.1f, -1.3f, 0.2f, -1.25f), b = distance(0.2f, -1.25f, 0.1f, -1.3f);
  EXPECT_NEAR(a, b, a * 1e-6f);
  EXPECT_TRUE(std::isnan(distance(kNaN, 0.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(std::isnan(distance(0.0f, 0.0f, 0.0f, kNaN)));
}

TEST(PixelIndex, SameResultAsFullScanOnEveryKindOfGridAndStation) {
  const float starts[] = {5000.0f, 5000.0f, 5000.0f, 20.0f, 300.0f, 1.0e-3f, 0.0f, -1.0f, kNaN, 1.0e9f};
  std::uint32_t seed = 1;
  for (const TestGrid& g : test_grids()) {
    search::PixelIndex idx;
    idx.build(g.view());
    int mismatches = 0;
    for (const Station& s : stations_for(g, seed++)) {
      for (float start : {starts[seed % 10], 5000.0f}) {
        ++seed;
        const Result want = reference_scan(g, s.lon, s.lat, start);
        const Result got = indexed(idx, s.lon, s.lat, start);
        if (!same(want, got) && ++mismatches <= 10)
          ADD_FAILURE() << g.name << " station (" << s.lon << ", " << s.lat << ") start " << start
                        << ": scan " << show(want) << ", index " << show(got);
      }
    }
    EXPECT_EQ(mismatches, 0) << g.name;
  }
}

TEST(PixelIndex, NotNumbersAreLeftOutOfTheTree) {
  TestGrid g = polar(20, 20, 50.0, 5000.0, 0);
  g.lat[g.at(3, 3)] = kNaN;
  g.lon[g.at(4, 4)] = kNaN;
  g.lat[g.at(5, 5)] = 3.0f;  // beyond the pole: scanned one by one
  search::PixelIndex idx;
  idx.build(g.view());
  EXPECT_EQ(idx.indexed(), 400u - 3u);
  EXPECT_EQ(idx.others(), 1u);
  // A station on the NaN pixel's neighbours never gets the NaN pixel.
  const Result r = indexed(idx, g.lon[g.at(3, 3)], g.lat[g.at(3, 4)], 5000.0f);
  EXPECT_FALSE(r.i == 3 && r.j == 3);
  EXPECT_FALSE(r.i == 4 && r.j == 4);
}

// The first float latitude whose distance from (0, 0) is exactly 5000 km, or NaN.
float latitude_at_5000km() {
  float lat = 5000.0f / 6371.0f;
  for (int n = 0; n < 4000; ++n) {
    const float up = lat + static_cast<float>(n) * 1e-8f;  // steps finer than the float spacing
    if (distance(0.0f, up, 0.0f, 0.0f) == 5000.0f) return up;
    const float down = lat - static_cast<float>(n) * 1e-8f;
    if (distance(0.0f, down, 0.0f, 0.0f) == 5000.0f) return down;
  }
  return kNaN;
}

TEST(PixelIndex, APixelAtExactlyTheStartDistanceIsNotTaken) {
  const float lat = latitude_at_5000km();
  ASSERT_FALSE(std::isnan(lat));
  TestGrid g{"two", 2, 1, {0.0f, 0.0f}, {lat, std::nextafter(lat, 0.0f)}, {1.0f, 0.0f}, {1.0f, 1.0f}};
  search::PixelIndex idx;
  idx.build(g.view());
  Result r = indexed(idx, 0.0f, 0.0f, 5000.0f);
  EXPECT_EQ(r.d, 5000.0f);
  EXPECT_EQ(r.i, -3);
  EXPECT_EQ(r.j, -4);
  // The slightly nearer pixel beside it is taken once eligible.
  g.f1[1] = 1.0f;
  idx.build(g.view());
  r = indexed(idx, 0.0f, 0.0f, 5000.0f);
  EXPECT_LT(r.d, 5000.0f);
  EXPECT_EQ(r.i, 2);
}

// The two mask grids at full size, through the program's own entry points.
class FullSizeGrids : public ::testing::Test {
 protected:
  void SetUp() override { reset_blocks(); }
};

TEST_F(FullSizeGrids, MaskGridSearchesMatchTheFullScan) {
  const gridfix::MaskGrid m = gridfix::polar_grid(NS1, NS2, 12.0, 2300.0, 3);
  auto& g10 = param_10km;
  auto& gs = para_stat;
  TestGrid ref10{"10km", NS1, NS2, {}, {}, {}, {}}, refs{"stat", NS1, NS2, {}, {}, {}, {}};
  for (std::size_t p = 0; p < m.lon.size(); ++p) {
    const bool cap = m.lat[p] <= -89.5f;
    g10.lon10.v[p] = gs.s_lon.v[p] = gridfix::rad(m.lon[p]);
    g10.lat10.v[p] = gs.s_lat.v[p] = gridfix::rad(m.lat[p]);
    g10.glm1.v[p] = cap ? 1.0f : m.glm[p];
    g10.mask10.v[p] = (cap || m.glm[p] == 1.0f) ? 1.0f : 0.0f;
    gs.s_glm.v[p] = m.glm[p];
    gs.s_mask.v[p] = m.glm[p] >= 1.0f ? 1.0f : 0.0f;
  }
  ref10.lon = refs.lon = std::vector<float>(g10.lon10.v.begin(), g10.lon10.v.end());
  ref10.lat = refs.lat = std::vector<float>(g10.lat10.v.begin(), g10.lat10.v.end());
  ref10.f1.assign(g10.glm1.v.begin(), g10.glm1.v.end());
  ref10.f2.assign(g10.mask10.v.begin(), g10.mask10.v.end());
  refs.f1.assign(gs.s_glm.v.begin(), gs.s_glm.v.end());
  refs.f2.assign(gs.s_mask.v.begin(), gs.s_mask.v.end());
  index_10km_grid();
  index_stat_grid();

  auto& t = indic_25_5;
  std::vector<Station> all = stations_for(ref10, 99);
  std::vector<Station> s;
  for (std::size_t n = 0; n < all.size(); n += 8) s.push_back(all[n]);  // the full scans are slow
  t.nobs = static_cast<int>(s.size());
  for (int k = 1; k <= t.nobs; ++k) {
    t.a_lon(k) = s[k - 1].lon;
    t.a_lat(k) = s[k - 1].lat;
    t.d_pix(1, k) = 5000.0f;
    t.i_pix(1, k) = -3;
    t.j_pix(1, k) = -4;
    nearste_pixel_10km(1, k);
    const Result want10 = reference_scan(ref10, t.a_lon(k), t.a_lat(k), 5000.0f);
    EXPECT_TRUE(same(want10, {t.d_pix(1, k), t.i_pix(1, k), t.j_pix(1, k)})) << "10-km station " << k;

    t.d_stat(1, k) = 5000.0f;
    t.i_stat(1, k) = -3;
    t.j_stat(1, k) = -4;
    nearste_pixel_s(1, k);
    const Result wants = reference_scan(refs, t.a_lon(k), t.a_lat(k), 5000.0f);
    EXPECT_TRUE(same(wants, {t.d_stat(1, k), t.i_stat(1, k), t.j_stat(1, k)})) << "stat station " << k;
  }
  // Any rank but 1 leaves the statistics-grid result alone.
  t.d_stat(2, 1) = 5000.0f;
  nearste_pixel_s(2, 1);
  EXPECT_EQ(t.d_stat(2, 1), 5000.0f);
  EXPECT_EQ(t.i_stat(2, 1), 0);
}

TEST_F(FullSizeGrids, ModelGridRankOneMatchesTheFullScan) {
  const gridfix::ModelGrid m = gridfix::model_grid(50.0, 2500.0);
  auto& g = param_25;
  TestGrid ref{"model", NM1, NM2, {}, {}, {}, {}};
  for (std::size_t p = 0; p < m.lon.size(); ++p) {
    g.lon25.v[p] = gridfix::rad(m.lon[p]);
    g.lat25.v[p] = gridfix::rad(m.lat[p]);
    g.sol25.v[p] = m.sol[p];
    g.msk25.v[p] = m.ice[p] >= 30.0f ? 1.0f : 0.0f;
  }
  ref.lon.assign(g.lon25.v.begin(), g.lon25.v.end());
  ref.lat.assign(g.lat25.v.begin(), g.lat25.v.end());
  ref.f1.assign(g.sol25.v.begin(), g.sol25.v.end());
  ref.f2.assign(g.msk25.v.begin(), g.msk25.v.end());
  index_model_grid();
  auto& t = indic_25_5;
  const std::vector<Station> s = stations_for(ref, 17);
  for (std::size_t n = 0; n < s.size(); ++n) {
    t.a_lon(1) = s[n].lon;
    t.a_lat(1) = s[n].lat;
    t.d_pix(1, 1) = 5000.0f;
    t.i_pix(1, 1) = -3;
    t.j_pix(1, 1) = -4;
    nearste_pixel(1, 1);
    const Result want = reference_scan(ref, s[n].lon, s[n].lat, 5000.0f);
    ASSERT_TRUE(same(want, {t.d_pix(1, 1), t.i_pix(1, 1), t.j_pix(1, 1)})) << "station " << n;
  }
}

}  // namespace
