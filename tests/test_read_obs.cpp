#include <gtest/gtest.h>
#include <netcdf.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "inputs.h"
#include "ncfix.h"
#include "read_obs.h"
#include "steps.h"
#include "varnok_mod.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// A synthetic Bedmap2 grid: 1-km cells, x_bm(i) = i - 3334 and y_bm(j) = j - 3334 km; the
// elevation of cell (i, j) tells the cell: (i mod 100) * 100 + (j mod 100).
// Surface: floating ice where x > 1000 km, no ice (mask and elevation -9999) where y > 2000 km
// and x <= 1000 km, grounded ice elsewhere.
// ---------------------------------------------------------------------------------------------
float cell_code(int i, int j) { return static_cast<float>((i % 100) * 100 + (j % 100)); }
float coord_of(int i) { return static_cast<float>(i - 3334); }
float mask_of(int i, int j) {
  if (coord_of(i) > 1000.0f) return 1.0f;
  if (coord_of(j) > 2000.0f) return -9999.0f;
  return 0.0f;
}
float sh_of(int i, int j) { return mask_of(i, j) < 0.0f ? -9999.0f : cell_code(i, j); }

void check(int status, const char* what) {
  if (status != NC_NOERR) throw std::runtime_error(std::string(what) + ": " + nc_strerror(status));
}

// The full-size grid as a compressed netCDF-4 file, x fastest, coordinate variables "x", "y".
void write_bedmap(const std::string& path) {
  int nc = 0, dx = 0, dy = 0, vx = 0, vy = 0, vsh = 0, vmask = 0;
  check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), "create");
  check(nc_def_dim(nc, "x", NBM, &dx), "dim x");
  check(nc_def_dim(nc, "y", NBM, &dy), "dim y");
  check(nc_def_var(nc, "x", NC_FLOAT, 1, &dx, &vx), "var x");
  check(nc_def_var(nc, "y", NC_FLOAT, 1, &dy, &vy), "var y");
  const int dims[2] = {dy, dx};
  constexpr std::size_t kRows = 64;
  const std::size_t chunk[2] = {kRows, NBM};
  for (const char* name : {"sh", "icemask"}) {
    int v;
    check(nc_def_var(nc, name, NC_FLOAT, 2, dims, &v), "var");
    check(nc_def_var_chunking(nc, v, NC_CHUNKED, chunk), "chunking");
    check(nc_def_var_deflate(nc, v, 0, 1, 1), "deflate");
    (std::string(name) == "sh" ? vsh : vmask) = v;
  }
  check(nc_enddef(nc), "enddef");
  std::vector<float> c(NBM);
  for (int i = 1; i <= NBM; ++i) c[i - 1] = coord_of(i);
  check(nc_put_var_float(nc, vx, c.data()), "put x");
  check(nc_put_var_float(nc, vy, c.data()), "put y");
  std::vector<float> sh(kRows * NBM), mask(kRows * NBM);
  for (int j0 = 1; j0 <= NBM; j0 += static_cast<int>(kRows)) {
    const int rows = std::min<int>(static_cast<int>(kRows), NBM - j0 + 1);
    for (int r = 0; r < rows; ++r) {
      for (int i = 1; i <= NBM; ++i) {
        sh[static_cast<std::size_t>(r) * NBM + (i - 1)] = sh_of(i, j0 + r);
        mask[static_cast<std::size_t>(r) * NBM + (i - 1)] = mask_of(i, j0 + r);
      }
    }
    const std::size_t start[2] = {static_cast<std::size_t>(j0 - 1), 0};
    const std::size_t count[2] = {static_cast<std::size_t>(rows), NBM};
    check(nc_put_vara_float(nc, vsh, start, count, sh.data()), "put sh");
    check(nc_put_vara_float(nc, vmask, start, count, mask.data()), "put icemask");
  }
  check(nc_close(nc), "close");
}

using ncfix::slurp;

