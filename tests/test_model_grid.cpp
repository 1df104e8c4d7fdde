// The model grid constants and the four model pixels of each station.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "grid_fixtures.h"
#include "grid_step_test.h"
#include "ncfix.h"
#include "search.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

using gridfix::rad;

// The step reads the model constants from this file and echoes its name as the first output line.
constexpr const char* kConstFile = "TULcst-AN50km-126x98.cdf";

// Builds a synthetic grid in grid_ before each test. A test either runs the whole step, through
// run_step, or loads param_25 directly and calls the pixel searches alone.
class ModelGrid : public gridfix::GridStepTest {
 protected:
  void SetUp() override {
    GridStepTest::SetUp();
    grid_ = gridfix::model_grid(50.0, 2500.0);
  }

  // Zeroes sol everywhere, then gives the listed cells sol 1 and ice 100, inside the 30-to-101
  // mask range. The listed cells are then the only ones a search can choose, and an empty list
  // leaves none.
  void only_eligible(std::initializer_list<std::pair<int, int>> cells) {
    std::fill(grid_.sol.begin(), grid_.sol.end(), 0.0f);
    for (auto [i, j] : cells) {
      grid_.sol[grid_.at(i, j)] = 1.0f;
      grid_.ice[grid_.at(i, j)] = 100.0f;
    }
  }
  // The grid holds degrees while param_25 and the stations hold radians, so station positions are
  // taken through rad.
  float lon(int i, int j) const { return rad(grid_.lon[grid_.at(i, j)]); }
  float lat(int i, int j) const { return rad(grid_.lat[grid_.at(i, j)]); }

  std::string run_step() {
    // The step reads the constant file, so any change to grid_ must come before this write.
    gridfix::write_model_file(kConstFile, grid_);
    return testio::output_of(model_grid_step);
  }

  // Loads the grid into param_25 directly, as the step leaves it, for the searches alone.
  void load_directly() {
    auto& g = param_25;
    for (std::size_t p = 0; p < grid_.lon.size(); ++p) {
      g.lon25.v[p] = rad(grid_.lon[p]);
      g.lat25.v[p] = rad(grid_.lat[p]);
      g.sol25.v[p] = grid_.sol[p];
      // Same range as the step: ice 30 gives mask 1, while 29.9 and 101 give 0.
      g.msk25.v[p] = grid_.ice[p] >= 30.0f && grid_.ice[p] < 101.0f ? 1.0f : 0.0f;
    }
    index_model_grid();
  }

  gridfix::ModelGrid grid_;
};

// The cases sit in row 3 at distinct j, so each one is checked alone. Ice 101 or 150 is zeroed and
// unmasked, while 29.9 keeps its value but is unmasked. Longitudes wrap: 190 becomes −170 and −190
// becomes 170, while 180 stays 180.
TEST_F(ModelGrid, ConstantsAndMask) {
  struct Case {
    int i, j;
    float sol, ice, lon;
    float want_ice, want_msk, want_lon;
  };
  const Case cases[] = {
      {3, 3, 1.0f, 100.0f, 10.0f, 100.0f, 1.0f, 10.0f},
      {3, 4, 1.0f, 101.0f, 10.0f, 0.0f, 0.0f, 10.0f},
      {3, 5, 1.0f, 150.0f, 10.0f, 0.0f, 0.0f, 10.0f},
      {3, 6, 1.0f, 30.0f, 10.0f, 30.0f, 1.0f, 10.0f},
      {3, 7, 1.0f, 29.9f, 10.0f, 29.9f, 0.0f, 10.0f},
      {3, 8, 0.5f, 100.0f, 10.0f, 100.0f, 1.0f, 10.0f},  // masked in, but SOL keeps it out
      {3, 9, 1.0f, 100.0f, 190.0f, 100.0f, 1.0f, -170.0f},
      {3, 10, 1.0f, 100.0f, -190.0f, 100.0f, 1.0f, 170.0f},
      {3, 11, 1.0f, 100.0f, 180.0f, 100.0f, 1.0f, 180.0f},
  };
  for (const Case& c : cases) {
    grid_.sol[grid_.at(c.i, c.j)] = c.sol;
    grid_.ice[grid_.at(c.i, c.j)] = c.ice;
    grid_.lon[grid_.at(c.i, c.j)] = c.lon;
  }
  // Stale values planted before the step; the checks at the end show the step resets them to zero.
  indic_25_5.a_mod(7000) = 3.0f;
  indic_25_5.i_pix(4, 7000) = 9;
  indic_25_5.d_pix(2, 1) = 7.0f;
  EXPECT_EQ(run_step(), " TULcst-AN50km-126x98.cdf\n");
  const auto& g = param_25;
  for (const Case& c : cases) {
    SCOPED_TRACE("cell j = " + std::to_string(c.j));
    EXPECT_EQ(g.ice25(c.i, c.j), c.want_ice);
    EXPECT_EQ(g.msk25(c.i, c.j), c.want_msk);
    EXPECT_EQ(g.sol25(c.i, c.j), c.sol);
    EXPECT_EQ(g.lon25(c.i, c.j), rad(c.want_lon));
  }
  EXPECT_EQ(g.sh25(1, 1), 10.0f);
  EXPECT_EQ(g.sh25(126, 98), 10.0f);
  EXPECT_EQ(g.lat25(40, 60), lat(40, 60));
  // xx(i, j) comes from the i-th x coordinate and yy(i, j) from the j-th y coordinate, with
  // 1-based block indices against 0-based vectors: (7, 90) reads xx[6] and yy[89].
  EXPECT_EQ(run.xx(7, 90), grid_.xx[6]);
  EXPECT_EQ(run.yy(7, 90), grid_.yy[89]);
  EXPECT_EQ(run.mx_tmp(126), grid_.xx[125]);
  EXPECT_EQ(run.my_tmp(98), grid_.yy[97]);
  // fnamnc is blank-padded to its fixed width, so it is trimmed before comparing.
  EXPECT_EQ(textio::trim_right(run.fnamnc.view()), "TUL_SMB.nc");
  // Cleared whatever the number of stations; with none, nothing is interpolated.
  EXPECT_EQ(indic_25_5.a_mod(7000), 0.0f);
  EXPECT_EQ(indic_25_5.i_pix(4, 7000), 0);
  EXPECT_EQ(indic_25_5.d_pix(2, 1), 0.0f);
  EXPECT_EQ(run.a_xx(1), 0.0f);
}

