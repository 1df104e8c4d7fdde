// The statistics grid and the station pixels, on a full-size mask file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "grid_fixtures.h"
#include "grid_step_test.h"
#include "ncfix.h"
#include "stat_grid.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

using gridfix::rad;

class StatGrid : public gridfix::GridStepTest {
 protected:
  void SetUp() override {
    GridStepTest::SetUp();
    grid_ = gridfix::polar_grid(NS1, NS2, 12.0, 0.0, 0);  // nothing eligible unless set
  }

  void set_glm(int i, int j, float glm) { grid_.glm[grid_.at(i, j)] = glm; }
  float lon(int i, int j) const { return rad(grid_.lon[grid_.at(i, j)]); }
  float lat(int i, int j) const { return rad(grid_.lat[grid_.at(i, j)]); }

  std::string run_step() {
    gridfix::write_mask_file("Dorvex_mask.nc", grid_);
    return testio::output_of(statistics_grid_step);
  }

  gridfix::MaskGrid grid_;
};

TEST_F(StatGrid, NoStation) {
  EXPECT_EQ(run_step(), " call stat_grid_def\n Dorvex_mask.nc\n end stat_grid_def()\n");
}

TEST_F(StatGrid, MaskAndCoordinates) {
  grid_.lon[grid_.at(5, 5)] = 190.0f;  // not wrapped on this grid
  set_glm(5, 5, 1.0f);
  set_glm(5, 6, 1.5f);
  set_glm(5, 7, 2.0f);
  set_glm(5, 8, 0.99f);
  set_glm(5, 9, std::numeric_limits<float>::quiet_NaN());
  // The pole cap gets nothing special here: GLM 0 at the pole is not eligible.
  int ip = 0, jp = 0;
  for (int j = 1; j <= NS2 && ip == 0; ++j)
    for (int i = 1; i <= NS1; ++i)
      if (grid_.lat[grid_.at(i, j)] <= -89.5f) {
        ip = i;
        jp = j;
        break;
      }
  ASSERT_NE(ip, 0);
  run_step();
  const auto& g = para_stat;
  EXPECT_EQ(g.s_mask(5, 5), 1.0f);
  EXPECT_EQ(g.s_mask(5, 6), 1.0f);
  EXPECT_EQ(g.s_mask(5, 7), 1.0f);
  EXPECT_EQ(g.s_mask(5, 8), 0.0f);
  EXPECT_EQ(g.s_mask(5, 9), 0.0f);
  EXPECT_EQ(g.s_mask(ip, jp), 0.0f);
  EXPECT_EQ(g.s_glm(5, 6), 1.5f);
  EXPECT_EQ(g.s_lon(5, 5), rad(190.0f));
  EXPECT_EQ(g.s_lat(7, 9), lat(7, 9));
}

TEST_F(StatGrid, NearestPixelTiesGoToTheFirstInScanOrder) {
  // (287, 200) and (287, 299) mirror each other across longitude 0: equidistant from any
  // station on that meridian.
  set_glm(287, 200, 1.0f);
  set_glm(287, 299, 1.0f);
  // Three pixels with the same coordinates: the smallest i wins, then the smallest j (not the
  // smallest j first).
  const std::size_t a = grid_.at(250, 70), b = grid_.at(240, 95), c = grid_.at(240, 90);
  grid_.lon[b] = grid_.lon[c] = grid_.lon[a];
  grid_.lat[b] = grid_.lat[c] = grid_.lat[a];
  set_glm(250, 70, 1.5f);
  set_glm(240, 95, 1.0f);
  set_glm(240, 90, 2.0f);
  ASSERT_EQ(lon(287, 200), -lon(287, 299));
  add_station("on the mirror line", 0.0f, lat(287, 200) + 0.001f);
  add_station("on three pixels", lon(250, 70), lat(250, 70));
  run_step();
  const auto& t = indic_25_5;
  EXPECT_EQ(t.i_stat(1, 1), 287);
  EXPECT_EQ(t.j_stat(1, 1), 200);
  EXPECT_EQ(t.d_stat(1, 2), 0.0f);
  EXPECT_EQ(t.i_stat(1, 2), 240);
  EXPECT_EQ(t.j_stat(1, 2), 90);
}

TEST_F(StatGrid, StationWithoutPixelStopsTheRun) {
  set_glm(100, 100, 1.0f);
  add_station("found", lon(100, 100), lat(100, 100));
  add_station("nowhere near", 0.0f, rad(30.0f));  // over 5000 km from every pixel
  add_station("not reached", lon(100, 100), lat(100, 100));
  gridfix::write_mask_file("Dorvex_mask.nc", grid_);
  const std::string name = "nowhere near" + std::string(68, ' ');
  ncfix::expect_stop([] { statistics_grid_step(); }, 1,
                     " call stat_grid_def\n Dorvex_mask.nc\n error stat grid\n " + name +
                         "\n   5000.000               0           0\n",
                     "");
}

}  // namespace