// The free-form console line of a kept record (a short name).
std::string kept_line(int k, int num, const std::string& name, int flag) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%12d%12d %s%12d\n", k, num, name.c_str(), flag);
  return buf;
}

std::string count_line(const char* label, int n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, " %s%12d vs obs dep: %12d\n", label, n, 7136);
  return buf;
}

// The library keeps the file it read last open by name: a test that reads another folder's
// "bedmap2.nc" must not be served from the one held before.
void release_held_file() {
  if (cf_file_creati.OPENid != 0) cf_close(cf_file_creatc.OPENname.view());
}

const std::string kHeader = "num,name,lat,lon,sh,obs,method,yr1,mm1,yr2,mm2\n";

// ---------------------------------------------------------------------------------------------
// The reader in a folder of its own: "bedmap2.nc" (shared by all tests) and a "data.csv".
// ---------------------------------------------------------------------------------------------
class Reader : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = fs::temp_directory_path() / ("read_obs_" + std::to_string(::getpid()));
    fs::create_directories(base_);
    write_bedmap((base_ / "bedmap2.nc").string());
  }
  static void TearDownTestSuite() { fs::remove_all(base_); }

  void SetUp() override {
    reset_blocks();
    release_held_file();
    dir_ = base_ / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::create_symlink(base_ / "bedmap2.nc", dir_ / "bedmap2.nc");
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    if (count_log().is_open()) count_log().close();
    release_held_file();
    fs::current_path(old_);
  }

  void write_csv(const std::string& text) {
    std::ofstream f(dir_ / "data.csv", std::ios::binary);
    f << text;
  }
  // Runs the reader, returns its console output; the count log is closed afterwards.
  std::string run_reader() {
    testing::internal::CaptureStdout();
    read_obs();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    count_log().close();
    return out;
  }

  static inline fs::path base_;
  fs::path dir_, old_;
};

const std::string kLongName =
    "A very long name, with commas, blanks and a slash / that runs well beyond eighty characters";

struct Kept {
  int num;
  std::string name;
  float lat, lon, sh, obs;
  int yr1, mm1, yr2, mm2, flag;
};

