// Field writing: the cases by number of dimensions, the size and index checks, the range updates
// and writing by file name.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"
#include "testio.h"
#include "textio.h"

namespace {

using ncfix::error_exit_out;
using testio::output_of;

// Shows that NaN never enters actual_range.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Values first, first + 1, and so on, so iota(6) is 1..6.
std::vector<float> iota(std::size_t n, float first = 1.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

std::vector<double> filled(std::size_t n, double value) { return std::vector<double>(n, value); }

// The three lines of a writer's warning.
std::string warning(const std::string& head, const std::string& var, const std::string& what,
                    std::string dim) {
  // The dimension name is padded to 20 characters, while var is echoed exactly as given.
  dim.resize(20, ' ');
  return " " + head + "\n  Your field " + var + what + "\n  (for the dimension:" + dim + ")\n";
}

class Write : public ::testing::Test {
 protected:
  // Parameters are reset before every test here.
  void SetUp() override { QXparam("RESET_PARAMS_", 1.0f); }
  std::string path(const char* name = "w.nc") const { return dir.file(name); }
  // Opens the file for writing, runs the body on its id, closes it.
  void on_file(const std::string& p, const std::function<void(int)>& body) {
    int id = 0;
    QXwopen(p, id);
    body(id);
    QXclose(id);
  }
  ncfix::TempDir dir;
};

TEST_F(Write, CasesByNumberOfDimensions) {
  struct Case {
    const char* what;
    std::vector<ncfix::Dim> dims;  // netCDF order, slowest first
    int Ni, Nj, Nlev, itime;
    std::vector<float> expected;  // the whole variable afterwards, x fastest
    std::string out;
  };
  const float u = -1.0f;  // the value every position held before
  // Arguments are Ni, Nj, Nlev and itime. A 4-D write fills record itime. A 3-D write of one level
  // takes its third dimension as time; of two levels it fills both records from 1. A 2-D (x, time)
  // write of one row goes to record itime, but only for the exact name time, so Time gives an (x,
  // y) write at row 1 with a warning. With Nj 2 it is an (x, y) block. A 1-D write of Ni 1 puts
  // data(1) at itime, and a full-length one ignores itime.
  const std::vector<Case> cases = {
      {"4-D at time 2",
       {{"time", 2, 0}, {"level", 2, 0}, {"y", 2, 0}, {"x", 3, 0}},
       3,
       2,
       2,
       2,
       [&] {
         // Record 1 keeps u, and record 2 takes 1..12.
         std::vector<float> e(12, u);
         const auto d = iota(12);
         e.insert(e.end(), d.begin(), d.end());
         return e;
       }(),
       ""},
      {"3-D, one level: third dimension is time whatever its name",
       {{"depth", 3, 0}, {"y", 2, 0}, {"x", 3, 0}},
       3,
       2,
       1,
       3,
       {u, u, u, u, u, u, u, u, u, u, u, u, 1, 2, 3, 4, 5, 6},
       ""},
      {"3-D, two levels: from position 1, itime no part",
       {{"time", 2, 0}, {"y", 2, 0}, {"x", 3, 0}},
       3,
       2,
       2,
       9,
       iota(12),
       ""},
      {"2-D (x, time), Nj 1: at time 2",
       {{"time", 3, 0}, {"x", 3, 0}},
       3,
       1,
       1,
       2,
       {u, u, u, 1, 2, 3, u, u, u},
       ""},
      {"2-D (x, Time), Nj 1: an (x, y) field at position 1",
       {{"Time", 3, 0}, {"x", 3, 0}},
       3,
       1,
       1,
       2,
       {1, 2, 3, u, u, u, u, u, u},
       warning("QXwrite - WARNING: ", "V  ", " has an empty part.", "Time")},
      {"2-D (x, time), Nj 2: an (x, y) block",
       {{"time", 2, 0}, {"x", 3, 0}},
       3,
       2,
       1,
       5,
       iota(6),
       ""},
      {"2-D (x, y)", {{"y", 2, 0}, {"x", 3, 0}}, 3, 2, 1, 1, iota(6), ""},
      {"1-D, Ni 1: data(1) at position itime", {{"x", 3, 0}}, 1, 1, 1, 2, {u, 1, u}, ""},
      {"1-D, Ni 3", {{"x", 3, 0}}, 3, 1, 1, 7, {1, 2, 3}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ncfix::File f;
    std::vector<std::string> names;
    std::size_t total = 1;
    // Builds the variable from the case's dimensions, filled with u, and counts its total length.
    for (const auto& d : k.dims) {
      f.dim(d.name, d.length);
      names.push_back(d.name);
      total *= d.length;
    }
    f.var("V", NC_FLOAT, names, filled(total, u));
    f.write(path());
    const auto data = iota(static_cast<std::size_t>(k.Ni * k.Nj * k.Nlev));
    const std::string out = output_of([&] {
      // The name carries trailing blanks. The lookup still finds V, and the Time warning echoes
      // the name with them.
      on_file(path(), [&](int id) { QXwrite(id, "V  ", k.itime, k.Ni, k.Nj, k.Nlev, data); });
    });
    EXPECT_EQ(out, k.out);
    EXPECT_EQ(ncfix::read_floats(path(), "V"), k.expected);
  }
}

TEST_F(Write, ShorterFieldLeavesTheRestAndWarns) {
  ncfix::File f;
  f.dim("y", 2).dim("x", 8).var("V", NC_FLOAT, {"y", "x"}, filled(16, -1));
  f.write(path());
  // Ten values as two rows of 5 land at the start of each 8-wide file row, and the last three of
  // each row stay -1.
  const auto data = iota(10);
  const std::string out =
      output_of([&] { on_file(path(), [&](int id) { QXwrite(id, "V", 1, 5, 2, 1, data); }); });
  EXPECT_EQ(out, warning("QXwrite - WARNING: ", "V", " has an empty part.", "x"));
  EXPECT_EQ(ncfix::read_floats(path(), "V"),
            (std::vector<float>{1, 2, 3, 4, 5, -1, -1, -1, 6, 7, 8, 9, 10, -1, -1, -1}));
}

TEST_F(Write, WarningKeepsALongNameOnItsLine) {
  // A 60-character name must still stand whole inside the warning line.
  const std::string name(60, 'V');
  ncfix::File f;
  f.dim("x", 3).var(name, NC_FLOAT, {"x"});
  f.write(path());
  const std::string out = output_of([&] {
    on_file(path(), [&](int id) { QXwrite(id, name, 1, 2, 1, 1, std::vector<float>{1, 2}); });
  });
  EXPECT_EQ(out, warning("QXwrite - WARNING: ", name, " has an empty part.", "x"));
}

TEST_F(Write, LongerFieldIsCutFromTheCallersLayoutAndWarns) {
  ncfix::File f;
  f.dim("y", 2).dim("x", 8).var("V", NC_FLOAT, {"y", "x"}, filled(16, -1));
  f.number("V", "actual_range", NC_FLOAT, {0, 0});
  f.write(path());
  // Rows of 10 are read from the caller's layout: file row 1 takes elements 1..8 and row 2
  // elements 11..18. The 1000 and -500 values sit in elements 9, 10, 19 and 20 and are dropped.
  std::vector<float> data = iota(20);
  data[8] = data[9] = 1000.0f;    // beyond the file in row 1
  data[18] = data[19] = -500.0f;  // and in row 2
  const std::string out =
      output_of([&] { on_file(path(), [&](int id) { QXwrite(id, "V", 1, 10, 2, 1, data); }); });
  EXPECT_EQ(out, warning("QXwrite - WARNING: ", "V", " will be truncated.", "x"));
  EXPECT_EQ(ncfix::read_floats(path(), "V"),
            (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18}));
  // The range covers what was written only.
  EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{1, 18}));
}