// Station 1 lies on cell (60,50) and station 2 on the midpoint of a diagonal. For both, distances
// never fall with rank, each rank is within five cells of the one before, and no rank repeats the
// cell just before it.
TEST_F(ModelGrid, FourPixelsOfAStationOnAPixel) {
  add_station("on (60, 50)", lon(60, 50), lat(60, 50));
  add_station("between", 0.5f * (lon(30, 20) + lon(31, 21)), 0.5f * (lat(30, 20) + lat(31, 21)));
  run_step();
  const auto& t = indic_25_5;
  EXPECT_EQ(t.i_pix(1, 1), 60);
  EXPECT_EQ(t.j_pix(1, 1), 50);
  EXPECT_EQ(t.d_pix(1, 1), 0.0f);
  for (int k = 1; k <= 2; ++k) {
    for (int n = 2; n <= 4; ++n) {
      SCOPED_TRACE("station " + std::to_string(k) + " rank " + std::to_string(n));
      EXPECT_GE(t.d_pix(n, k), t.d_pix(n - 1, k));
      EXPECT_LE(std::abs(t.i_pix(n, k) - t.i_pix(n - 1, k)), 5);
      EXPECT_LE(std::abs(t.j_pix(n, k) - t.j_pix(n - 1, k)), 5);
      EXPECT_FALSE(t.i_pix(n, k) == t.i_pix(n - 1, k) && t.j_pix(n, k) == t.j_pix(n - 1, k));
    }
  }
  // Rank 1 at distance 0 outweighs the others: x and y of that cell.
  EXPECT_NEAR(run.a_xx(1), grid_.xx[59], 1e-3);
  EXPECT_NEAR(run.a_yy(1), grid_.yy[49], 1e-3);
  // Only two stations exist, so slot 3 keeps its cleared zero.
  EXPECT_EQ(run.a_xx(3), 0.0f);
}

// Cell (40,70) is more than five cells from both others, so ranks 3 and 4 take the two tied cells
// again, alternating, rather than taking a third cell.
TEST_F(ModelGrid, TwoEquidistantPixelsAlternate) {
  // (40, 47) and (40, 52) mirror each other across longitude 0 and are five cells apart.
  only_eligible({{40, 47}, {40, 52}, {40, 70}});
  ASSERT_EQ(lon(40, 47), -lon(40, 52));
  add_station("on the mirror line", 0.0f, lat(40, 47));
  run_step();
  const auto& t = indic_25_5;
  const int want_j[] = {47, 52, 47, 52};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(t.i_pix(n, 1), 40) << n;
    EXPECT_EQ(t.j_pix(n, 1), want_j[n - 1]) << n;
    EXPECT_EQ(t.d_pix(n, 1), t.d_pix(1, 1)) << n;
  }
}

