// Region reading: QXread and QXsread.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"

namespace {

using ncfix::Format;
using ncfix::error_exit_out;
using ncfix::line;
using ncfix::padded;

// Fixture extents. Every index in the tests runs from 1 up to these, and the cut and stop tests go
// one or two past them.
constexpr int NX = 5, NY = 4, NLEV = 3, NT = 3;
// Every output array starts filled with this value, so an element still equal to it was not
// written by the read. After a cut it shows up as the minimum in the bounds warning.
constexpr float kSentinel = -77.0f;
// Longer than 20 characters, so the dimension is looked up by its first 20 only. The fixture names
// the coordinate variable with that prefix.
const std::string kLongDim = "a_very_long_dimension_name";  // 26 characters

// Expected printed text of the warning given once for each dimension in which the region runs past
// the file. The dimension name is padded to 20 characters.
std::string cut_warning(std::string_view dim) {
  return line("QXread - WARNING : empty portion in field, ") +
         line("  requested region > file contents       ") +
         line("  (for the dimension:" + padded(dim, 20) + ")");
}

// Expected printed text of the stop given when a region starts past the file in one dimension.
std::string region_error(std::string_view dim) {
  return line("QXread - ERROR   : requested area out      ") +
         line("                   of file area.          ") +
         line("  (for the dimension:" + padded(dim, 20) + ")");
}

// Values that tell their position: time t, level l, y j, x i (all from 1).
double v1(int i) { return i + 0.25; }
double v2(int i, int j) { return 10 * j + i; }
double v3(int i, int j, int t) { return 1000 * t + 10 * j + i; }
// Each index stays below 10, so every digit names one position: v2(3, 4) is 43, and v4(2, 3, 1, 3)
// is 3000 + 100 + 30 + 2 = 3132. The largest, 3345, still fits the short type of v4.
double v4(int i, int j, int l, int t) { return 1000 * t + 100 * l + 10 * j + i; }

// Makes the fixture file: integer, short and double variables of rank 1 to 4 on
// (time, lev, y, x), a scalar, a variable of rank 5, and variables on dimensions without or with
// long-named coordinate variables.
void write_fixture(Format format, const std::string& path) {
  ncfix::File f(format);
  f.dim("time", 0, NT).dim("lev", NLEV).dim("y", NY).dim("x", NX).dim("t2", 2).dim(kLongDim, 2);
  f.coord("x", {0.5, 1.5, 2.5, 3.5, 4.5}).coord("y", {10, 20, 30, 40}).coord("lev", {100, 200, 300});
  // time gets a coordinate variable without values, while t2 gets none, which the notime stop
  // relies on.
  f.coord("time");
  // Coordinate variable of the long dimension, named by its first 20 characters and holding -1 and
  // -2, which the long-name test expects in Y.
  f.var(kLongDim.substr(0, 20), NC_FLOAT, {kLongDim}, {-1, -2});
  // Values are pushed with x fastest and time slowest, matching the netCDF order of the dimensions
  // given below.
  std::vector<double> a1, a2, a3, a4;
  for (int i = 1; i <= NX; ++i) a1.push_back(v1(i));
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) a2.push_back(v2(i, j));
  for (int t = 1; t <= NT; ++t)
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i) a3.push_back(v3(i, j, t));
  for (int t = 1; t <= NT; ++t)
    for (int l = 1; l <= NLEV; ++l)
      for (int j = 1; j <= NY; ++j)
        for (int i = 1; i <= NX; ++i) a4.push_back(v4(i, j, l, t));
  f.var("v1", NC_DOUBLE, {"x"}, a1);
  f.var("v2", NC_INT, {"y", "x"}, a2).text("v2", "units", "kg m-2 per month");
  f.var("v3", NC_DOUBLE, {"time", "y", "x"}, a3).text("v3", "units", "mmWE");
  f.var("v4", NC_SHORT, {"time", "lev", "y", "x"}, a4);
  // scalar (rank 0) and v5 (rank 5) exist for the rank stop. v5 and notime hold no data of their
  // own.
  f.var("scalar", NC_FLOAT, {}, {3.0});
  f.var("v5", NC_FLOAT, {"time", "lev", "t2", "y", "x"});
  f.var("notime", NC_FLOAT, {"t2", "y", "x"});
  // longdim uses the two-long dimension as its y.
  f.var("longdim", NC_FLOAT, {kLongDim, "x"}, std::vector<double>(2 * NX, 1.0));
  f.write(path);
}