TEST_F(Write, TwoDimensionalWriteOfThreeLevelsRangesOverAllThree) {
  ncfix::File f;
  f.dim("y", 2).dim("x", 3).var("V", NC_FLOAT, {"y", "x"}, filled(6, -1));
  f.number("V", "actual_range", NC_FLOAT, {0, 0});
  f.write(path());
  // Nlev 3 on a 2-D variable writes the first level only, but actual_range spans all 18 values, so
  // 50 and -7 set it.
  std::vector<float> data = iota(18);
  data[7] = 50.0f;   // level 2
  data[14] = -7.0f;  // level 3
  on_file(path(), [&](int id) { QXwrite(id, "V", 1, 3, 2, 3, data); });
  EXPECT_EQ(ncfix::read_floats(path(), "V"), iota(6));
  EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{-7, 50}));
}

TEST_F(Write, UnlimitedTimeGrowsToTheTimeIndexInEveryFormat) {
  for (const ncfix::Format format : ncfix::kAllFormats) {
    SCOPED_TRACE(ncfix::format_name(format));
    ncfix::File f(format);
    f.dim("time", 0).dim("y", 1).dim("x", 2).var("V", NC_FLOAT, {"time", "y", "x"});
    f.number("V", "actual_range", NC_FLOAT, {0, 0});
    f.write(path());
    // itime 3 on an unlimited time extends the variable to three records. The field lands in
    // record 3, elements 4 and 5.
    on_file(path(), [&](int id) { QXwrite(id, "V", 3, 2, 1, 1, std::vector<float>{4, 5}); });
    EXPECT_EQ(ncfix::dim_length(path(), "time"), 3u);
    const auto v = ncfix::read_floats(path(), "V");
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[4], 4.0f);
    EXPECT_EQ(v[5], 5.0f);
    EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{4, 5}));
  }
}

