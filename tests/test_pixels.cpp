/*
 * Runs station_pass, then pixel_pass, then grid_dumps on stations placed by hand, and checks the
 * text files they write. station_pass writes each classed station to one of six Obsbin class
 * tables. pixel_pass combines the stations that share a pixel and writes the Pixbin class tables,
 * ZORdata_u.dat3, ZORbias_u2.dat and nbsta.dat, and prints the pixel count. grid_dumps writes
 * nbobs_u.dat and bias_u.dat, with one line per grid cell in storage order. The passes share the
 * indic_25_5, para_stat and run blocks, so each test starts from blocks cleared by reset_blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ncfix.h"
#include "pixels.h"
#include "read_obs.h"
#include "steps.h"
#include "testio.h"
#include "textio.h"
#include "varnok_mod.h"

namespace fs = std::filesystem;

namespace {

// Gives a station or pixel an elevation that is not a number, which has no elevation class unless
// the shelf flag is set.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// One dump line per cell; 386 × 498 matches the last dump line at (386, 498) used below.
constexpr int GRID_LINES = NS1 * NS2;  // 192,228

using ncfix::slurp;
using testio::file_lines;

// Listed in class order: shelf first, then each elevation class, named by its upper bound (1200,
// 2200, 2800, 3400, then top).
const std::vector<std::string> STATION_TABLES = {"Obsbin_ushelf.dat", "Obsbin_u1200.dat", "Obsbin_u2200.dat",
                                                 "Obsbin_u2800.dat",  "Obsbin_u3400.dat", "Obsbin_utop.dat"};
const std::vector<std::string> PIXEL_TABLES = {"Pixbin_ushelf.dat", "Pixbin_u1200.dat", "Pixbin_u2200.dat",
                                               "Pixbin_u2800.dat",  "Pixbin_u3400.dat", "Pixbin_utop.dat"};

// Each test in a fresh folder, on fresh blocks, with the count log open as the reader leaves it.
class Pixels : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the shared blocks, so stations, masks or biases from an earlier test cannot reach the
    // tables of this one.
    reset_blocks();
    count_log().open(COUNT_LOG);
  }
  // Closes the count log for tests that leave it open; StationAndPixelClassTables checks that the
  // passes have already closed it.
  void TearDown() override { count_log().close(); }
  // Adds station k (and makes it the last one) at the eligible pixel (i, j).
  static void station(int k, int i, int j, float obs, float mod, float sh, int flag) {
    auto& t = indic_25_5;
    // Only rank 1 of the station's pixel is set, so the station counts at (i, j) and nowhere else.
    t.i_stat(1, k) = i;
    t.j_stat(1, k) = j;
    t.a_obs(k) = obs;
    t.a_mod(k) = mod;
    t.a_sh(k) = sh;
    t.shelf_flag(k) = flag;
    // nobs is set to k, so stations must be added with k rising; a later call with a smaller k
    // hides the stations above it.
    t.nobs = k;
    // A station's pixel is eligible only where s_mask is 1;
    // IneligibleOrUnclassedPixelsStayOutOfClassTables clears it again to test the other case.
    para_stat.s_mask(i, j) = 1.0f;
  }
  // Runs both passes and returns what the pixel pass printed.
  static std::string run_passes() {
    // pixel_pass works from what station_pass leaves in the blocks, so the two passes run in this
    // order here and in every test.
    station_pass();
    return testio::output_of(pixel_pass);
  }
  testio::InTempFolder folder_;
};

// Each lower bound is inclusive: 1199.999 is class 1 and 1200 is class 2. A set shelf flag gives
// class 0 even for NaN or 5000, and NaN without the flag gives -1.
TEST(ElevationClass, Bounds) {
  struct Case {
    bool shelf;
    float sh;
    int cls;
  };
  for (const Case& c : {Case{false, -9999.0f, 1}, Case{false, 1199.999f, 1}, Case{false, 1200.0f, 2},
                        Case{false, 2199.999f, 2}, Case{false, 2200.0f, 3}, Case{false, 2800.0f, 4},
                        Case{false, 3399.999f, 4}, Case{false, 3400.0f, 5}, Case{false, 1.0e30f, 5},
                        Case{false, NaN, -1}, Case{true, NaN, 0}, Case{true, 5000.0f, 0}})
    EXPECT_EQ(elevation_class(c.shelf, c.sh), c.cls) << c.shelf << " " << c.sh;
}

// Each station's value and elevation sit on a class edge. Station 9 (NaN) goes in no class table,
// yet it is row 9 of ZORdata. Station 11 is never read, because nobs is set back to 10.
TEST_F(Pixels, StationAndPixelClassTables) {
  // One station a pixel, so that each pixel's means are its station's values.
  station(1, 1, 1, 0.125f, -0.25f, 1199.999f, -1);
  station(2, 2, 1, 0.25f, -0.25f, 1200.0f, -1);
  station(3, 3, 1, 0.375f, -0.25f, 2199.999f, 0);
  station(4, 4, 1, 0.5f, -0.25f, 2200.0f, 0);
  station(5, 5, 1, 0.625f, -0.25f, 2800.0f, -1);
  station(6, 6, 1, 0.75f, -0.25f, 3399.999f, -1);
  station(7, 7, 1, 0.875f, -0.25f, 3400.0f, -1);
  station(8, 8, 1, 1.0f, -0.25f, 5000.0f, 1);  // shelf whatever its elevation
  station(9, 9, 1, 1.125f, -0.25f, NaN, -1);   // no class at all
  station(10, 10, 1, 1.25f, -0.25f, 100.0f, 2);  // not a shelf station, but a shelf pixel
  station(11, 1, 5, 9.0f, 9.0f, 9.0f, 1);        // a leftover slot above nobs
  indic_25_5.nobs = 10;
  const std::string console = run_passes();

  const std::map<std::string, std::string> station_expected = {
      {"Obsbin_ushelf.dat", "    8     1.000    -0.250  5000.000\n"},
      {"Obsbin_u1200.dat", "    1     0.125    -0.250  1199.999\n"
                           "   10     1.250    -0.250   100.000\n"},
      {"Obsbin_u2200.dat", "    2     0.250    -0.250  1200.000\n"
                           "    3     0.375    -0.250  2199.999\n"},
      {"Obsbin_u2800.dat", "    4     0.500    -0.250  2200.000\n"},
      {"Obsbin_u3400.dat", "    5     0.625    -0.250  2800.000\n"
                           "    6     0.750    -0.250  3399.999\n"},
      {"Obsbin_utop.dat", "    7     0.875    -0.250  3400.000\n"}};
  for (const auto& [file, text] : station_expected) EXPECT_EQ(slurp(file), text) << file;

  // Pixels in the order (1,1), (2,1), ... since each i holds one pixel; npix numbers them.
  const std::map<std::string, std::string> pixel_expected = {
      {"Pixbin_ushelf.dat", "    8   1.000  -0.2501  1  5000.000\n"
                            "   10   1.250  -0.2501  1   100.000\n"},
      {"Pixbin_u1200.dat", "    1   0.125  -0.2501  1  1199.999\n"},
      {"Pixbin_u2200.dat", "    2   0.250  -0.2501  1  1200.000\n"
                           "    3   0.375  -0.2501  1  2199.999\n"},
      {"Pixbin_u2800.dat", "    4   0.500  -0.2501  1  2200.000\n"},
      {"Pixbin_u3400.dat", "    5   0.625  -0.2501  1  2800.000\n"
                           "    6   0.750  -0.2501  1  3399.999\n"},
      {"Pixbin_utop.dat", "    7   0.875  -0.2501  1  3400.000\n"}};
  for (const auto& [file, text] : pixel_expected) EXPECT_EQ(slurp(file), text) << file;

  const auto table = file_lines("ZORdata_u.dat3");
  ASSERT_EQ(table.size(), 10u);
  EXPECT_EQ(table[8], "    9   9   1   1.125  -0.250   1.000   1.000   0.000   0.000");  // NaN elevation: listed
  EXPECT_EQ(console, "          10\n");
  EXPECT_EQ(slurp("nbsta.dat"), " nb pix vs obs          10\n");
  EXPECT_FALSE(count_log().is_open());
}

// The pixel is shelf only if all its stations are: flags 1 and -1 give s_flag 0. The means are obs
// (0.2+0.4)/2 = 0.3, mod 0.4 and elevation 1250, which places the pixel in u2200 while the
// stations stay in their own tables.
TEST_F(Pixels, SharedPixelWithOppositeFlags) {
  station(1, 5, 7, 0.2f, 0.5f, 1000.0f, 1);
  station(2, 5, 7, 0.4f, 0.3f, 1500.0f, -1);
  para_stat.s_lon(5, 7) = -1.234f;
  para_stat.s_lat(5, 7) = -1.5f;
  const std::string console = run_passes();

  EXPECT_EQ(slurp("Obsbin_ushelf.dat"), "    1     0.200     0.500  1000.000\n");
  EXPECT_EQ(slurp("Obsbin_u2200.dat"), "    2     0.400     0.300  1500.000\n");
  EXPECT_EQ(run.s_flag(5, 7), 0.0f);
  EXPECT_EQ(para_stat.s_nb(5, 7), 2.0f);
  EXPECT_EQ(para_stat.s_sh(5, 7), 1250.0f);
  EXPECT_EQ(slurp("Pixbin_ushelf.dat"), "");
  //                                     npix   obs     mod   1 nb    elevation
  EXPECT_EQ(slurp("Pixbin_u2200.dat"), "    1   0.300   0.400" "1" "  2" "  1250.000\n");
  EXPECT_EQ(slurp("ZORdata_u.dat3"), "    1   5   7   0.300   0.400   1.000   2.000  -1.234  -1.500\n");
  // ZORbias columns traced: mod minus obs (0.4 − 0.3 = 0.100), then obs 0.300, then the station
  // count 2.
  EXPECT_EQ(slurp("ZORbias_u2.dat"), "   0.100   0.300   2     0     0\n");
  EXPECT_EQ(console, "           1\n");

  grid_dumps();
  // i varies fastest, so 1-based line i + NS1·(j−1) = 5 + 6·NS1; counts[line − 2] is the neighbour
  // (4, 7).
  const int line = 5 + NS1 * (7 - 1);  // storage order, 1-based
  const auto counts = file_lines("nbobs_u.dat");
  const auto biases = file_lines("bias_u.dat");
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(GRID_LINES));
  ASSERT_EQ(biases.size(), static_cast<std::size_t>(GRID_LINES));
  EXPECT_EQ(counts[line - 1], "    2.00");
  EXPECT_EQ(biases[line - 1], "    0.10");
  EXPECT_EQ(counts[line - 2], "    0.00");
}

TEST_F(Pixels, PixelOrderAndDumpOrderDiffer) {
  station(1, 2, 1, 0.5f, 1.0f, 10.0f, -1);
  station(2, 1, 2, -0.5f, -1.0f, 20.0f, -1);
  station(3, 386, 498, 3.0f, 2.0f, 30.0f, -1);
  station_pass();
  para_stat.s_bias(3, 3) = 7.0f;  // a stray value at an empty pixel is cleared
  EXPECT_EQ(testio::output_of(pixel_pass), "           3\n");

  const auto table = file_lines("ZORdata_u.dat3");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].substr(0, 13), "    1   1   2");
  EXPECT_EQ(table[1].substr(0, 13), "    2   2   1");
  EXPECT_EQ(table[2].substr(0, 13), "    3 386 498");
  EXPECT_EQ(slurp("Pixbin_u1200.dat"), "    1  -0.500  -1.0001  1    20.000\n"
                                       "    2   0.500   1.0001  1    10.000\n"
                                       "    3   3.000   2.0001  1    30.000\n");
  EXPECT_EQ(slurp("ZORbias_u2.dat"), "  -0.500  -0.500   1     0     0\n"
                                     "   0.500   0.500   1     0     0\n"
                                     "  -1.000   3.000   1     0     0\n");
  EXPECT_EQ(slurp("nbsta.dat"), " nb pix vs obs           3\n");

  grid_dumps();
  const auto counts = file_lines("nbobs_u.dat");
  const auto biases = file_lines("bias_u.dat");
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(GRID_LINES));
  EXPECT_EQ(counts[1], "    1.00");        // (2, 1)
  EXPECT_EQ(counts[NS1], "    1.00");      // (1, 2)
  EXPECT_EQ(counts.back(), "    1.00");    // (386, 498)
  EXPECT_EQ(biases[1], "    0.50");
  EXPECT_EQ(biases[NS1], "   -0.50");
  EXPECT_EQ(biases.back(), "   -1.00");
  // 0-based index 2 + 2·NS1 is cell (3, 3), whose planted 7.0 must read as zero.
  EXPECT_EQ(biases[2 + NS1 * 2], "    0.00");  // (3, 3)
  int nonzero = 0;
  for (const auto& l : counts) nonzero += l != "    0.00";
  EXPECT_EQ(nonzero, 3);
}

// With no station, every table is still created or truncated, and both dumps hold only zero lines,
// although every pixel is marked eligible.
TEST_F(Pixels, NoStation) {
  // Files of an earlier run are emptied.
  for (const auto& f : STATION_TABLES) std::ofstream(f) << "old\n";
  indic_25_5.nobs = 0;
  para_stat.s_mask.fill(1.0f);
  EXPECT_EQ(run_passes(), "           0\n");
  grid_dumps();
  for (const auto& f : STATION_TABLES) EXPECT_EQ(slurp(f), "") << f;
  for (const auto& f : PIXEL_TABLES) EXPECT_EQ(slurp(f), "") << f;
  EXPECT_TRUE(fs::exists("ZORdata_u.dat3"));
  EXPECT_EQ(slurp("ZORdata_u.dat3"), "");
  EXPECT_TRUE(fs::exists("ZORbias_u2.dat"));
  EXPECT_EQ(slurp("ZORbias_u2.dat"), "");
  EXPECT_EQ(slurp("nbsta.dat"), " nb pix vs obs           0\n");
  std::string zeros;
  for (int p = 0; p < GRID_LINES; ++p) zeros += "    0.00\n";
  EXPECT_TRUE(slurp("bias_u.dat") == zeros);
  EXPECT_TRUE(slurp("nbobs_u.dat") == zeros);
}

// Pixel (10,10) is occupied but has mask 0, and pixel (11,10) has a NaN mean elevation. Both still
// get ZORdata and ZORbias rows but no class-table row. Station tables ignore the mask, so station
// 1 still reaches Obsbin_u1200.
TEST_F(Pixels, IneligibleOrUnclassedPixelsStayOutOfClassTables) {
  station(1, 10, 10, 1.0f, 2.0f, 500.0f, -1);
  para_stat.s_mask(10, 10) = 0.0f;  // occupied but not eligible
  station(2, 11, 10, 1.0f, 2.0f, NaN, -1);  // mean elevation not a number
  run_passes();
  for (const auto& f : PIXEL_TABLES) EXPECT_EQ(slurp(f), "") << f;
  EXPECT_EQ(file_lines("ZORdata_u.dat3").size(), 2u);
  EXPECT_EQ(file_lines("ZORbias_u2.dat").size(), 2u);
  EXPECT_EQ(slurp("Obsbin_u1200.dat"), "    1     1.000     2.000   500.000\n");
}

TEST_F(Pixels, ThousandStationsOverflowTheClassTableCount) {
  for (int k = 1; k <= 1000; ++k) station(k, 7, 9, 0.5f, 0.25f, 3000.0f, -1);
  run_passes();
  // The three-wide count field of a pixel-table row cannot hold 1000 and prints ***; the four-wide
  // ZORbias field and the dump's 8.2 field still show it.
  EXPECT_EQ(slurp("Pixbin_u3400.dat"), "    1   0.500   0.2501***  3000.000\n");
  EXPECT_EQ(slurp("ZORbias_u2.dat"), "  -0.250   0.5001000     0     0\n");
  EXPECT_EQ(file_lines("Obsbin_u3400.dat").size(), 1000u);
  grid_dumps();
  EXPECT_EQ(file_lines("nbobs_u.dat")[7 + NS1 * 8 - 1], " 1000.00");
}

TEST_F(Pixels, UnwritableTableStopsTheRun) {
  // A directory with the table's name makes creating the file fail; station_pass then exits with
  // status 1 and writes the file name and the system error text to the error stream.
  fs::create_directory("Obsbin_u2800.dat");
  station(1, 1, 1, 1.0f, 1.0f, 100.0f, -1);
  EXPECT_EXIT(station_pass(), ::testing::ExitedWithCode(1),
              "^cannot create \"Obsbin_u2800\\.dat\": Is a directory\n$");
}

}  // namespace