// The second model_grid argument is raised to 1e9 for these cases. Q is found only within five
// cells of P in both i and j, and the window is clipped at the grid edges: (3,50) never reaches
// (126,50) across the edge.
TEST_F(ModelGrid, WindowIsClippedAtTheEdgesNeverWrapped) {
  struct Case {
    int pi, pj, qi, qj;  // the station sits on P; Q is the only other eligible cell
    bool found;
  };
  const Case cases[] = {
      {1, 1, 6, 6, true},       {1, 1, 7, 1, false},      {1, 1, 1, 7, false},
      {126, 98, 121, 93, true}, {126, 98, 120, 98, false}, {126, 98, 126, 92, false},
      {3, 50, 126, 50, false},  {60, 3, 60, 98, false},    {124, 96, 1, 1, false},
      {5, 94, 10, 98, true},    {122, 5, 126, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("P (" + std::to_string(c.pi) + "," + std::to_string(c.pj) + ") Q (" + std::to_string(c.qi) +
                 "," + std::to_string(c.qj) + ")");
    grid_ = gridfix::model_grid(50.0, 1.0e9);
    only_eligible({{c.pi, c.pj}, {c.qi, c.qj}});
    load_directly();
    auto& t = indic_25_5;
    t.a_lon(1) = lon(c.pi, c.pj);
    t.a_lat(1) = lat(c.pi, c.pj);
    for (int n = 1; n <= 2; ++n) {
      // A preset of distance 5000 and indices 0 is the state a rank keeps when no cell qualifies.
      t.d_pix(n, 1) = 5000.0f;
      t.i_pix(n, 1) = 0;
      t.j_pix(n, 1) = 0;
      nearste_pixel(n, 1);
    }
    EXPECT_EQ(t.i_pix(1, 1), c.pi);
    EXPECT_EQ(t.j_pix(1, 1), c.pj);
    if (c.found) {
      EXPECT_EQ(t.i_pix(2, 1), c.qi);
      EXPECT_EQ(t.j_pix(2, 1), c.qj);
      EXPECT_GT(t.d_pix(2, 1), 0.0f);
    } else {
      EXPECT_EQ(t.i_pix(2, 1), 0);
      EXPECT_EQ(t.j_pix(2, 1), 0);
      EXPECT_EQ(t.d_pix(2, 1), 5000.0f);
    }
  }
}

TEST_F(ModelGrid, MissingPixelStopsTheRun) {
  // The first station finds its four pixels along a row; the second has no other eligible
  // cell within five cells of its first and stops the run at rank 2.
  only_eligible({{70, 50}, {71, 50}, {72, 50}, {73, 50}, {60, 50}});
  add_station("four found", lon(70, 50), lat(70, 50));
  add_station("lonely", lon(60, 50), lat(60, 50));
  add_station("not reached", lon(60, 50), lat(60, 50));
  gridfix::write_model_file(kConstFile, grid_);
  // The station name is printed padded to 80 characters, followed by the untouched 5000 distance
  // and zero indices of the rank that failed.
  const std::string name = "lonely" + std::string(74, ' ');
  ncfix::expect_stop([] { model_grid_step(); }, 1,
                     " TULcst-AN50km-126x98.cdf\n " + name + "\n   5000.000               0           0\n", "");
}

// The row 70–73 fills ranks 1 to 4 in order, while (60,50), ten cells away, is never chosen.
TEST_F(ModelGrid, RanksFollowTheWindowRule) {
  only_eligible({{70, 50}, {71, 50}, {72, 50}, {73, 50}, {60, 50}});
  add_station("four found", lon(70, 50), lat(70, 50));
  run_step();
  const auto& t = indic_25_5;
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(t.i_pix(n, 1), 69 + n) << n;
    EXPECT_EQ(t.j_pix(n, 1), 50) << n;
  }
}

// With no eligible cell the run stops at rank 1, printing the station name padded to 80 characters
// (8 + 72).
TEST_F(ModelGrid, NoEligiblePixelStopsAtRankOne) {
  only_eligible({});
  add_station("anywhere", lon(60, 50), lat(60, 50));
  gridfix::write_model_file(kConstFile, grid_);
  ncfix::expect_stop([] { model_grid_step(); }, 1,
                     " TULcst-AN50km-126x98.cdf\n anywhere" + std::string(72, ' ') +
                         "\n   5000.000               0           0\n",
                     "");
}

}  // namespace