TEST_F(Write, ExtendedUnlimitedDimensionRangesOverEveryRecordWritten) {
  // Three dimensions with two levels: the third (unlimited) is a level and gets two records.
  ncfix::File f;
  f.dim("time", 0).dim("y", 1).dim("x", 2).var("V", NC_FLOAT, {"time", "y", "x"});
  f.number("V", "actual_range", NC_FLOAT, {0, 0});
  f.write(path());
  const std::string out = output_of([&] {
    on_file(path(), [&](int id) { QXwrite(id, "V", 1, 2, 1, 2, std::vector<float>{1, 2, 3, 9}); });
  });
  EXPECT_EQ(out, "");
  // Records 1 and 2 hold the two levels, and the range runs over both.
  EXPECT_EQ(ncfix::read_floats(path(), "V"), (std::vector<float>{1, 2, 3, 9}));
  EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{1, 9}));
}

TEST_F(Write, MissingVariableIsSkippedSilently) {
  ncfix::File f;
  f.dim("x", 2).var("V", NC_FLOAT, {"x"}, {-1, -1});
  f.write(path());
  // An unknown name, leading blanks and an empty name each skip the write without output.
  for (const char* name : {"W", "   V", ""}) {
    SCOPED_TRACE(name);
    const std::string out = output_of([&] {
      on_file(path(), [&](int id) { QXwrite(id, name, 1, 2, 1, 1, std::vector<float>{1, 2}); });
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(ncfix::read_floats(path(), "V"), (std::vector<float>{-1, -1}));
  }
}

TEST_F(Write, ActualRangeSequences) {
  struct Case {
    const char* what;
    std::vector<double> actual;  // empty: no attribute
    std::vector<double> valid;   // empty: none
    std::vector<std::vector<float>> writes;
    std::vector<std::vector<float>> expected;  // "actual_range" after each write
  };
  // The netCDF float fill value, which as a pair counts as unset.
  const float fill = NC_FILL_FLOAT;
  // The cases show these rules. Values outside valid_range and NaN are left out, but the bounds
  // themselves count. If nothing counts, the pair is written back unchanged. A pair of 0, 0 or of
  // fill values is replaced, while a set pair is widened. A valid_range of one value is ignored,
  // and an actual_range of one value is not touched.
  const std::vector<Case> cases = {
      {"filtered by valid_range",
       {0, 0},
       {0, 100},
       {{2, 5, 200, 3}, {1, 3, 2, 2}},
       {{2, 5}, {1, 5}}},
      {"bounds enter", {0, 0}, {0, 100}, {{0, 100, 50, 50}}, {{0, 100}}},
      {"NaN never enters", {0, 0}, {0, 100}, {{kNaN, 5, 6, kNaN}}, {{5, 6}}},
      {"all outside: pair written back unchanged",
       {2, 5},
       {0, 100},
       {{-1, 101, 200, -5}},
       {{2, 5}}},
      {"all zeros stay unset", {0, 0}, {}, {{0, 0, 0, 0}, {3, 4, 5, 6}}, {{0, 0}, {3, 6}}},
      {"fill value is unset", {fill, fill}, {}, {{7, 8, 9, 10}}, {{7, 10}}},
      {"set pair is widened", {4, 5}, {}, {{7, 8, 9, 10}}, {{4, 10}}},
      {"valid_range of one value counts as none", {0, 0}, {50}, {{60, 70, 80, 90}}, {{60, 90}}},
      {"actual_range of one value is left alone", {0}, {}, {{1, 2, 3, 4}}, {{0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ncfix::File f;
    f.dim("x", 4).var("V", NC_FLOAT, {"x"});
    if (!k.actual.empty()) f.number("V", "actual_range", NC_FLOAT, k.actual);
    if (!k.valid.empty()) f.number("V", "valid_range", NC_FLOAT, k.valid);
    f.write(path());
    for (std::size_t w = 0; w < k.writes.size(); ++w) {
      // Each write opens and closes the file, and the attribute is read back after each one.
      on_file(path(), [&](int id) { QXwrite(id, "V", 1, 4, 1, 1, k.writes[w]); });
      EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), k.expected[w]) << w;
    }
  }
}

TEST_F(Write, ActualRangeWithoutValidRangeUsesTheParameterTable) {
  // Without valid_range, the VALID_RANGE_MAX parameter filters: 20 is beyond 10, and -1e21 is left
  // out as well, leaving 5..8.
  QXparam("VALID_RANGE_MAX", 10.0f);
  ncfix::File f;
  f.dim("x", 4).var("V", NC_FLOAT, {"x"}).number("V", "actual_range", NC_FLOAT, {0, 0});
  f.write(path());
  on_file(path(), [&](int id) {
    QXwrite(id, "V", 1, 4, 1, 1, std::vector<float>{5, 20, 8, -1e21f});
  });
  EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{5, 8}));
}

TEST_F(Write, NoActualRangeNoAttribute) {
  ncfix::File f;
  // V has only a differently named attribute, so no actual_range is created. W's text actual_range
  // stays text, while its data is still written.
  f.dim("x", 2).var("V", NC_FLOAT, {"x"}).text("V", "actual_range_text", "x");
  f.var("W", NC_FLOAT, {"x"}).text("W", "actual_range", "text");
  f.write(path());
  on_file(path(), [&](int id) {
    QXwrite(id, "V", 1, 2, 1, 1, std::vector<float>{1, 2});
    QXwrite(id, "W", 1, 2, 1, 1, std::vector<float>{1, 2});
  });
  EXPECT_FALSE(ncfix::has_att(path(), "V", "actual_range"));
  EXPECT_EQ(ncfix::read_text(path(), "W", "actual_range"), "text");
  EXPECT_EQ(ncfix::read_floats(path(), "W"), (std::vector<float>{1, 2}));
}

// A four-dimensional variable V(x 2, y 1, level L, time) with its range companion.
ncfix::File with_companion(std::size_t levels, std::vector<double> companion = {}) {
  ncfix::File f;
  f.dim("time", 0).dim("level", levels).dim("MinMax", 2).dim("y", 1).dim("x", 2);
  f.var("V", NC_FLOAT, {"time", "level", "y", "x"});
  f.var("V_range", NC_FLOAT, {"MinMax", "level"}, std::move(companion));
  return f;
}

// The companion as (min, max) per level.
std::vector<std::pair<float, float>> pairs(const std::string& p) {
  const auto v = ncfix::read_floats(p, "V_range");
  // With n levels, level k has minimum v[k] and maximum v[n + k].
  const std::size_t n = v.size() / 2;
  std::vector<std::pair<float, float>> out;
  for (std::size_t k = 0; k < n; ++k) out.emplace_back(v[k], v[n + k]);
  return out;
}

using P = std::vector<std::pair<float, float>>;

TEST_F(Write, NewCompanionTakesEachLevelsMinimumAndMaximum) {
  with_companion(2).write(path());
  // Level 1 gets 3 and 1, and level 2 gets 5 and 9. A fresh companion takes them as they are.
  on_file(path(), [&](int id) { QXwrite(id, "V", 1, 2, 1, 2, std::vector<float>{3, 1, 5, 9}); });
  EXPECT_EQ(pairs(path()), (P{{1, 3}, {5, 9}}));
  // The second record widens level 1 down to 0, while 6 and 7 lie inside level 2's 5..9.
  on_file(path(), [&](int id) { QXwrite(id, "V", 2, 2, 1, 2, std::vector<float>{0, 2, 6, 7}); });
  EXPECT_EQ(pairs(path()), (P{{0, 3}, {5, 9}}));
}

TEST_F(Write, ConstantLevelRestartsFromTheNextWrite) {
  with_companion(2, {3, 0, 3, 10}).write(path());  // level 1 (3, 3), level 2 (0, 10)
  // Level 1 holds 3, 3, minimum equal to maximum, and is replaced by 5..6. Level 2's 0..10 is
  // widened to 12.
  on_file(path(), [&](int id) { QXwrite(id, "V", 1, 2, 1, 2, std::vector<float>{5, 6, 4, 12}); });
  EXPECT_EQ(pairs(path()), (P{{5, 6}, {0, 12}}));
}

TEST_F(Write, CompanionUpdateStopsAtFiveHundredLevels) {
  // 499 levels update the companion. At 500 the first and last levels keep their fill values.
  for (const int levels : {499, 500}) {
    SCOPED_TRACE(levels);
    with_companion(static_cast<std::size_t>(levels)).write(path());
    const std::vector<float> data(static_cast<std::size_t>(2 * levels), 2.5f);
    on_file(path(), [&](int id) { QXwrite(id, "V", 1, 2, 1, levels, data); });
    const auto p = pairs(path());
    const std::pair<float, float> expected =
        levels == 499 ? std::pair{2.5f, 2.5f} : std::pair{NC_FILL_FLOAT, NC_FILL_FLOAT};
    EXPECT_EQ(p.front(), expected);
    EXPECT_EQ(p.back(), expected);
  }
}

TEST_F(Write, LevelWriteCases) {
  // Level 3 of a companion holding (1, 9) there; values from 0.5 to 4.
  ncfix::File f = with_companion(3, {0, 0, 1, 0, 0, 9});
  f.number("V", "actual_range", NC_FLOAT, {0, 0});
  f.write(path());
  // QXlwrite takes itime 2, level 3, Ni 2 and Nj 1. Only level 3 of the companion widens to 0.5,
  // levels 1 and 2 stay 0, 0, and actual_range becomes 0.5..4.
  on_file(path(), [&](int id) { QXlwrite(id, "V", 2, 3, 2, 1, std::vector<float>{4, 0.5}); });
  EXPECT_EQ(pairs(path()), (P{{0, 0}, {0, 0}, {0.5, 9}}));
  EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{0.5, 4}));
  const auto v = ncfix::read_floats(path(), "V");
  ASSERT_EQ(v.size(), 12u);  // two records of three levels
  // Record 2, level 3 starts at (1 * 3 + 2) * 2 = 10.
  EXPECT_EQ(v[10], 4.0f);
  EXPECT_EQ(v[11], 0.5f);
}

