// The 10-km mask grid and the station selection, on a full-size mask file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "grid_fixtures.h"
#include "grid_step_test.h"
#include "ncfix.h"
#include "read_obs.h"
#include "search.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

using gridfix::rad;

class Selection : public gridfix::GridStepTest {
 protected:
  void SetUp() override {
    GridStepTest::SetUp();
    // No eligible pixel but the pole cap, unless a test sets one.
    grid_ = gridfix::polar_grid(NS1, NS2, 12.0, 0.0, 0);
  }
  void TearDown() override {
    count_log().close();
    GridStepTest::TearDown();
  }

  void set_pixel(int i, int j, float lon, float lat, float glm) {
    grid_.lon[grid_.at(i, j)] = lon;
    grid_.lat[grid_.at(i, j)] = lat;
    grid_.glm[grid_.at(i, j)] = glm;
  }
  float lon_deg(int i, int j) const { return grid_.lon[grid_.at(i, j)]; }
  float lat_deg(int i, int j) const { return grid_.lat[grid_.at(i, j)]; }

  void add_station(float lon_rad, float lat_rad) {
    auto& t = indic_25_5;
    const int k = GridStepTest::add_station("station " + std::to_string(t.nobs + 1), lon_rad, lat_rad);
    t.a_obs(k) = 100.0f * k;
    t.a_sh(k) = 10.0f * k;
    t.a_yr1(k) = 1987 + k;
    t.a_yr2(k) = 2000 + k;
    t.a_mm1(k) = k;
    t.a_mm2(k) = 12 - k;
    t.a_dd1(k) = 1;
    t.a_dd2(k) = 31;
    t.a_dj1(k) = 100 + k;
    t.a_dj2(k) = 200 + k;
    t.shelf_flag(k) = k % 2 ? 1 : -1;
  }

  // Runs the selection on the grid; returns the console output.
  std::string select() {
    gridfix::write_mask_file("Dorvex_mask.nc", grid_);
    count_log().open("nbsta.dat");
    std::string out = testio::output_of(select_stations);
    count_log().close();
    return out;
  }

  gridfix::MaskGrid grid_;
};

// A station position (radians) at exactly 20.0 km from the pixel (plon, plat), found by
// moving the station in latitude and then, float by float, in longitude.
bool exactly_20km(float plon, float plat, float& slon, float& slat) {
  float s = plat + 20.0f / 6371.0f;
  for (int m = 0; m < 40; ++m, s = std::nextafter(s, -10.0f)) {
    float lon = plon;
    for (int n = 0; n < 20000; ++n, lon = std::nextafter(lon, 10.0f)) {
      const float d = distance(plon, plat, lon, s);
      if (d == 20.0f) {
        slon = lon;
        slat = s;
        return true;
      }
      if (d > 20.0f) break;
    }
  }
  return false;
}

TEST_F(Selection, MaskGridRules) {
  struct Case {
    int i, j;
    float lon, lat, glm;  // as in the file
    float want_glm, want_mask, want_lon;
  };
  const Case cases[] = {
      {10, 10, 20.0f, -80.0f, 1.0f, 1.0f, 1.0f, 20.0f},
      {10, 11, 20.0f, -80.0f, 0.0f, 0.0f, 0.0f, 20.0f},
      {10, 12, 20.0f, -80.0f, 1.5f, 1.5f, 0.0f, 20.0f},
      {10, 13, 20.0f, -80.0f, 2.0f, 2.0f, 0.0f, 20.0f},
      {10, 14, 20.0f, -89.5f, 0.0f, 1.0f, 1.0f, 20.0f},   // pole cap
      {10, 15, 20.0f, -89.9f, 1.5f, 1.0f, 1.0f, 20.0f},
      {10, 16, 20.0f, -89.49f, 0.0f, 0.0f, 0.0f, 20.0f},
      {10, 17, 190.0f, -80.0f, 1.0f, 1.0f, 1.0f, -170.0f},
      {10, 18, -190.0f, -80.0f, 1.0f, 1.0f, 1.0f, 170.0f},
      {10, 19, 180.0f, -80.0f, 1.0f, 1.0f, 1.0f, 180.0f},
      {10, 20, -180.0f, -80.0f, 1.0f, 1.0f, 1.0f, -180.0f},
      {10, 21, 600.0f, -80.0f, 1.0f, 1.0f, 1.0f, 240.0f},
      {10, 22, 20.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 1.0f, 20.0f},
      {10, 23, 20.0f, -80.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 20.0f},
  };
  for (const Case& c : cases) set_pixel(c.i, c.j, c.lon, c.lat, c.glm);
  const std::string out = select();
  EXPECT_EQ(out, " nb_aws apres selec           0\n");
  EXPECT_EQ(ncfix::slurp("nbsta.dat"), " nb_aws apres selec           0\n");
  const auto& g = param_10km;
  for (const Case& c : cases) {
    SCOPED_TRACE("pixel j = " + std::to_string(c.j));
    if (std::isnan(c.glm)) {
      EXPECT_TRUE(std::isnan(g.glm1(c.i, c.j)));
    } else {
      EXPECT_EQ(g.glm1(c.i, c.j), c.want_glm);
      EXPECT_EQ(g.glm2(c.i, c.j), c.want_glm);
    }
    EXPECT_EQ(g.mask10(c.i, c.j), c.want_mask);
    EXPECT_EQ(g.lon10(c.i, c.j), rad(c.want_lon));
    if (!std::isnan(c.lat)) {
      EXPECT_EQ(g.lat10(c.i, c.j), rad(c.lat));
    }
  }
}