class QXreadTest : public testing::TestWithParam<Format> {
 protected:
  // Library state and parameters are reset before the fixture is written. The file is then opened
  // read-only straight through netCDF, and that id goes to QXread without any library open call.
  void SetUp() override {
    ncfix::fresh_library_state();
    QXparam("RESET_PARAMS_", 0.0f);
    path_ = dir_.file("fixture.nc");
    write_fixture(GetParam(), path_);
    ASSERT_EQ(nc_open(path_.c_str(), NC_NOWRITE, &id_), NC_NOERR);
  }
  // Closes the id from SetUp and resets the library again, so no state carries into the next test.
  void TearDown() override {
    nc_close(id_);
    ncfix::fresh_library_state();
  }

  // A read into fresh sentinel-filled arrays; stdout captured into `out`.
  struct Result {
    // X, Y and Z get Ni, Nj and Nlev elements, and data gets their product.
    std::vector<float> X, Y, Z, data;
    std::string units;
    std::string out;
  };
  // In a death test `capture` is false: the streams are already sent elsewhere.
  Result read(std::string_view var, int itime, int ilev, int i0, int j0, int Ni, int Nj,
              int Nlev, bool capture = true) {
    Result r;
    r.X.assign(Ni, kSentinel);
    r.Y.assign(Nj, kSentinel);
    r.Z.assign(Nlev, kSentinel);
    r.data.assign(static_cast<std::size_t>(Ni) * Nj * Nlev, kSentinel);
    r.units.assign(20, '#');
    // Death tests pass false here, because capturing would clash with the streams already
    // redirected there.
    if (capture) testing::internal::CaptureStdout();
    QXread(id_, var, itime, ilev, i0, j0, Ni, Nj, Nlev, r.X, r.Y, r.Z, r.units, r.data);
    if (capture) r.out = testing::internal::GetCapturedStdout();
    return r;
  }

  ncfix::TempDir dir_;
  std::string path_;
  int id_ = 0;
};

// Runs every test once per file format, named by the format.
INSTANTIATE_TEST_SUITE_P(AllFormats, QXreadTest, testing::ValuesIn(ncfix::kAllFormats),
                         [](const auto& info) { return ncfix::format_name(info.param); });

TEST_P(QXreadTest, WholeTwoDimensionalFieldWithCoordinatesAndUnits) {
  // For a 2-D variable, itime and ilev of 99 play no part, Z keeps its sentinel, and units is
  // padded with blanks to the 20 characters of the string.
  const Result r = read("v2", 99, 99, 1, 1, NX, NY, 1);
  EXPECT_EQ(r.out, "");
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) EXPECT_EQ(r.data[(i - 1) + NX * (j - 1)], v2(i, j));
  EXPECT_EQ(r.X, (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f}));
  EXPECT_EQ(r.Y, (std::vector<float>{10, 20, 30, 40}));
  EXPECT_EQ(r.Z, (std::vector<float>{kSentinel}));
  EXPECT_EQ(r.units, "kg m-2 per month    ");
}

TEST_P(QXreadTest, SubRegionAndStartsBelowOne) {
  // Start (2, 3) with extents 3 by 2 takes x 2..4 of rows y 3 and 4, giving 32, 33, 34, 42, 43,
  // 44.
  const Result r = read("v2", 1, 1, 2, 3, 3, 2, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.data, (std::vector<float>{32, 33, 34, 42, 43, 44}));
  EXPECT_EQ(r.X, (std::vector<float>{1.5f, 2.5f, 3.5f}));
  EXPECT_EQ(r.Y, (std::vector<float>{30, 40}));
  // Starts of 0 or below are read as 1, giving the first two values of row 1.
  for (int start : {0, -5}) {
    const Result s = read("v2", 1, 1, start, start, 2, 1, 1);
    EXPECT_EQ(s.data, (std::vector<float>{11, 12})) << start;
  }
}