TEST_F(Write, LevelWriteOfThreeDimensions) {
  ncfix::File f;
  f.dim("time", 2).dim("lev", 2).dim("x", 3).var("V", NC_FLOAT, {"time", "lev", "x"},
                                                 filled(12, -1));
  f.write(path());
  // Time 2, level 1 of (time, lev, x) starts at (1 * 2 + 0) * 3 = 6.
  on_file(path(), [&](int id) { QXlwrite(id, "V", 2, 1, 3, 1, std::vector<float>{1, 2, 3}); });
  EXPECT_EQ(ncfix::read_floats(path(), "V"),
            (std::vector<float>{-1, -1, -1, -1, -1, -1, 1, 2, 3, -1, -1, -1}));
}

TEST_F(Write, LevelWriteCutsAndRangesOverTheWholeField) {
  QXparam("VALID_RANGE_MAX", 50.0f);
  ncfix::File f;
  f.dim("time", 1).dim("lev", 1).dim("x", 3).var("V", NC_FLOAT, {"time", "lev", "x"},
                                                 filled(3, -1));
  f.number("V", "actual_range", NC_FLOAT, {0, 0});
  f.write(path());
  const std::string out = output_of([&] {
    on_file(path(), [&](int id) {
      // Ni 4 on an x of 3 cuts the 40, yet actual_range counts it, since the range runs over the
      // whole field.
      QXlwrite(id, "V", 1, 1, 4, 1, std::vector<float>{1, 2, 3, 40});
    });
  });
  EXPECT_EQ(out, warning("QXlwrite - WARNING: ", "V", " will be truncated.", "x"));
  EXPECT_EQ(ncfix::read_floats(path(), "V"), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{1, 40}));
  // Without "valid_range" the parameter table filters: 60 is beyond VALID_RANGE_MAX.
  on_file(path(), [&](int id) { QXlwrite(id, "V", 1, 1, 3, 1, std::vector<float>{60, 0.5, 2}); });
  EXPECT_EQ(ncfix::read_att_floats(path(), "V", "actual_range"), (std::vector<float>{0.5, 40}));
}