TEST_F(Reader, KeepsCompletesAndFlagsRecords) {
  write_csv(kHeader +
            "1,'Dome A',-80,0,2500,35.5,core,1987,1,1987,12\n"
            "2,Early,-80,0,100,1,x,1986,1,1990,12\n"
            "3,Late,-80,0,100,1,x,2000,1,2016,12\n"
            "4,Backwards,-80,0,100,1,x,2001,1,2000,12\n"
            "5,YearZero,-80,0,100,1,x,0,1,0,12\n"
            "6,\"Shelf, east\",-71,90,-9999,80,stake,2015,-1,2015,-1\n"
            "7,Ocean,-71,0,-9999,5,x,1990,3,1990,4\n"
            "8,\"Ocean, own height\",-71,0,150,5,x,1990,0,1990,13\n"
            "9,NotMissing,-80,180,-999,12,x,1987,3,1987,4\n"
            "10,Looked_up,-80,180,-9999,12.25,x,1995,6,1996,6\n"
            "11,FarNorth,-50,0,-9999,1,x,1990,1,1990,12\n"
            "12,FarNorthOwn,-50,0,10,1,x,1990,1,1990,12\n"
            "13 , 'Two lines' , -85.5, 45.25, 3000.5,\n"
            "   \n"
            "\n"
            "  1.5e2 \"m w/e\" 1999 5 2001\n"
            " 7, 8, more 'junk' here\n"
            "14,Trail,-80,0,1e3,2.5E1,x,2003,2,2004,11,extra,values,here\n"
            "15,\"" + kLongName + "\",-80,0,1,2,x,1988,2,1988,2\n"
            "16,Dropped,-80,0,777,3,x,1986,9,1986,9\n"
            "17,Nulls,-80,0,,7,x,1990,1,1990,12\n"
            "18,Dropped,-80,0,777,3,x,2016,9,2016,9\n"
            "19,Slash,-80,0,55,1,x,1990,1,1990,/ 9\n");
  const std::string out = run_reader();

  const Kept kept[] = {
      {1, "Dome A", -80, 0, 2500, 35.5f, 1987, 1, 1987, 12, -1},
      {6, "Shelf, east", -71, 90, 1734, 80, 2015, 1, 2015, 12, 1},    // elevation of cell (5417, 3334)
      {8, "Ocean, own height", -71, 0, 150, 5, 1990, 0, 1990, 13, -9999},  // months 0 and 13 stay
      {9, "NotMissing", -80, 180, -999, 12, 1987, 3, 1987, 4, -1},   // only -9999 is looked up
      {10, "Looked_up", -80, 180, 3445, 12.25f, 1995, 6, 1996, 6, -1},  // cell (3334, 2245)
      {12, "FarNorthOwn", -50, 0, 10, 1, 1990, 1, 1990, 12, 0},      // off the grid
      {13, "Two lines", -85.5f, 45.25f, 3000.5f, 150, 1999, 5, 2001, 7, -1},
      {14, "Trail", -80, 0, 1000, 25, 2003, 2, 2004, 11, -1},
      {15, kLongName.substr(0, 80), -80, 0, 1, 2, 1988, 2, 1988, 2, -1},
      {17, "Nulls", -80, 0, 0, 7, 1990, 1, 1990, 12, -1},  // not the 777 of the dropped record
      {19, "Slash", -80, 0, 55, 1, 1990, 1, 1990, 0, -1},  // not the 9 of the dropped record
  };
  const auto& t = indic_25_5;
  ASSERT_EQ(t.nobs, 11);
  std::string expected = " lecture bedmap2.nc\n";
  int k = 0;
  for (const auto& e : kept) {
    ++k;
    SCOPED_TRACE("slot " + std::to_string(k));
    EXPECT_EQ(obs_reader.num(k), e.num);
    EXPECT_EQ(t.a_name(k).view(), e.name + std::string(80 - e.name.size(), ' '));
    EXPECT_EQ(t.a_lat(k), e.lat);
    EXPECT_EQ(t.a_lon(k), e.lon);
    EXPECT_EQ(t.a_sh(k), e.sh);
    EXPECT_EQ(t.a_obs(k), e.obs);
    EXPECT_EQ(t.a_yr1(k), e.yr1);
    EXPECT_EQ(t.a_mm1(k), e.mm1);
    EXPECT_EQ(t.a_yr2(k), e.yr2);
    EXPECT_EQ(t.a_mm2(k), e.mm2);
    EXPECT_EQ(t.a_dd1(k), 1);
    EXPECT_EQ(t.a_dd2(k), 31);
    EXPECT_EQ(t.shelf_flag(k), e.flag);
    if (e.name.size() < 40)
      expected += kept_line(k, e.num, e.name, e.flag);
    else  // a name that does not fit starts a line of its own, and so does the flag after it
      expected += "           9          15\n " + e.name + "\n          -1\n";
  }
  expected += count_line("nbr obs :", 11);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(obs_reader.method.view(), "x" + std::string(79, ' '));  // of the last record read
  EXPECT_EQ(slurp("nbsta.dat"), count_line("nbr obs apres lecture :", 11));
  // Slots beyond the kept records are not flagged.
  EXPECT_EQ(t.shelf_flag(12), 0);
}

TEST_F(Reader, HeaderOnly) {
  write_csv("whatever the header holds, 1 2 3 /\n");
  indic_25_5.shelf_flag(5) = 3;
  indic_25_5.nobs = 4;
  const std::string out = run_reader();
  EXPECT_EQ(out, " lecture bedmap2.nc\n" + count_line("nbr obs :", 0));
  EXPECT_EQ(slurp("nbsta.dat"), count_line("nbr obs apres lecture :", 0));
  EXPECT_EQ(indic_25_5.nobs, 0);
  EXPECT_EQ(indic_25_5.shelf_flag(5), 0);
}