TEST_F(Selection, KeepsStationsStrictlyCloserThan20kmInOrder) {
  // One eligible pixel P besides the pole cap; Q has GLM 1.5, which this grid does not accept.
  set_pixel(100, 100, lon_deg(100, 100), lat_deg(100, 100), 1.0f);
  set_pixel(300, 300, lon_deg(300, 300), lat_deg(300, 300), 1.5f);
  const float plon = rad(lon_deg(100, 100)), plat = rad(lat_deg(100, 100));
  float lon20 = 0.0f, lat20 = 0.0f;
  ASSERT_TRUE(exactly_20km(plon, plat, lon20, lat20));

  add_station(lon20, lat20);                                  // 1: exactly 20.0 km: dropped
  add_station(plon, plat + 19.9f / 6371.0f);                  // 2: 19.9 km: kept
  add_station(plon, plat);                                    // 3: on P: kept
  add_station(0.0f, rad(10.0f));                              // 4: nothing within 5000 km
  add_station(rad(lon_deg(300, 300)), rad(lat_deg(300, 300)));  // 5: on Q: dropped
  add_station(rad(37.0f), rad(-90.0f));                       // 6: at the pole: kept
  add_station(std::numeric_limits<float>::quiet_NaN(), plat);  // 7: no position: dropped
  indic_25_5.a_obs(7000) = 250.0f;

  const std::string out = select();
  EXPECT_EQ(out,
            "           1\n           2\n           3\n           4\n           5\n           6\n"
            "           7\n nb_aws apres selec           3\n");
  EXPECT_EQ(ncfix::slurp("nbsta.dat"), " nb_aws apres selec           3\n");

  auto& t = indic_25_5;
  EXPECT_EQ(t.nobs, 3);
  // The distances stay in the slots searched; the indices of a station found nowhere stay 0.
  EXPECT_EQ(t.d_pix(1, 1), 20.0f);
  EXPECT_NEAR(t.d_pix(1, 2), 19.9f, 1e-3f);
  EXPECT_EQ(t.d_pix(1, 3), 0.0f);
  EXPECT_EQ(t.i_pix(1, 3), 100);
  EXPECT_EQ(t.j_pix(1, 3), 100);
  EXPECT_EQ(t.d_pix(1, 4), 5000.0f);
  EXPECT_EQ(t.i_pix(1, 4), 0);
  EXPECT_GT(t.d_pix(1, 5), 20.0f);
  EXPECT_LT(t.d_pix(1, 6), 20.0f);
  EXPECT_EQ(t.d_pix(1, 7), 5000.0f);

  // Slots 1..3 now hold the stations read as 2, 3 and 6, every moved member with them.
  const int from[] = {2, 3, 6};
  for (int m = 1; m <= 3; ++m) {
    const int k = from[m - 1];
    SCOPED_TRACE("slot " + std::to_string(m));
    EXPECT_EQ(textio::trim_right(t.a_name(m).view()), "station " + std::to_string(k));
    EXPECT_FLOAT_EQ(t.a_obs(m), 100.0f * k / 1000.0f);
    EXPECT_EQ(t.a_sh(m), 10.0f * k);
    EXPECT_EQ(t.a_yr1(m), 1987 + k);
    EXPECT_EQ(t.a_yr2(m), 2000 + k);
    EXPECT_EQ(t.a_mm1(m), k);
    EXPECT_EQ(t.a_mm2(m), 12 - k);
    EXPECT_EQ(t.a_dj1(m), 100 + k);
    EXPECT_EQ(t.a_dj2(m), 200 + k);
    EXPECT_EQ(t.shelf_flag(m), k % 2 ? 1 : -1);
  }
  EXPECT_EQ(t.a_lat(2), plat);
  EXPECT_EQ(t.a_lon(3), rad(37.0f));
  // Slots above the new count keep their old station; every slot's value is divided by 1000.
  EXPECT_EQ(textio::trim_right(t.a_name(4).view()), "station 4");
  EXPECT_EQ(textio::trim_right(t.a_name(7).view()), "station 7");
  EXPECT_FLOAT_EQ(t.a_obs(5), 0.5f);
  EXPECT_EQ(t.a_obs(7000), 0.25f);
}

