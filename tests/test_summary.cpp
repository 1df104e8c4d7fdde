/*
 * Checks the text console_summary prints from the station table indic_25_5 and the pixel block
 * para_stat. The text is a station block and a pixel block, each framed by dash lines, giving
 * counts, bias, correlation, rmse, absolute mean and deviations. summary() captures that output
 * through testio::output_of, and SetUp clears the blocks before station() and pixel() fill them
 * the way earlier steps leave them. The tests fix the empty-case texts, the different weighting of
 * stations and pixels, the column layout of each labelled line, and that printing changes neither
 * block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steps.h"
#include "testio.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

// A blank and 67 dashes. The summary opens and closes each block with this line, and two in a row
// separate the blocks.
const std::string DASHES = " -------------------------------------------------------------------\n";
// Fifteen-column free-form fields for NaN, zero and the 1e-6 floor, as they appear in the value
// columns.
const std::string NAN15 = "            NaN";
const std::string ZERO15 = "  0.0000000E+00";
const std::string FLOOR15 = "  1.0000000E-06";

std::string summary() { return testio::output_of(console_summary); }

class Summary : public ::testing::Test {
 protected:
  void SetUp() override { reset_blocks(); }
  // Station k with its values, and the pixel means as the pixel pass leaves them.
  static void station(int k, float obs, float mod) {
    indic_25_5.a_obs(k) = obs;
    indic_25_5.a_mod(k) = mod;
    // nobs is set to k rather than raised by one, so stations must be added in order from 1 for
    // the count to match.
    indic_25_5.nobs = k;
  }
  // Marks (i, j) eligible with count nb and the given obs and mod means, and adds it to run.npix,
  // which the pixel block prints as nb pix.
  static void pixel(int i, int j, float obs, float mod, float nb) {
    para_stat.s_mask(i, j) = 1.0f;
    para_stat.s_nb(i, j) = nb;
    para_stat.s_obs(i, j) = obs;
    para_stat.s_mod(i, j) = mod;
    ++run.npix;
  }
};

// With no station and no occupied pixel, the station block shows zero bias and correlation, NaN
// rmse and floored deviations, while every pixel figure is NaN.
TEST_F(Summary, NoStation) {
  para_stat.s_mask.fill(1.0f);
  EXPECT_EQ(summary(), DASHES +
                           " nb obs                 0\n"
                           " nb obs  outside y               0\n"
                           " model:       TULcst-AN50km-126x98.cdf\n"
                           " Bias:        " + ZERO15 + " /" + ZERO15 + "\n" +
                           " Correlation: " + ZERO15 + "\n" +
                           " RMSE:        " + NAN15 + " /" + FLOOR15 + "\n" +
                           " abs(AVE):    " + ZERO15 + "\n" +
                           " std(mod):    " + FLOOR15 + " vs std(obs) :" + FLOOR15 + "\n" +
                           DASHES + DASHES +
                           " nb pix:                  0\n"
                           " Bias:         " + NAN15 + " /" + NAN15 + "\n" +
                           " model:        TULcst-AN50km-126x98.cdf\n"
                           " Correlation:  " + NAN15 + "\n" +
                           " RMSE:         " + NAN15 + " /" + NAN15 + "\n" +
                           " abs(AVE):     " + NAN15 + "\n" +
                           " std(mod):     " + NAN15 + " vs std(obs) :" + NAN15 + "\n" + DASHES);
}

// One station with obs -0.25 and mod 0.25: the bias is mod minus obs, 0.5, followed by the obs
// mean -0.25. abs(AVE) is the mean of |obs|, 0.25, and with a single value the deviations stay at
// the floor and the correlation is 0. The pixel block repeats the same figures from one pixel.
TEST_F(Summary, OneStation) {
  station(1, -0.25f, 0.25f);
  pixel(3, 4, -0.25f, 0.25f, 1.0f);
  const std::string half = "  0.5000000    ";
  const std::string quarter = "  0.2500000    ";
  const std::string minus_quarter = " -0.2500000    ";
  EXPECT_EQ(summary(), DASHES +
                           " nb obs                 1\n"
                           " nb obs  outside y               0\n"
                           " model:       TULcst-AN50km-126x98.cdf\n"
                           " Bias:        " + half + " /" + minus_quarter + "\n" +
                           " Correlation: " + ZERO15 + "\n" +
                           " RMSE:        " + half + " /" + FLOOR15 + "\n" +
                           " abs(AVE):    " + quarter + "\n" +
                           " std(mod):    " + FLOOR15 + " vs std(obs) :" + FLOOR15 + "\n" +
                           DASHES + DASHES +
                           " nb pix:                  1\n"
                           " Bias:         " + half + " /" + minus_quarter + "\n" +
                           " model:        TULcst-AN50km-126x98.cdf\n"
                           " Correlation:  " + ZERO15 + "\n" +
                           " RMSE:         " + half + " /" + FLOOR15 + "\n" +
                           " abs(AVE):     " + quarter + "\n" +
                           " std(mod):     " + FLOOR15 + " vs std(obs) :" + FLOOR15 + "\n" + DASHES);
}

// Two stations in one pixel: the pixel block weighs each pixel once.
TEST_F(Summary, PixelBlockWeighsPixelsNotStations) {
  station(1, 1.0f, 1.0f);
  station(2, 3.0f, 3.0f);  // shares its pixel with station 1
  station(3, -2.0f, -4.0f);
  station(4, -2.0f, -4.0f);  // shares its pixel with station 3
  station(5, 4.0f, 4.0f);
  // Pixel values are the means of the stations they hold: (1, 1) averages stations 1 and 2 to 2,
  // and (2, 1) averages stations 3 and 4 to -2 and -4, each with count 2.
  pixel(1, 1, 2.0f, 2.0f, 2.0f);
  pixel(2, 1, -2.0f, -4.0f, 2.0f);
  pixel(1, 2, 4.0f, 4.0f, 1.0f);
  para_stat.s_mask(9, 9) = 1.0f;  // eligible, no station: not in the set
  para_stat.s_obs(9, 9) = 100.0f;
  std::string out = summary();
  std::vector<std::string> lines;
  // Splits the captured text into lines at each newline.
  for (std::size_t p = 0; p < out.size();) {
    const std::size_t e = out.find('\n', p);
    lines.push_back(out.substr(p, e - p));
    p = e + 1;
  }
  ASSERT_EQ(lines.size(), 19u);
  // Stations: mean obs 4/5 = 0.8, mean mod 0.0, so bias -0.8; |obs| mean 12/5.
  EXPECT_EQ(lines[4], " Bias:         -0.8000000     /  0.8000000    ");
  EXPECT_EQ(lines[7], " abs(AVE):       2.400000    ");
  // Pixels: mean obs 4/3, mean mod 2/3; |obs| mean 8/3; squared differences 0, 4, 0.
  EXPECT_EQ(lines[11], " nb pix:                  3");
  EXPECT_EQ(lines[12], " Bias:          -0.6666667     /   1.333333    ");
  // Pixel rmse is sqrt((0 + 4 + 0)/3) = 1.154701; only the first 30 columns are compared.
  EXPECT_EQ(lines[15].substr(0, 30), " RMSE:            1.154701    ");
  EXPECT_EQ(lines[16], " abs(AVE):        2.666667    ");
  // The column plan of the labelled value lines.
  for (int l : {4, 6}) EXPECT_EQ(lines[l].size(), 46u) << lines[l];
  for (int l : {5, 7}) EXPECT_EQ(lines[l].size(), 29u) << lines[l];
  EXPECT_EQ(lines[8].size(), 58u);
  EXPECT_EQ(lines[8].substr(29, 14), " vs std(obs) :");
  for (int l : {12, 15}) EXPECT_EQ(lines[l].size(), 47u) << lines[l];
  for (int l : {14, 16}) EXPECT_EQ(lines[l].size(), 30u) << lines[l];
  EXPECT_EQ(lines[17].size(), 59u);
  EXPECT_EQ(lines[17].substr(30, 14), " vs std(obs) :");
}

// Printing the summary must leave the station and pixel values as they were set.
TEST_F(Summary, LeavesTheBlocksUnchanged) {
  station(1, -0.5f, 0.25f);
  pixel(3, 4, -0.5f, 0.25f, 1.0f);
  summary();
  EXPECT_EQ(indic_25_5.a_obs(1), -0.5f);
  EXPECT_EQ(para_stat.s_obs(3, 4), -0.5f);
}

}  // namespace