using WriteDeath = Write;

TEST_F(WriteDeath, TimeIndexBeyondAFixedTime) {
  ncfix::File f;
  f.dim("time", 2).dim("x", 2).var("V", NC_FLOAT, {"time", "x"}, filled(4, -1));
  f.var("time", NC_FLOAT, {"time"}, filled(2, -1));
  f.write(path());
  ncfix::expect_stop(
      [&] {
        // time is fixed at 2, so itime 3 stops and the variable keeps its -1 values.
        on_file(path(), [&](int id) { QXwrite(id, "V", 3, 2, 1, 1, std::vector<float>{1, 2}); });
      },
      1, " QXwrite - ERROR:   \n  Time index out of range \n", "");
  EXPECT_EQ(ncfix::read_floats(path(), "V"), (std::vector<float>{-1, -1, -1, -1}));
  // One dimension and Ni = 1: no size test, but the time index is tested.
  ncfix::expect_stop(
      [&] {
        // The 1-D variable time with Ni 1 still stops on itime 3.
        on_file(path(), [&](int id) { QXwrite(id, "time", 3, 1, 1, 1, std::vector<float>{7}); });
      },
      1, " QXwrite - ERROR:   \n  Time index out of range \n", "");
  EXPECT_EQ(ncfix::read_floats(path(), "time"), (std::vector<float>{-1, -1}));
}