TEST_P(QXreadTest, RegionPastTheFileIsCutAndPackedTheRestUntouched) {
  // Ni of 7 and Nj of 5 run past the 5 x 4 file in x and in y, giving one warning each, x first.
  const int Ni = NX + 2, Nj = NY + 1;
  const Result r = read("v2", 1, 1, 1, 1, Ni, Nj, 1);
  EXPECT_EQ(r.out, cut_warning("x") + cut_warning("y"));
  // The file's 5 x 4 values, rows of 5, from the first element; everything behind unchanged.
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) EXPECT_EQ(r.data[(i - 1) + NX * (j - 1)], v2(i, j));
  // The packed rows use stride NX, not Ni, so elements 20 to 34 are never reached.
  for (std::size_t k = NX * NY; k < r.data.size(); ++k) EXPECT_EQ(r.data[k], kSentinel) << k;
  // Coordinate slots past the file also keep their sentinels.
  EXPECT_EQ(r.X, (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, kSentinel, kSentinel}));
  EXPECT_EQ(r.Y, (std::vector<float>{10, 20, 30, 40, kSentinel}));
}

TEST_P(QXreadTest, ThreeDimensionsThirdIsTime) {
  const Result r = read("v3", 2, 3, 1, 1, NX, NY, 2);  // ilev and Nlev play no part
  EXPECT_EQ(r.out, "");
  // itime 2 picks the second record. Only the first NX * NY values are filled, even though data
  // holds two layers, and Z stays untouched.
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) EXPECT_EQ(r.data[(i - 1) + NX * (j - 1)], v3(i, j, 2));
  for (std::size_t k = NX * NY; k < r.data.size(); ++k) EXPECT_EQ(r.data[k], kSentinel);
  EXPECT_EQ(r.Z, (std::vector<float>{kSentinel, kSentinel}));
  EXPECT_EQ(r.units, padded("mmWE", 20));
}

TEST_P(QXreadTest, FourDimensionsAllLevelsOrOne) {
  // ilev 0 with Nlev equal to NLEV reads all three levels stacked one behind the other, and fills
  // Z with the level coordinates.
  const Result all = read("v4", 3, 0, 1, 1, NX, NY, NLEV);
  EXPECT_EQ(all.out, "");
  for (int l = 1; l <= NLEV; ++l)
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i)
        EXPECT_EQ(all.data[(i - 1) + NX * (j - 1) + NX * NY * (l - 1)], v4(i, j, l, 3));
  EXPECT_EQ(all.Z, (std::vector<float>{100, 200, 300}));
  EXPECT_EQ(all.units, std::string(20, ' '));  // no "units": blanks

  // ilev 2 with Nlev 1 reads the second level alone, and Z gets its coordinate 200.
  const Result one = read("v4", 1, 2, 1, 1, NX, NY, 1);
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) EXPECT_EQ(one.data[(i - 1) + NX * (j - 1)], v4(i, j, 2, 1));
  EXPECT_EQ(one.Z, (std::vector<float>{200}));
}

TEST_P(QXreadTest, OneDimensionIgnoresTimeLevelCoordinatesAndUnits) {
  // A 1-D read takes the x values only. itime -4 and ilev 17 raise nothing, and X and units stay
  // untouched.
  const Result r = read("v1", -4, 17, 1, 1, NX, 1, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.data, (std::vector<float>{1.25f, 2.25f, 3.25f, 4.25f, 5.25f}));
  EXPECT_EQ(r.X, std::vector<float>(NX, kSentinel));
  EXPECT_EQ(r.units, std::string(20, '#'));
}

TEST_P(QXreadTest, NameIsCutButEchoedWhole) {
  // The lookup takes the name up to its first blank, so this reads v2. The last element is v2(5,
  // 4) = 45.
  const Result r = read("v2   and a comment", 1, 1, 1, 1, NX, NY, 1);
  EXPECT_EQ(r.data[NX * NY - 1], v2(NX, NY));
}