// A last record that the end of the file cuts short is ignored.
TEST_F(Reader, RecordCutShortByEndOfFile) {
  write_csv(kHeader + "1,A,-80,0,100,1,x,1990,1,1990,12\n2,B,-80,0,100,1,x,1990,1,1990");
  const std::string out = run_reader();
  EXPECT_EQ(indic_25_5.nobs, 1);
  EXPECT_EQ(out, " lecture bedmap2.nc\n" + kept_line(1, 1, "A", -1) + count_line("nbr obs :", 1));
}

// Exactly as many records to keep as the table has slots, dropped ones among them.
TEST_F(Reader, FillsEverySlot) {
  std::string csv = kHeader;
  for (int n = 1; n <= NSTA + 7; ++n) {
    const int year = n % 1000 == 0 ? 1986 : 1990;  // records 1000, 2000, ... are dropped
    csv += std::to_string(n) + ",S" + std::to_string(n) + ",-80,0,100,1,x," + std::to_string(year) + ",1," +
           std::to_string(year) + ",12\n";
  }
  write_csv(csv);
  const std::string out = run_reader();
  EXPECT_EQ(indic_25_5.nobs, NSTA);
  EXPECT_EQ(obs_reader.num(NSTA), NSTA + 7);
  EXPECT_EQ(indic_25_5.a_name(NSTA).view().substr(0, 6), "S7143 ");
  EXPECT_TRUE(out.ends_with(kept_line(NSTA, NSTA + 7, "S7143", -1) + count_line("nbr obs :", NSTA)));
}

// One record to keep beyond the table's capacity stops the run; nothing is stored beyond it.
TEST_F(Reader, MoreRecordsThanSlotsStops) {
  std::string csv = kHeader;
  for (int n = 1; n <= NSTA + 1; ++n)
    csv += std::to_string(n) + ",S" + std::to_string(n) + ",-80,0,100,1,x,1990,1,1990,12\n";
  write_csv(csv);
  EXPECT_EXIT(
      {
        if (!std::freopen("out.txt", "w", stdout)) std::_Exit(99);
        read_obs();
      },
      testing::ExitedWithCode(1),
      "^\"data\\.csv\": more than 7136 observation records to keep, the capacity of the station "
      "table\n$");
  const std::string out = slurp("out.txt");
  EXPECT_TRUE(out.ends_with(kept_line(NSTA, NSTA, "S7136", -1))) << out.substr(out.size() > 200 ? out.size() - 200 : 0);
  EXPECT_EQ(slurp("nbsta.dat"), "");
}

// A missing table or one without a header line ends the run with a diagnostic naming the file;
// the count log is there, empty.
TEST_F(Reader, MissingOrEmptyTableStops) {
  EXPECT_EXIT(
      {
        if (!std::freopen("out.txt", "w", stdout)) std::_Exit(99);
        read_obs();
      },
      testing::ExitedWithCode(1), "^cannot open \"data.csv\": No such file or directory\n$");
  EXPECT_EQ(slurp("out.txt"), " lecture bedmap2.nc\n");
  EXPECT_TRUE(fs::exists("nbsta.dat"));
  EXPECT_EQ(slurp("nbsta.dat"), "");

  write_csv("");
  EXPECT_EXIT(
      {
        if (!std::freopen("out.txt", "w", stdout)) std::_Exit(99);
        read_obs();
      },
      testing::ExitedWithCode(1), "^\"data.csv\", line 1: unexpected end of file\n$");
  EXPECT_EQ(slurp("out.txt"), " lecture bedmap2.nc\n");
}