TEST_F(WriteDeath, DimensionCountOutOfReach) {
  ncfix::File f;
  f.dim("a", 1).dim("b", 1).dim("c", 1).dim("d", 1).dim("e", 1);
  f.var("S", NC_FLOAT, {}).var("F", NC_FLOAT, {"a", "b", "c", "d", "e"});
  f.write(path());
  // Rank 0 and rank 5 both stop.
  for (const char* v : {"S", "F"}) {
    SCOPED_TRACE(v);
    ncfix::expect_stop(
        [&] {
          on_file(path(), [&](int id) { QXwrite(id, v, 1, 1, 1, 1, std::vector<float>{1}); });
        },
        1, " QXwrite ERROR : data field dimension ?\n", "");
  }
}

TEST_F(WriteDeath, FieldSmallerThanItsExtents) {
  ncfix::File f;
  f.dim("x", 3).var("V", NC_FLOAT, {"x"});
  f.write(path());
  ncfix::expect_stop(
      [&] {
        // Three values for Ni 3 and Nj 2 stop with the size and the extents printed.
        on_file(path(), [&](int id) { QXwrite(id, "V", 1, 3, 2, 1, std::vector<float>{1, 2, 3}); });
      },
      1, " QXwrite ERROR : field size ?           3           2           1\n", "");
}