TEST_P(QXreadTest, UnitsNeverWritePastTheText) {
  // The units text is cut to the string's own length of 6, and the string is not grown.
  std::vector<float> X(NX), Y(NY), Z(1), data(NX * NY);
  std::string units(6, '#');
  QXread(id_, "v2", 1, 1, 1, 1, NX, NY, 1, X, Y, Z, units, data);
  EXPECT_EQ(units, "kg m-2");
}

TEST_P(QXreadTest, LongDimensionNameLooksUpItsFirstTwentyCharacters) {
  // Nj of 3 exceeds the long dimension's 2. The warning names the dimension by its first 20
  // characters, and the third Y slot keeps its sentinel.
  const Result r = read("longdim", 1, 1, 1, 1, NX, 3, 1);
  EXPECT_EQ(r.out, cut_warning(kLongDim.substr(0, 20)));
  EXPECT_EQ(r.Y, (std::vector<float>{-1, -2, kSentinel}));
}

TEST_P(QXreadTest, MissingVariableUnderLenientPolicies) {
  // With NOVAR_WARNING 0 a missing variable is silent and its data is filled with 1.0E21, while
  // coordinates and units stay untouched.
  QXparam("NOVAR_WARNING", 0.0f);
  Result r = read("nothere", 1, 1, 1, 1, 2, 3, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.data, std::vector<float>(12, 1.0E21f));
  EXPECT_EQ(r.X, std::vector<float>(2, kSentinel));
  EXPECT_EQ(r.units, std::string(20, '#'));

  // A negative NOVAR_WARNING also stays silent, and NOVAR_REPLACE sets the fill value.
  QXparam("NOVAR_WARNING", -3.0f);
  QXparam("NOVAR_REPLACE", -9999.0f);
  r = read("nothere", 1, 1, 1, 1, 2, 3, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.data, std::vector<float>(12, -9999.0f));

  // A positive NOVAR_WARNING prints the warning with the name echoed whole, trailing blank
  // included. The replacement value set before still holds.
  QXparam("NOVAR_WARNING", 1.0f);
  r = read("nothere  x ", 1, 1, 1, 1, 2, 1, 1);
  EXPECT_EQ(r.out, line("WARNING (QXsread): variable not found:") + line("     nothere  x "));
  EXPECT_EQ(r.data, std::vector<float>(2, -9999.0f));
}

TEST_P(QXreadTest, ReadBoundsWarningOverTheWholeField) {
  // With only READOVER_WARN set, fields spanning 11..45 and 11..35 give no warning.
  QXparam("READOVER_WARN", 50.0f);
  Result r = read("v2", 1, 1, 1, 1, NX, NY, 1);  // 11 .. 45: inside
  EXPECT_EQ(r.out, "");
  r = read("v2", 1, 1, 1, 1, NX, 3, 1);  // 11 .. 35
  EXPECT_EQ(r.out, "");

  QXparam("READ_MAX_WARN", 45.0f);  // equal to a bound is inside
  r = read("v2", 1, 1, 1, 1, NX, NY, 1);
  EXPECT_EQ(r.out, "");
  // Lowering the maximum to 44 makes the 45 of v2(5, 4) trigger the warning, which prints the
  // field's minimum and maximum.
  QXparam("READ_MAX_WARN", 44.0f);
  r = read("v2", 1, 1, 1, 1, NX, NY, 1);
  EXPECT_EQ(r.out, line("WARNING (QXread): variable v2") + line("  is out of specified bounds;") +
                       line("  min is:   11.00000    ") + line("  max is:   45.00000    "));

  // The name is echoed with all its characters, not cut.
  r = read("v2   monthly", 1, 1, 1, 1, NX, NY, 1);
  EXPECT_EQ(r.out, line("WARNING (QXread): variable v2   monthly") +
                       line("  is out of specified bounds;") + line("  min is:   11.00000    ") +
                       line("  max is:   45.00000    "));

  // After a cut, the values the read did not reach count too.
  QXparam("READOVER_WARN", 50.0f);
  // Ni of 6 reads 20 values into 24 slots, and the four unreached sentinels of -77 become the
  // minimum.
  r = read("v2", 1, 1, 1, 1, NX + 1, NY, 1);
  EXPECT_EQ(r.out, cut_warning("x") + line("WARNING (QXread): variable v2") +
                       line("  is out of specified bounds;") + line("  min is:  -77.00000    ") +
                       line("  max is:   45.00000    "));
}

