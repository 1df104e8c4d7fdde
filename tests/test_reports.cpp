/*
 * Tests the station report writers. report_name builds file names, and write_station_files writes
 * three files for the first nobs stations, reading names, observed and modelled values from
 * indic_25_5 and positions from run. Each test starts from reset blocks in its own folder, fills
 * slots with the station helper, sets nobs, calls the writer and compares the whole text of each
 * file. Files that cannot be created or written end the run with exit code 1 and a one-line
 * diagnostic naming the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "ncfix.h"
#include "reports.h"
#include "steps.h"
#include "testio.h"
#include "varnok_mod.h"

namespace fs = std::filesystem;

namespace {

using ncfix::slurp;

// Runs each test in a fresh empty folder, on fresh global blocks.
class StationFiles : public ::testing::Test {
 protected:
  void SetUp() override { reset_blocks(); }
  // Slot k is 1-based. The name, obs and mod go to indic_25_5, while the position goes to run, so
  // one call fills both blocks.
  static void station(int k, std::string_view name, float obs, float mod, float xx, float yy) {
    indic_25_5.a_name(k).assign(name);
    indic_25_5.a_obs(k) = obs;
    indic_25_5.a_mod(k) = mod;
    run.a_xx(k) = xx;
    run.a_yy(k) = yy;
  }
  testio::InTempFolder folder_;
};

TEST_F(StationFiles, ComposedNames) {
  // A "u" is put between the prefix and the suffix, as both examples show.
  EXPECT_EQ(report_name("ZORdata_", ".dat1"), "ZORdata_u.dat1");
  EXPECT_EQ(report_name("ZORbias_", "2.dat"), "ZORbias_u2.dat");
}

TEST_F(StationFiles, LayoutsColumnByColumn) {
  const std::string name45 = "Forty-five characters long station name XYZAB";
  ASSERT_EQ(name45.size(), 45u);
  station(1, "Dome Fuji1", 0.123f, -0.4567f, -12.7f, 12.7f);
  station(2, name45, -1.5f, 2.0f, 999999.9f, -99999.9f);
  station(3, "", -0.0001f, 0.0005f, 0.4f, -0.6f);
  // Too wide for their fields: asterisks.
  station(4, "  leading blanks  ", 12345.678f, -1234.5678f, 1000000.0f, -100000.0f);
  station(5, "nan position", 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 3.0e10f);
  // This slot lies past nobs = 5, so none of the three files shows it.
  station(6, "left over, not a station", 1.0f, 1.0f, 1.0f, 1.0f);
  indic_25_5.nobs = 5;
  write_station_files();

  // Each name is cut to 40 characters, has its trailing blanks dropped and is padded on the left
  // to 40. For example, "  leading blanks  " loses its two trailing blanks and gets 24 blanks in
  // front.
  EXPECT_EQ(slurp("ZORdata_u.dat1"),
            std::string(30, ' ') + "Dome Fuji1\n" +
            "Forty-five characters long station name \n" +
            std::string(40, ' ') + "\n" +
            std::string(24, ' ') + "  leading blanks\n" +
            std::string(28, ' ') + "nan position\n");
  //                                 1234567890123456789012345678
  EXPECT_EQ(slurp("ZORdata_u.dat2"), "    1   0.123  -0.457   1.000\n"
                                     "    2  -1.500   2.000   1.000\n"
                                     "    3  -0.000   0.001   1.000\n"  // 0.0005f lies above the halfway point
                                     "    4****************   1.000\n"
                                     "    5   0.000   0.000   1.000\n");
  const std::string tail = "-1.0, 0.0, 0.1,\"@P1x\"\n";
  // Positions go into 6-wide fields cut toward zero, so -12.7 prints -12 and -0.6 prints 0. Values
  // of 7 characters or more, NaN and 3e10 fill the field with asterisks.
  EXPECT_EQ(slurp("ZORdata_u.jnl"), "label    -12,    12," + tail +
                                    "label 999999,-99999," + tail +
                                    "label      0,     0," + tail +
                                    "label ******,******," + tail +
                                    "label ******,******," + tail);
}

TEST_F(StationFiles, NoStationGivesEmptyFilesReplacingOldOnes) {
  // Files left over from an earlier run must come back empty when nobs is 0, not keep their old
  // contents.
  for (const char* f : {"ZORdata_u.dat1", "ZORdata_u.dat2", "ZORdata_u.jnl"}) std::ofstream(f) << "old contents\n";
  indic_25_5.nobs = 0;
  write_station_files();
  for (const char* f : {"ZORdata_u.dat1", "ZORdata_u.dat2", "ZORdata_u.jnl"}) {
    EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(slurp(f), "") << f;
  }
}

TEST_F(StationFiles, ExistingFilesAreReplaced) {
  std::ofstream("ZORdata_u.dat2") << std::string(1000, 'x') << "\n";
  station(1, "A", 1.0f, 2.0f, 3.0f, 4.0f);
  indic_25_5.nobs = 1;
  write_station_files();
  EXPECT_EQ(slurp("ZORdata_u.dat2"), "    1   1.000   2.000   1.000\n");
}

TEST_F(StationFiles, UnwritableFileStopsTheRun) {
  fs::create_directory("ZORdata_u.jnl");  // a folder in the way of the third file
  station(1, "A", 1.0f, 2.0f, 3.0f, 4.0f);
  indic_25_5.nobs = 1;
  EXPECT_EXIT(write_station_files(), ::testing::ExitedWithCode(1),
              "^cannot create \"ZORdata_u\\.jnl\": Is a directory\n$");
  // The two files written before it are complete.
  EXPECT_EQ(slurp("ZORdata_u.dat2"), "    1   1.000   2.000   1.000\n");
}

TEST_F(StationFiles, FullDiskStopsTheRun) {
  // /dev/full can be opened but every write to it fails with "No space left on device". The error
  // therefore comes from the write, not from creating the file.
  fs::create_symlink("/dev/full", "ZORdata_u.dat1");
  station(1, "A", 1.0f, 2.0f, 3.0f, 4.0f);
  indic_25_5.nobs = 1;
  EXPECT_EXIT(write_station_files(), ::testing::ExitedWithCode(1),
              "^cannot write \"ZORdata_u\\.dat1\": No space left on device\n$");
}

}  // namespace