TEST_F(WriteDeath, TimeIndexBelowOneGoesToNetcdf) {
  ncfix::File f;
  f.dim("time", 2).dim("x", 2).var("V", NC_FLOAT, {"time", "x"});
  f.write(path());
  ncfix::expect_stop(
      [&] {
        // itime 0 reaches netCDF, which refuses the start.
        on_file(path(), [&](int id) { QXwrite(id, "V", 0, 2, 1, 1, std::vector<float>{1, 2}); });
      },
      1, error_exit_out("QXwrite", NC_EINVALCOORDS), "Stopped\n");
}

TEST_F(WriteDeath, CompanionWithFewerLevelsThanTheField) {
  ncfix::File f;
  f.dim("time", 0).dim("level", 2).dim("lev1", 1).dim("MinMax", 2).dim("y", 1).dim("x", 1);
  f.var("V", NC_FLOAT, {"time", "level", "y", "x"});
  f.var("V_range", NC_FLOAT, {"MinMax", "lev1"});
  f.number("V", "actual_range", NC_FLOAT, {0, 0});
  f.write(path());
  ncfix::expect_stop(
      [&] {
        // The companion has one level where the field writes two, so updating it fails with
        // NC_EEDGE under the QXwrite label.
        on_file(path(), [&](int id) { QXwrite(id, "V", 1, 1, 1, 2, std::vector<float>{1, 2}); });
      },
      1, error_exit_out("QXwrite", NC_EEDGE), "Stopped\n");
}

TEST_F(WriteDeath, LevelWriteRefusals) {
  ncfix::File f;
  f.dim("time", 1).dim("lev", 2).dim("x", 2);
  f.var("V", NC_FLOAT, {"time", "lev", "x"}).var("F2", NC_FLOAT, {"lev", "x"});
  f.write(path());
  const std::vector<float> data{1, 2};
  // A 2-D variable is refused, level 3 does not exist in a lev of 2, and itime 2 exceeds the fixed
  // time of 1. V keeps its fill values after all three.
  ncfix::expect_stop(
      [&] { on_file(path(), [&](int id) { QXlwrite(id, "F2", 1, 1, 2, 1, data); }); }, 1,
      " QXlwrite ERROR : data field dimension ?\n   NB: QXlwrite = only for (2 or) 3D +time.\n",
      "");
  ncfix::expect_stop(
      [&] { on_file(path(), [&](int id) { QXlwrite(id, "V  ", 1, 3, 2, 1, data); }); }, 1,
      " QXlwrite - ERROR: \n  The requested level =           3\n"
      "  does not exist in the field V  \n  (for the dimension:lev                 )\n",
      "");
  ncfix::expect_stop([&] { on_file(path(), [&](int id) { QXlwrite(id, "V", 2, 1, 2, 1, data); }); },
                     1, " QXlwrite - ERROR:  \n  Time index out of range \n", "");
  EXPECT_EQ(ncfix::read_floats(path(), "V"), std::vector<float>(4, NC_FILL_FLOAT));
}

// ---- writing by file name ----