TEST_P(QXreadTest, QXsreadGivesWhatQXreadGives) {
  // QXsread takes the same arguments minus X, Y and Z. A 3 x 2 region over two levels from (2, 2)
  // at time 2 must give identical data and units.
  const Result r = read("v4", 2, 0, 2, 2, 3, 2, 2);
  std::vector<float> data(3 * 2 * 2, kSentinel);
  std::string units(20, '#');
  QXsread(id_, "v4", 2, 0, 2, 2, 3, 2, 2, units, data);
  EXPECT_EQ(data, r.data);
  EXPECT_EQ(units, r.units);
}

// ---------------------------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------------------------

using QXreadDeathTest = QXreadTest;
// A suite name ending in DeathTest makes googletest run these before the other tests.
INSTANTIATE_TEST_SUITE_P(AllFormats, QXreadDeathTest, testing::ValuesIn(ncfix::kAllFormats),
                         [](const auto& info) { return ncfix::format_name(info.param); });

TEST_P(QXreadDeathTest, MissingVariableUnderTheResetPolicy) {
  // After the reset in SetUp, a missing variable stops with exit status 1. The message cuts the
  // name at its first blank, and the netCDF status is NC_ENOTVAR.
  ncfix::expect_stop([&] { read("nothere   x", 1, 1, 1, 1, 2, 2, 1, false); }, 1,
                     line("Error reading variable: nothere") +
                         error_exit_out("QXsread", NC_ENOTVAR),
                     "Stopped\n");
}

TEST_P(QXreadDeathTest, RankOtherThanOneToFour) {
  // Rank 0 and rank 5 both stop with the same dimension message.
  for (const char* var : {"scalar", "v5"}) {
    SCOPED_TRACE(var);
    ncfix::expect_stop([&] { read(var, 1, 1, 1, 1, 2, 2, 1, false); }, 1,
                       line("QXread ERROR : data field dimension ?"), "");
  }
}

TEST_P(QXreadDeathTest, RegionStartPastTheFile) {
  const struct {
    const char* var;
    int itime, ilev, i0, j0;
    const char* dim;
  } cases[] = {
      {"v2", 1, 1, NX + 1, 1, "x"},
      {"v2", 1, 1, 1, NY + 1, "y"},
      {"v3", NT + 1, 1, 1, 1, "time"},
      {"v4", 1, NLEV + 1, 1, 1, "lev"},
  };
  // Each case starts one past the file in one dimension: x and y through i0 and j0, time through
  // itime on v3, and level through ilev on v4. Unlike an overlong region, this stops instead of
  // warning.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dim);
    ncfix::expect_stop([&] { read(c.var, c.itime, c.ilev, c.i0, c.j0, 2, 2, 1, false); }, 1,
                       region_error(c.dim), "");
  }
}

TEST_P(QXreadDeathTest, TimeCoordinateVariableMustExist) {
  // Finding the time needs a coordinate variable for the third dimension. t2 has none, so the read
  // stops under the label padded to 10 characters.
  ncfix::expect_stop([&] { read("notime", 1, 1, 1, 1, 2, 2, 1, false); }, 1,
                     line("Coordinate values not found:" + padded("t2", 20)) +
                         error_exit_out("QXread    ", NC_ENOTVAR),
                     "Stopped\n");
}

TEST_P(QXreadDeathTest, TimeIndexBelowOneFailsInTheDataRead) {
  // Unlike i0 and j0, itime 0 is not raised to 1. It passes the region check, and netCDF rejects
  // the start.
  ncfix::expect_stop([&] { read("v3", 0, 1, 1, 1, 2, 2, 1, false); }, 1,
                     error_exit_out("QXread    ", NC_EINVALCOORDS), "Stopped\n");
}