TEST_F(Selection, AllStationsDropped) {
  add_station(0.0f, rad(0.0f));
  add_station(1.0f, rad(-60.0f));
  const std::string out = select();
  EXPECT_EQ(out, "           1\n           2\n nb_aws apres selec           0\n");
  EXPECT_EQ(indic_25_5.nobs, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Steps 1 to 6 on the generator's full-size inputs, in this process.
// ---------------------------------------------------------------------------------------------
#include "inputs.h"

namespace {

struct Found {
  float d;
  int i, j;
};

// The plain scan as the rule states it, over any grid held in the blocks.
template <class G>
Found scan(const G& lon, const G& lat, const G& f1, const G& f2, int Ni, int Nj, float slon, float slat) {
  Found r{5000.0f, 0, 0};
  for (int i = 1; i <= Ni; ++i)
    for (int j = 1; j <= Nj; ++j) {
      if (!(f1(i, j) >= 1.0f && f2(i, j) == 1.0f)) continue;
      const float d = distance(lon(i, j), lat(i, j), slon, slat);
      if (d >= 0.0f && d < r.d) r = {d, i, j};
    }
  return r;
}

class ThroughModelPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    ncfix::fresh_library_state();
    reset_blocks();
  }
  void TearDown() override {
    count_log().close();
    ncfix::fresh_library_state();
    std::filesystem::current_path(old_dir_);
  }
  // Runs steps 1 to 6 in dir; returns the console output of steps 4 to 6 and the number of
  // records the reader kept.
  std::string run_steps(const std::string& dir, int& read) {
    std::filesystem::current_path(dir);
    testio::output_of(read_obs);
    read = indic_25_5.nobs;
    periods_and_wrap();
    positions_to_radians();
    // The stations as the selection sees them, to check it against the plain scan.
    lon_.assign(indic_25_5.a_lon.v.begin(), indic_25_5.a_lon.v.end());
    lat_.assign(indic_25_5.a_lat.v.begin(), indic_25_5.a_lat.v.end());
    return testio::output_of([] {
      select_stations();
      statistics_grid_step();
      model_grid_step();
    });
  }
  std::vector<float> lon_, lat_;

 private:
  std::filesystem::path old_dir_;
};

TEST_F(ThroughModelPixels, GeneratedStationTable) {
  const std::string full = inputs::full_size_inputs();
  const std::string dir = inputs::make_run_dir("selection_full", inputs::read_file(full + "/data.csv"));
  int read = 0;
  const std::string out = run_steps(dir, read);
  ASSERT_GT(read, 100);
  auto& t = indic_25_5;

  // The selection against the plain scan of the 10-km grid, station by station.
  const auto& g10 = param_10km;
  std::string want;
  int kept = 0;
  std::vector<int> kept_from;
  for (int k = 1; k <= read; ++k) {
    const Found f = scan(g10.lon10, g10.lat10, g10.glm1, g10.mask10, NS1, NS2, lon_[k - 1], lat_[k - 1]);
    if (f.d < 20.0f) {
      ++kept;
      kept_from.push_back(k);
    }
    want += textio::free_form({k});
  }
  want += textio::free_form({"nb_aws apres selec", kept});
  want += " call stat_grid_def\n Dorvex_mask.nc\n end stat_grid_def()\n TULcst-AN50km-126x98.cdf\n";
  EXPECT_EQ(out, want);
  ASSERT_EQ(t.nobs, kept);
  EXPECT_GT(kept, 0);
  count_log().close();
  const std::string log = ncfix::slurp("nbsta.dat");
  EXPECT_NE(log.find("\n" + textio::free_form({"nb_aws apres selec", kept})), std::string::npos) << log;

  const auto& gs = para_stat;
  const auto& gm = param_25;
  for (int m = 1; m <= t.nobs; ++m) {
    SCOPED_TRACE("station " + std::to_string(m));
    EXPECT_EQ(t.a_lon(m), lon_[kept_from[m - 1] - 1]);
    if (m % 3 == 1) {  // the plain scans are slow
      const Found s = scan(gs.s_lon, gs.s_lat, gs.s_glm, gs.s_mask, NS1, NS2, t.a_lon(m), t.a_lat(m));
      EXPECT_EQ(t.d_stat(1, m), s.d);
      EXPECT_EQ(t.i_stat(1, m), s.i);
      EXPECT_EQ(t.j_stat(1, m), s.j);
    }
    const Found p = scan(gm.lon25, gm.lat25, gm.sol25, gm.msk25, NM1, NM2, t.a_lon(m), t.a_lat(m));
    EXPECT_EQ(t.d_pix(1, m), p.d);
    EXPECT_EQ(t.i_pix(1, m), p.i);
    EXPECT_EQ(t.j_pix(1, m), p.j);
    for (int n = 2; n <= 4; ++n) {
      EXPECT_GE(t.d_pix(n, m), t.d_pix(n - 1, m));
      EXPECT_LE(std::abs(t.i_pix(n, m) - t.i_pix(n - 1, m)), 5);
      EXPECT_LE(std::abs(t.j_pix(n, m) - t.j_pix(n - 1, m)), 5);
    }
    // The model x and y lie between those of the four pixels.
    float xmin = 1e30f, xmax = -1e30f;
    for (int n = 1; n <= 4; ++n) {
      xmin = std::min(xmin, run.xx(t.i_pix(n, m), t.j_pix(n, m)));
      xmax = std::max(xmax, run.xx(t.i_pix(n, m), t.j_pix(n, m)));
    }
    EXPECT_GE(run.a_xx(m), xmin - 1e-2f);
    EXPECT_LE(run.a_xx(m), xmax + 1e-2f);
  }
  EXPECT_EQ(run.a_xx(t.nobs + 1), 0.0f);
}

TEST_F(ThroughModelPixels, PlacesOnAndOffTheIce) {
  using namespace inputs::places;
  inputs::Record open_sea = inputs::record_at("open sea", kOpenSea);
  open_sea.elevation = "0";  // no elevation from Bedmap2 out there
  const inputs::Record records[] = {
      inputs::record_at("dome", kDomeTop),   open_sea,
      inputs::record_at("plateau", kPlateau), inputs::record_at("shelf", kShelf),
      inputs::record_at("coast", kNearCoast),
  };
  const std::string dir = inputs::make_run_dir("selection_places", inputs::data_csv(records));
  int read = 0;
  const std::string out = run_steps(dir, read);
  ASSERT_EQ(read, 5);
  EXPECT_EQ(out,
            "           1\n           2\n           3\n           4\n           5\n"
            " nb_aws apres selec           4\n call stat_grid_def\n Dorvex_mask.nc\n end stat_grid_def()\n"
            " TULcst-AN50km-126x98.cdf\n");
  const auto& t = indic_25_5;
  const char* names[] = {"dome", "plateau", "shelf", "coast"};
  for (int m = 1; m <= 4; ++m) EXPECT_EQ(textio::trim_right(t.a_name(m).view()), names[m - 1]);
  EXPECT_FLOAT_EQ(t.a_obs(1), 0.1f);
}

}  // namespace