class WriteByName : public Write {
 protected:
  void SetUp() override {
    Write::SetUp();
    // Two files of the same shape, with V holding -1, -1.
    for (const char* n : {"a.nc", "b.nc"}) {
      ncfix::File f;
      f.dim("y", 1).dim("x", 2).coord("x").coord("y").var("V", NC_FLOAT, {"y", "x"}, {-1, -1});
      f.write(path(n));
    }
  }
};

TEST_F(WriteByName, HeldFileIsWrittenWithoutReopening) {
  int id = 0;
  cf_open(path("a.nc"), id);
  const int open_before = ncfix::open_file_count();
  // The name with trailing blanks still matches the held file, so no new file is opened and the
  // held id is kept.
  cf_write(path("a.nc") + "   ", "V", 1, 2, 1, 1, std::vector<float>{7, 8});
  EXPECT_EQ(ncfix::open_file_count(), open_before);
  EXPECT_EQ(cf_file_creati.OPENid, id);
  cf_close(path("a.nc"));
  // The written data is checked only after cf_close.
  EXPECT_EQ(ncfix::read_floats(path("a.nc"), "V"), (std::vector<float>{7, 8}));
}

TEST_F(WriteByName, OtherFileIsOpenedWrittenAndClosed) {
  int id = 0;
  cf_open(path("a.nc"), id);
  const int open_before = ncfix::open_file_count();
  // b.nc is opened, written and closed inside the call, while the held name and id stay those of
  // a.nc.
  cf_write(path("b.nc"), "V", 1, 2, 1, 1, std::vector<float>{5, 6});
  EXPECT_EQ(ncfix::open_file_count(), open_before);
  EXPECT_EQ(cf_file_creati.OPENid, id);
  EXPECT_EQ(textio::trim_right(cf_file_creatc.OPENname.view()), path("a.nc"));
  EXPECT_EQ(ncfix::read_floats(path("b.nc"), "V"), (std::vector<float>{5, 6}));
  cf_close(path("a.nc"));
  // a.nc itself was not written.
  EXPECT_EQ(ncfix::read_floats(path("a.nc"), "V"), (std::vector<float>{-1, -1}));
}

TEST_F(WriteByName, BlankNameAfterCloseWritesNothing) {
  int id = 0;
  cf_open(path("a.nc"), id);
  cf_close(path("a.nc"));
  const int open_before = ncfix::open_file_count();
  // With nothing held, a blank name writes nothing and opens nothing.
  EXPECT_EQ(output_of([] { cf_write("    ", "V", 1, 2, 1, 1, std::vector<float>{5, 6}); }), "");
  EXPECT_EQ(ncfix::open_file_count(), open_before);
}

TEST_F(WriteByName, BlankNameBeforeAnyFileWasHeld) {
  int dummy = 0;
  // The status netCDF gives for an empty name is taken beforehand, so the expected message
  // matches.
  const int status = nc_open("", NC_WRITE, &dummy);
  ncfix::expect_stop(
      [] {
        // Clearing the held name and id sends the blank name to an open of that path, which stops.
        cf_file_creatc.OPENname = {};
        cf_file_creati.OPENid = 0;
        cf_write("  ", "V", 1, 2, 1, 1, std::vector<float>{5, 6});
      },
      1, " Error opening file:   \n" + error_exit_out("QXwopen", status), "Stopped\n");
}

TEST_F(WriteByName, FileHeldReadOnlyRefusesTheWrite) {
  std::vector<float> field(2);
  // After cf_read2d, a.nc is held for reading, so the write to it stops with NC_EPERM.
  cf_read2d(path("a.nc"), "V", 1, 2, 1, 1, field);
  ncfix::expect_stop(
      [&] {
        cf_write(path("a.nc"), "V", 1, 2, 1, 1, std::vector<float>{5, 6});
      },
      1, error_exit_out("QXwrite", NC_EPERM), "Stopped\n");
  cf_close(path("a.nc"));
}

}  // namespace
