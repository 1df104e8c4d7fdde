/*
 * Checks the station statistics and the pixel statistics through the results they must give. The
 * station statistics are stats::ave, std, cov, corr and rmse, taken over entries 1..n of two
 * station vectors. The pixel statistics are pave, pstd, pcov, pcorr and prmse, taken over whole
 * fields but only at pixels that para_stat's mask and count mark as members. Each fixture clears
 * the shared static vectors or blocks in SetUp, so values from one test cannot leak into the next.
 * The expected values fix the population forms (divided by n, not n-1), the 1e-6 floor on
 * deviations, NaN passing that floor, and the last-bit rounding of each division order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "statistics.h"
#include "varnok_mod.h"

namespace {

// Quiet NaN, used both as a data value and, in the membership cases, as a mask or count that must
// not qualify a pixel.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Smallest deviation the functions return: a zero spread comes back as this value, as the
// no-station, constant-vector and one-station cases expect.
constexpr float FLOOR = 1.0e-6f;

// Station vectors live in static storage like the station table's.
StationVector x_vec, y_vec;

// Zeros the whole vector before copying, so entries are indexed from 1 and everything past the
// loaded values is 0; for example {0.25} sets v(1) = 0.25 and leaves v(2) onward at 0.
void load(StationVector& v, const std::vector<float>& values) {
  v.fill(0.0f);
  for (std::size_t k = 0; k < values.size(); ++k) v(static_cast<int>(k) + 1) = values[k];
}

// Clears both vectors before each test, because they live in static storage and would otherwise
// keep the previous test's values.
class StationStats : public ::testing::Test {
 protected:
  void SetUp() override {
    x_vec.fill(0.0f);
    y_vec.fill(0.0f);
  }
};

// With n = 0 the expected results are mean 0, deviation at the floor, covariance and correlation
// 0, and rmse NaN; the leftover 3 and -2 must not show in any of them.
TEST_F(StationStats, NoStation) {
  x_vec.fill(3.0f);  // leftovers beyond n never count
  y_vec.fill(-2.0f);
  EXPECT_EQ(stats::ave(x_vec, 0), 0.0f);
  EXPECT_EQ(stats::std(x_vec, 0), FLOOR);
  EXPECT_EQ(stats::cov(x_vec, y_vec, 0), 0.0f);
  EXPECT_EQ(stats::corr(x_vec, y_vec, 0), 0.0f);
  EXPECT_TRUE(std::isnan(stats::rmse(x_vec, y_vec, 0)));
}

// A constant vector has zero spread, so its deviation is the floor and its correlation with any
// vector is expected to be exactly 0.
TEST_F(StationStats, ConstantVectorHasFlooredDeviationAndZeroCorrelation) {
  load(x_vec, {0.5f, 0.5f, 0.5f, 0.5f});
  load(y_vec, {1.0f, -3.0f, 2.5f, 7.0f});
  EXPECT_EQ(stats::ave(x_vec, 4), 0.5f);
  EXPECT_EQ(stats::std(x_vec, 4), FLOOR);
  EXPECT_EQ(stats::corr(x_vec, y_vec, 4), 0.0f);
}

TEST_F(StationStats, OneStation) {
  load(x_vec, {0.25f});
  load(y_vec, {-0.5f});
  EXPECT_EQ(stats::ave(x_vec, 1), 0.25f);
  EXPECT_EQ(stats::std(x_vec, 1), FLOOR);
  EXPECT_EQ(stats::cov(x_vec, y_vec, 1), 0.0f);
  EXPECT_EQ(stats::corr(x_vec, y_vec, 1), 0.0f);
  EXPECT_EQ(stats::rmse(x_vec, y_vec, 1), 0.75f);
  EXPECT_EQ(stats::rmse(y_vec, x_vec, 1), 0.75f);
}

// x = 1..4 has mean 2.5 and squared deviations 2.25, 0.25, 0.25, 2.25 summing to 5, so variance
// 5/4 = 1.25. With y = 2x the covariance is 10/4 = 2.5 and the correlation 1. The differences
// -1..-4 have squares summing to 30, so the mean square is 7.5.
TEST_F(StationStats, PopulationForms) {
  load(x_vec, {1.0f, 2.0f, 3.0f, 4.0f});
  load(y_vec, {2.0f, 4.0f, 6.0f, 8.0f});
  EXPECT_EQ(stats::ave(x_vec, 4), 2.5f);
  EXPECT_FLOAT_EQ(stats::std(x_vec, 4), std::sqrt(1.25f));  // divided by 4, not 3
  EXPECT_FLOAT_EQ(stats::cov(x_vec, y_vec, 4), 2.5f);
  EXPECT_FLOAT_EQ(stats::corr(x_vec, y_vec, 4), 1.0f);
  EXPECT_FLOAT_EQ(stats::rmse(x_vec, y_vec, 4), std::sqrt(7.5f));
  // Reversing y makes it fall as x rises, so the correlation becomes -1.
  load(y_vec, {8.0f, 6.0f, 4.0f, 2.0f});
  EXPECT_FLOAT_EQ(stats::corr(x_vec, y_vec, 4), -1.0f);
}

// Results whose last bit shows whether each term is divided before it is added.
TEST_F(StationStats, DivisionOrder) {
  load(x_vec, {0.1f, 0.1f, 0.1f});
  EXPECT_EQ(stats::ave(x_vec, 3), 0x1.99999cp-4f);  // summed thirds; dividing once gives ...9ap-4
  load(x_vec, {0.1f, 0.1f, 2.7f});
  EXPECT_EQ(stats::std(x_vec, 3), 0x1.39c45p+0f);  // dividing once gives 0x1.39c452p+0
  load(x_vec, {0.1f, 0.1f, 0.7f});
  y_vec.fill(0.0f);
  EXPECT_EQ(stats::rmse(x_vec, y_vec, 3), 0x1.a634bep-2f);  // divided once; term by term gives ...bcp-2
}

// Entries past n are huge or NaN, so any of them taking part would break these results. With x =
// 1, 3 and y = 2, 5 the mean is 2 and the deviation is 1. The covariance is ((-1)(-1.5) +
// (1)(1.5))/2 = 1.5, and the differences -1, -2 give rmse sqrt(5/2).
TEST_F(StationStats, EntriesBeyondNDoNotCount) {
  load(x_vec, {1.0f, 3.0f, 1000.0f, NaN});
  load(y_vec, {2.0f, 5.0f, -1000.0f, NaN});
  EXPECT_EQ(stats::ave(x_vec, 2), 2.0f);
  EXPECT_EQ(stats::std(x_vec, 2), 1.0f);
  EXPECT_EQ(stats::cov(x_vec, y_vec, 2), 1.5f);
  EXPECT_EQ(stats::corr(x_vec, y_vec, 2), 1.0f);
  EXPECT_FLOAT_EQ(stats::rmse(x_vec, y_vec, 2), std::sqrt(2.5f));
}

// A NaN entry makes the spread NaN, and the floor does not replace it, so the deviation and the
// correlation both stay NaN.
TEST_F(StationStats, FloorLetsNaNThrough) {
  load(x_vec, {NaN, 1.0f});
  EXPECT_TRUE(std::isnan(stats::std(x_vec, 2)));
  EXPECT_TRUE(std::isnan(stats::corr(x_vec, x_vec, 2)));
}

// Checks that corr and rmse leave both input vectors exactly as loaded.
TEST_F(StationStats, ArgumentsUnchanged) {
  load(x_vec, {1.0f, 2.0f});
  load(y_vec, {3.0f, 5.0f});
  (void)stats::corr(x_vec, y_vec, 2);
  (void)stats::rmse(x_vec, y_vec, 2);
  EXPECT_EQ(x_vec(1), 1.0f);
  EXPECT_EQ(x_vec(2), 2.0f);
  EXPECT_EQ(y_vec(1), 3.0f);
  EXPECT_EQ(y_vec(2), 5.0f);
}

// ---------------------------------------------------------------------------------------------
// Pixel fields
// ---------------------------------------------------------------------------------------------

PixelField a_field, b_field;

// reset_blocks clears para_stat before each test. occupy then makes one pixel a member by setting
// its mask to 1 and its count, and gives it values in both fields.
class PixelStats : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_blocks();
    // Values everywhere, so that a pixel outside the set would change every result.
    a_field.fill(100.0f);
    b_field.fill(-100.0f);
  }
  static void occupy(int i, int j, float a, float b, float nb = 1.0f) {
    para_stat.s_mask(i, j) = 1.0f;
    para_stat.s_nb(i, j) = nb;
    a_field(i, j) = a;
    b_field(i, j) = b;
  }
};

// Every pixel is eligible but none has a count, so the set is empty and all five pixel functions
// return NaN. The station functions, by contrast, give 0 or the floor for n = 0 in every case but
// rmse.
TEST_F(PixelStats, EmptySetGivesNaNEverywhere) {
  para_stat.s_mask.fill(1.0f);  // eligible but unoccupied
  for (float v : {stats::pave(a_field), stats::pstd(a_field), stats::pcov(a_field, b_field),
                  stats::pcorr(a_field, b_field), stats::prmse(a_field, b_field)})
    EXPECT_TRUE(std::isnan(v));
}

// A single member pixel with count 3: the mean is its own value 0.75, and rmse is |0.75 - (-0.5)|
// = 1.25.
TEST_F(PixelStats, OnePixel) {
  occupy(386, 498, 0.75f, -0.5f, 3.0f);
  EXPECT_EQ(stats::pave(a_field), 0.75f);
  EXPECT_EQ(stats::pstd(a_field), FLOOR);
  EXPECT_EQ(stats::pcov(a_field, b_field), 0.0f);
  EXPECT_EQ(stats::pcorr(a_field, b_field), 0.0f);
  EXPECT_EQ(stats::prmse(a_field, b_field), 1.25f);
}

// Counts of 5, 1, 1 and 2 would move the mean to 18/9 = 2 if they weighted the pixels. The
// expected figures are instead the unweighted ones of the station case with x = 1..4 and y = 2x.
TEST_F(PixelStats, PopulationFormsWeighEveryPixelOnce) {
  occupy(1, 1, 1.0f, 2.0f, 5.0f);
  occupy(2, 1, 2.0f, 4.0f);
  occupy(1, 2, 3.0f, 6.0f);
  occupy(200, 300, 4.0f, 8.0f, 2.0f);
  EXPECT_EQ(stats::pave(a_field), 2.5f);
  EXPECT_FLOAT_EQ(stats::pstd(a_field), std::sqrt(1.25f));
  EXPECT_FLOAT_EQ(stats::pcov(a_field, b_field), 2.5f);
  EXPECT_FLOAT_EQ(stats::pcorr(a_field, b_field), 1.0f);
  EXPECT_FLOAT_EQ(stats::prmse(a_field, b_field), std::sqrt(7.5f));
}

// Uses the same three 0.1 values as the station DivisionOrder case, but here the expected last bit
// is that of one division of the sum, not of the summed thirds stats::ave gives.
TEST_F(PixelStats, MeanDividesOnce) {
  occupy(5, 5, 0.1f, 0.0f);
  occupy(6, 5, 0.1f, 0.0f);
  occupy(7, 5, 0.1f, 0.0f);
  EXPECT_EQ(stats::pave(a_field), 0x1.99999ap-4f);
}

// Pixels that fail the set's test, each next to one pixel that passes it.
struct Outsider {
  // Name given to the test instance.
  const char* what;
  // Mask value put on the outsider pixel.
  float mask;
  // Count value put on the outsider pixel.
  float nb;
};
// Runs the PixelStats fixture once for each Outsider value.
class PixelSetMembership : public PixelStats, public ::testing::WithParamInterface<Outsider> {};

// Member pixel (10, 20) alone gives mean 0.5 and rmse 0.25. Its neighbour (11, 20) carries 9 and
// -9, which would change every result if it joined the set.
TEST_P(PixelSetMembership, PixelTakesNoPart) {
  occupy(10, 20, 0.5f, 0.25f);
  para_stat.s_mask(11, 20) = GetParam().mask;
  para_stat.s_nb(11, 20) = GetParam().nb;
  a_field(11, 20) = 9.0f;
  b_field(11, 20) = -9.0f;
  EXPECT_EQ(stats::pave(a_field), 0.5f);
  EXPECT_EQ(stats::pstd(a_field), FLOOR);
  EXPECT_EQ(stats::pcov(a_field, b_field), 0.0f);
  EXPECT_EQ(stats::pcorr(a_field, b_field), 0.0f);
  EXPECT_EQ(stats::prmse(a_field, b_field), 0.25f);
}

// The cases set the membership rule the pixel functions must follow: a mask not exactly 1, a count
// below one, or NaN in either keeps a pixel out. The last argument names each instance by its what
// string.
INSTANTIATE_TEST_SUITE_P(Cases, PixelSetMembership,
                         ::testing::Values(Outsider{"occupied_not_eligible", 0.0f, 2.0f},
                                           Outsider{"eligible_not_occupied", 1.0f, 0.0f},
                                           Outsider{"count_below_one", 1.0f, 0.5f},
                                           Outsider{"mask_not_exactly_one", 1.5f, 1.0f},
                                           Outsider{"mask_nan", NaN, 1.0f},
                                           Outsider{"count_nan", 1.0f, NaN}),
                         [](const auto& info) { return std::string(info.param.what); });

// A NaN value in a member pixel makes the pixel deviation NaN; the floor does not hide it.
TEST_F(PixelStats, FloorLetsNaNThrough) {
  occupy(1, 1, NaN, 0.0f);
  occupy(2, 1, 1.0f, 0.0f);
  EXPECT_TRUE(std::isnan(stats::pstd(a_field)));
}

}  // namespace