TEST_P(QXreadDeathTest, FieldSmallerThanTheRegion) {
  ncfix::expect_stop(
      [&] {
        // The field holds 19 values where 5 x 4 are needed, so the call stops with the size
        // message.
        std::vector<float> X(NX), Y(NY), Z(1), data(NX * NY - 1);
        std::string units(4, ' ');
        QXread(id_, "v2", 1, 1, 1, 1, NX, NY, 1, X, Y, Z, units, data);
      },
      1, "", "QXread: the field holds 19 values, the region needs 20\n");
}

// A "units" attribute that is not text fails with the label "QXread"; a coordinate or data read
// that fails takes "QXread    " (four blanks more), without the "not found" line.
TEST(QXreadFailureDeath, UnitsCoordinatesAndDataFailuresTakeTheirLabels) {
  // Each format gets a file of its own inside one test. The library is reset for each format and
  // once more at the end.
  for (Format format : ncfix::kAllFormats) {
    SCOPED_TRACE(ncfix::format_name(format));
    ncfix::fresh_library_state();
    ncfix::TempDir dir;
    const std::string path = dir.file("f.nc");
    ncfix::File(format)
        .dim("y", 2)
        .dim("x", 2)
        .dim("cx", 2)
        .coord("y")
        .coord("x")
        .var("cx", NC_CHAR, {"cx"})
        .var("numunits", NC_FLOAT, {"y", "x"}, {1, 2, 3, 4})
        .number("numunits", "units", NC_FLOAT, {1})
        .var("charcoord", NC_FLOAT, {"y", "cx"}, {1, 2, 3, 4})
        .var("huge", NC_DOUBLE, {"y", "x"}, {1, 2, 3, 1e300})
        .write(path);
    // numunits has a numeric units attribute, charcoord a text coordinate variable for x, and huge
    // a double of 1e300 that cannot become a float.
    const struct {
      const char* var;
      std::string_view label;
      int status;
    } cases[] = {
        {"numunits", "QXread", NC_ECHAR},
        {"charcoord", "QXread    ", NC_ECHAR},
        {"huge", "QXread    ", NC_ERANGE},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.var);
      ncfix::expect_stop(
          [&] {
            int id = 0;
            std::string title(4, ' ');
            // The file is opened through QXropen inside the stopping process, so the parent holds
            // nothing open.
            QXropen(path, id, title);
            std::vector<float> X(2), Y(2), Z(1), data(4);
            std::string units(8, ' ');
            QXread(id, c.var, 1, 1, 1, 1, 2, 2, 1, X, Y, Z, units, data);
          },
          1, error_exit_out(c.label, c.status), "Stopped\n");
    }
  }
  ncfix::fresh_library_state();
}

}  // namespace

namespace {

// A coordinate variable of two dimensions gives its values along its fastest dimension, in its
// first row.
TEST(QXreadCoordinates, TwoDimensionalCoordinateVariableGivesItsFirstRow) {
  // The library is reset before and after, since this test opens and closes a file through the
  // library outside any fixture.
  ncfix::fresh_library_state();
  ncfix::TempDir dir;
  const std::string path = dir.file("c.nc");
  ncfix::File(Format::Classic)
      .dim("y", 2)
      .dim("x", 3)
      .var("x", NC_FLOAT, {"y", "x"}, {1, 2, 3, 4, 5, 6})
      .coord("y", {7, 8})
      .var("f", NC_FLOAT, {"y", "x"}, {11, 12, 13, 21, 22, 23})
      .write(path);
  int id = 0;
  std::string title(4, ' ');
  QXropen(path, id, title);
  std::vector<float> X(2, kSentinel), Y(2), Z(1), data(4);
  std::string units(4, ' ');
  // i0 2 with Ni 2 takes elements 2 and 3 of the first row of x(y, x), and data takes rows 1 and 2
  // at x 2..3.
  QXread(id, "f", 1, 1, 2, 1, 2, 2, 1, X, Y, Z, units, data);
  EXPECT_EQ(X, (std::vector<float>{2, 3}));
  EXPECT_EQ(data, (std::vector<float>{12, 13, 22, 23}));
  QXclose(id);
  ncfix::fresh_library_state();
}

}  // namespace