// A value that cannot be read as the number its place requires.
TEST_F(Reader, UnreadableValueStops) {
  const struct {
    const char* record;
    const char* diagnostic;
  } cases[] = {
      {"2,Bad,-80,abc,100,1,x,1990,1,1990,12", "cannot read \"abc\" as a real"},
      {"2,Bad,-80,0,100,1,x,1990.0,1,1990,12", "cannot read \"1990.0\" as an integer"},
      {"2,Bad,-80,0,100,1,x,1990,1,1990,1.5", "cannot read \"1.5\" as an integer"},
      {"2,Mount Bad,-80,0,100,1,x,1990,1,1990,12", "cannot read \"Bad\" as a real"},
      {"x2,Bad,-80,0,100,1,x,1990,1,1990,12", "cannot read \"x2\" as an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    write_csv(kHeader + "1,Good,-80,0,100,1,x,1990,1,1990,12\n\n" + c.record + "\n");
    EXPECT_EXIT(
        {
          if (!std::freopen("out.txt", "w", stdout)) std::_Exit(99);
          read_obs();
        },
        testing::ExitedWithCode(1), "^\"data\\.csv\", line 4: " + std::string(c.diagnostic) + "\n$");
    EXPECT_EQ(slurp("out.txt"), " lecture bedmap2.nc\n" + kept_line(1, 1, "Good", -1));
  }
}

// The reader on the project's generated full-size inputs: each kind of surface of the generated
// geography gets its flag, and elevations come from its Bedmap2 grid.
TEST(ReaderOnGeneratedInputs, PlacesOfTheGeography) {
  using inputs::Record;
  namespace places = inputs::places;
  auto at = [](const char* name, inputs::Place p, const char* elevation) {
    Record r;
    r.name = name;
    r.lat = std::to_string(p.lat);
    r.lon = std::to_string(p.lon);
    r.elevation = elevation;
    return r;
  };
  const Record records[] = {
      at("Dome top", places::kDomeTop, "-9999"),  at("Shelf", places::kShelf, "-9999"),
      at("Open sea", places::kOpenSea, "-9999"),  at("Open sea, own", places::kOpenSea, "12"),
      at("Near coast", places::kNearCoast, "-9999"),
  };
  const std::string dir = inputs::make_run_dir("read_obs_places", inputs::data_csv(records));
  reset_blocks();
  release_held_file();
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  testing::internal::CaptureStdout();
  read_obs();
  const std::string out = testing::internal::GetCapturedStdout();
  count_log().close();
  release_held_file();
  fs::current_path(old);

  const auto& t = indic_25_5;
  ASSERT_EQ(t.nobs, 4);
  EXPECT_EQ(obs_reader.num(1), 1);
  EXPECT_GE(t.a_sh(1), 3400.0f);
  EXPECT_EQ(t.shelf_flag(1), -1);
  EXPECT_EQ(obs_reader.num(2), 2);
  EXPECT_NE(t.a_sh(2), -9999.0f);
  EXPECT_EQ(t.shelf_flag(2), 1);
  EXPECT_EQ(obs_reader.num(3), 4);  // the open sea has no elevation of its own to give
  EXPECT_EQ(t.a_sh(3), 12.0f);
  EXPECT_EQ(t.shelf_flag(3), -9999);
  EXPECT_EQ(obs_reader.num(4), 5);
  EXPECT_LT(t.a_sh(4), 1200.0f);
  EXPECT_NE(t.a_sh(4), -9999.0f);
  EXPECT_EQ(t.shelf_flag(4), -1);
  EXPECT_EQ(out, " lecture bedmap2.nc\n" + kept_line(1, 1, "Dome top", -1) + kept_line(2, 2, "Shelf", 1) +
                     kept_line(3, 4, "Open sea, own", -9999) + kept_line(4, 5, "Near coast", -1) +
                     count_line("nbr obs :", 4));
  EXPECT_EQ(slurp(fs::path(dir) / "nbsta.dat"), count_line("nbr obs apres lecture :", 4));
}

// ---------------------------------------------------------------------------------------------
// The Bedmap2 lookup on a grid set in memory.
// ---------------------------------------------------------------------------------------------
class Lookup : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (int i = 1; i <= NBM; ++i) {
      bedmap.x_bm(i) = coord_of(i);
      bedmap.y_bm(i) = coord_of(i);
    }
    for (int j = 1; j <= NBM; ++j)
      for (int i = 1; i <= NBM; ++i) {
        bedmap.sh_bm(i, j) = cell_code(i, j);
        bedmap.icemask_bm(i, j) = 0.0f;
      }
  }
};

