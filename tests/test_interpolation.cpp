// Inverse-distance interpolation of a model-grid field to the stations.
#include <gtest/gtest.h>

#include "interpolation.h"
#include "varnok_mod.h"

namespace {

// Tests extrapol, which fills each station slot of a grid from the field pixels listed for that
// station in indic_25_5. SetUp resets the shared blocks and gives each cell the value i + 1000*j,
// so an output value shows which pixels fed it. Each test sets nobs and the pixel lists before
// calling extrapol.
class Interpolation : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_blocks();
    for (int j = 1; j <= NM2; ++j)
      for (int i = 1; i <= NM1; ++i) field_(i, j) = static_cast<float>(i + 1000 * j);
    // Filled with -1 so that a slot extrapol leaves unwritten can be told apart from a result of
    // 0.
    out_.fill(-1.0f);
  }
  void set_pixels(int k, std::initializer_list<std::tuple<int, int, float>> px) {
    int n = 1;
    for (auto [i, j, d] : px) {
      indic_25_5.i_pix(n, k) = i;
      indic_25_5.j_pix(n, k) = j;
      indic_25_5.d_pix(n, k) = d;
      ++n;
    }
  }
  Grid<float, NM1, NM2> field_;
  Grid<float, NSTA> out_;
};

TEST_F(Interpolation, NoStationClearsEverySlot) {
  extrapol(field_, out_);
  for (int k = 1; k <= NSTA; ++k) ASSERT_EQ(out_(k), 0.0f) << k;
}

TEST_F(Interpolation, WeightsAreInverseDistances) {
  auto& t = indic_25_5;
  t.nobs = 4;
  set_pixels(1, {{1, 1, 50.0f}, {2, 1, 50.0f}, {1, 2, 50.0f}, {2, 2, 50.0f}});  // plain mean
  set_pixels(2, {{1, 1, 1.0f}, {2, 1, 2.0f}, {3, 1, 4.0f}, {4, 1, 8.0f}});
  set_pixels(3, {{5, 5, 0.0f}, {6, 5, 30.0f}, {5, 6, 40.0f}, {6, 6, 50.0f}});    // on a pixel
  set_pixels(4, {{7, 7, 10.0f}, {8, 7, 20.0f}, {7, 7, 10.0f}, {8, 7, 20.0f}});    // counted twice
  extrapol(field_, out_);
  EXPECT_EQ(out_(1), static_cast<float>((1001.0 + 1002.0 + 2001.0 + 2002.0) / 4.0));
  // (1001 / 1 + 1002 / 2 + 1003 / 4 + 1004 / 8) / (1 + 1/2 + 1/4 + 1/8)
  EXPECT_EQ(out_(2), static_cast<float>((1001.0 + 501.0 + 250.75 + 125.5) / 1.875));
  EXPECT_NEAR(out_(3), field_(5, 5), 1e-3);
  // A zero distance is weighted as 1e7, so the value stays just off field_(5, 5).
  EXPECT_EQ(out_(3), static_cast<float>((5005.0 * 1e7 + 5006.0 / 30.0 + 6005.0 / 40.0 + 6006.0 / 50.0) /
                                        (1e7 + 1.0 / 30.0 + 1.0 / 40.0 + 1.0 / 50.0)));
  // Each duplicate adds its weight again, 0.1 + 0.1 for 7007 and 0.05 + 0.05 for 7008, so the
  // ratio stays 2:1.
  EXPECT_EQ(out_(4), static_cast<float>((7007.0 * 0.2 + 7008.0 * 0.1) / 0.3));
  // Slots past nobs are cleared to 0.
  EXPECT_EQ(out_(5), 0.0f);
  EXPECT_EQ(out_(NSTA), 0.0f);
}

}  // namespace