TEST_F(Lookup, ChoosesCell) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Cell {
    int i, j;
    float mask, sh;
  };
  const struct {
    const char* what;
    float x, y;
    std::vector<Cell> set;  // cells changed for this case
    float sh, shelf;
  } cases[] = {
      {"cell centre", 0.0f, 0.0f, {}, 3434, -1},
      {"nearest cell", 0.4f, -0.4f, {}, 3434, -1},
      {"nearest cell, other side", -0.6f, 0.7f, {}, 3335, -1},
      {"tie keeps the earlier cell", 0.5f, 0.5f, {}, 3434, -1},
      {"floating ice", 0.2f, 0.1f, {{3334, 3334, 1.0f, 20.0f}}, 20, 1},
      {"other mask value", 0.2f, 0.1f, {{3334, 3334, 0.7f, 20.0f}}, 20, 0.7f},
      // The centre cell (3333, 3333) has no ice: no other cell is examined.
      {"centre without ice", 0.4f, 0.4f, {{3333, 3333, -9999.0f, 1234.0f}}, 1234, -9999},
      // The first cell within 5 km in the scan has no ice: it stays chosen.
      {"chosen cell without ice", 0.0f, 0.0f, {{3330, 3332, -5.0f, -9999.0f}}, -9999, -5},
      // Same cell with ice: the scan goes on to the nearest.
      {"chosen cell with ice", 0.0f, 0.0f, {{3330, 3332, 1.0f, 11.0f}}, 3434, -1},
      {"last column", 3334.4f, 0.0f, {}, 6734, -1},
      {"first column", -3332.5f, 0.0f, {}, 134, -1},
      {"last row", 0.0f, 3334.4f, {}, 3467, -1},
      {"off the grid east", 3334.5f, 0.0f, {}, -9999, 0},
      {"off the grid west", -3332.6f, 0.0f, {}, -9999, 0},
      {"off the grid north", 0.0f, 3400.0f, {}, -9999, 0},
      {"off the grid south", 0.0f, -1e30f, {}, -9999, 0},
      {"not a number", nan, 0.0f, {}, -9999, 0},
      {"not a number y", 0.0f, nan, {}, -9999, 0},
      {"infinite", inf, -inf, {}, -9999, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& s : c.set) {
      bedmap.icemask_bm(s.i, s.j) = s.mask;
      bedmap.sh_bm(s.i, s.j) = s.sh;
    }
    EXPECT_EQ(research_sh(c.x, c.y), c.sh);
    EXPECT_EQ(research_shelf(c.x, c.y), c.shelf);
    for (const auto& s : c.set) {
      bedmap.icemask_bm(s.i, s.j) = 0.0f;
      bedmap.sh_bm(s.i, s.j) = cell_code(s.i, s.j);
    }
  }
}

// Cells beyond 5 km are never chosen: the centre cell stays, however far it lies.
TEST_F(Lookup, NothingWithinFiveKilometres) {
  for (int i = 3328; i <= 3338; ++i) bedmap.x_bm(i) = 100.0f;
  EXPECT_EQ(research_sh(0.0f, 0.0f), cell_code(3333, 3333));
  EXPECT_EQ(research_shelf(0.0f, 0.0f), -1.0f);
  for (int i = 3328; i <= 3338; ++i) bedmap.x_bm(i) = coord_of(i);
}

}  // namespace
