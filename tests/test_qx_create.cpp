// File creation: the header a created file holds, its coordinate values and the stops.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"
#include "testio.h"
#include "textio.h"

namespace {

using ncfix::error_exit_out;
using ncfix::libvers;
using ncfix::ncdump_header;

// The arguments of one QXscreate call, with defaults that make a small valid file.
struct Creation {
  // Path of the file to create. SetUp points it into the test's own temporary directory, and tests
  // that create several times reuse one path, so each run replaces the file of the run before.
  std::string file;
  // Texts are given blank-padded like fixed-width fields, and the file holds them without the
  // trailing blanks: the refused-attribute test reads this title back as "Test file".
  std::string title = "Test file   ";
  // Index of the last dimension, so 2 means three dimensions numbered 0 to 2. Dimension 0 must be
  // named time, as the TimeMustComeFirst stop shows.
  int lastdim = 2;
  // One size per dimension. A size of 0 makes that dimension the unlimited one, here time, and the
  // classic format allows only one such dimension.
  std::vector<int> sizdim = {0, 3, 2};
  int maxval = 4;
  std::vector<std::string> namdim = {"time         ", "x            ", "y            "};
  std::vector<std::string> unidim = {"days   ", "km     ", "km     "};
  // The values of dimension j start at j*maxval. With maxval 4, time owns indices 0 to 3, x reads
  // 1,2,3 from indices 4 to 6, and y reads 10,20 from indices 8 and 9.
  std::vector<float> valdim = {0, 0, 0, 0, 1, 2, 3, 0, 10, 20, 0, 0};
  int numvar = 1;
  std::vector<std::string> namvar = {"T      "};
  // Four slots per variable. The first three run from the fastest to slower dimensions and the
  // fourth holds the slowest. "-" or a blank leaves a slot empty, so T gets the dimensions (time,
  // y, x).
  std::vector<std::string> dimvar = {"x    ", "y    ", "-    ", "time "};
  std::vector<std::string> univar = {"K      "};
  // QXscreate rewrites this text in place into its standard-name form, so a later call with the
  // same table writes the rewritten form (see
  // SecondCallWithTheSameTableWritesTheRewrittenLongName).
  std::vector<std::string> lnavar = {"Air temperature (2 m)      "};
  // List attributes applied to every variable. nvalatt gives each one's value count, so
  // actual_range with 2 gives T a pair of zeros.
  std::vector<std::string> attnam = {"actual_range "};
  std::vector<int> nvalatt = {2};
  // The call sets this to the id of the new, still open file, and run_and_close hands it to
  // QXclose.
  int fileid = 0;

  // The number of list attributes comes from attnam's size, so nvalatt must hold at least as many
  // counts.
  void run() {
    QXscreate(file, title, lastdim, sizdim, maxval, namdim, unidim, valdim, 10, numvar, namvar,
              dimvar, univar, lnavar, static_cast<int>(attnam.size()), attnam, nvalatt, fileid);
  }
  // Closing lets the checks read the file by name. The stop tests call run alone, since they
  // expect the call never to return.
  void run_and_close() {
    run();
    QXclose(fileid);
  }
};

class Create : public ::testing::Test {
 protected:
  // Each test first passes RESET_PARAMS_ to QXparam and gets a fresh path, so settings such as
  // VALID_RANGE_MIN made in one test are not assumed by the next.
  void SetUp() override {
    QXparam("RESET_PARAMS_", 1.0f);
    c.file = dir.file("new.nc");
  }
  ncfix::TempDir dir;
  Creation c;
};

TEST_F(Create, HeaderHoldsEveryDimensionVariableAndAttributeInOrder) {
  // With both bounds set, every variable gets valid_range -50, 60 in place of the -1e20, 1e20 pair
  // that AttributeListEntries expects.
  QXparam("VALID_RANGE_MIN", -50.0f);
  QXparam("VALID_RANGE_MAX", 60.0f);
  c.title = "Header test                  ";
  // Four dimensions with maxval 3 put the valdim columns at 0, 3, 6 and 9, so x reads 1,2,3, y
  // reads 10,20 and level reads 0.5,1.
  c.lastdim = 3;
  c.sizdim = {0, 3, 2, 2};
  c.namdim = {"time   ", "x      ", "y      ", "level  "};
  c.unidim = {"days since 2000-01-01   ", "km   ", "km   ", "[sigma]   "};
  c.valdim = {0, 0, 0, 1, 2, 3, 10, 20, 0, 0.5, 1, 0};
  c.maxval = 3;
  c.numvar = 3;
  c.namvar = {"T    ", "S    ", "P    "};
  // Slots are given fastest first and appear reversed in the header: x, y, level, time gives
  // T(time, level, y, x).
  c.dimvar = {"x", "y", "level", "time",  // T: four dimensions, with a companion
              "x", "y", "-",     "time",  // S: three
              "x", "y", " ",     " "};    // P: two
  c.univar = {"K     ", "[sigma]    ", "      "};
  c.lnavar = {"Air temperature (2 m)   ", "sigma level 1/2.5   ", "p    "};
  // "[var]_range" with count 0 as the last entry asks for a companion variable T_range(MinMax,
  // level), made only for the four-dimensional T. No variable gets it as an attribute.
  c.attnam = {"valid_range   ", "actual_range  ", "[var]_range   "};
  c.nvalatt = {2, 2, 0};
  c.run_and_close();

  // Each coordinate variable is defined before the data variables. MinMax exists only because a
  // companion was asked for. S gets positive = "down" from its [sigma] units. Each standard_name
  // is the long name with blanks, brackets, slashes and dots turned into underscores.
  const std::string expected =
      "netcdf new {\n"
      "dimensions:\n"
      "\ttime = UNLIMITED ; // (0 currently)\n"
      "\tx = 3 ;\n"
      "\ty = 2 ;\n"
      "\tlevel = 2 ;\n"
      "\tMinMax = 2 ;\n"
      "variables:\n"
      "\tfloat time(time) ;\n"
      "\t\ttime:units = \"days since 2000-01-01\" ;\n"
      "\t\ttime:long_name = \"time\" ;\n"
      "\t\ttime:standard_name = \"time\" ;\n"
      "\tfloat x(x) ;\n"
      "\t\tx:units = \"km\" ;\n"
      "\t\tx:long_name = \"x\" ;\n"
      "\t\tx:standard_name = \"x\" ;\n"
      "\tfloat y(y) ;\n"
      "\t\ty:units = \"km\" ;\n"
      "\t\ty:long_name = \"y\" ;\n"
      "\t\ty:standard_name = \"y\" ;\n"
      "\tfloat level(level) ;\n"
      "\t\tlevel:units = \"[sigma]\" ;\n"
      "\t\tlevel:long_name = \"level\" ;\n"
      "\t\tlevel:standard_name = \"level\" ;\n"
      "\tfloat T_range(MinMax, level) ;\n"
      "\tfloat T(time, level, y, x) ;\n"
      "\t\tT:units = \"K\" ;\n"
      "\t\tT:long_name = \"Air temperature (2 m)\" ;\n"
      "\t\tT:standard_name = \"Air_temperature__2_m_\" ;\n"
      "\t\tT:valid_range = -50.f, 60.f ;\n"
      "\t\tT:actual_range = 0.f, 0.f ;\n"
      "\tfloat S(time, y, x) ;\n"
      "\t\tS:units = \"[sigma]\" ;\n"
      "\t\tS:positive = \"down\" ;\n"
      "\t\tS:long_name = \"sigma level 1/2.5\" ;\n"
      "\t\tS:standard_name = \"sigma_level_1_2_5\" ;\n"
      "\t\tS:valid_range = -50.f, 60.f ;\n"
      "\t\tS:actual_range = 0.f, 0.f ;\n"
      "\tfloat P(y, x) ;\n"
      "\t\tP:units = \"\" ;\n"
      "\t\tP:long_name = \"p\" ;\n"
      "\t\tP:standard_name = \"p\" ;\n"
      "\t\tP:valid_range = -50.f, 60.f ;\n"
      "\t\tP:actual_range = 0.f, 0.f ;\n"
      "\n"
      "// global attributes:\n"
      "\t\t:title = \"Header test\" ;\n"
      "\t\t:institution = \"varnok project\" ;\n"
      "\t\t:history = \"libQX (2005.04.08) - DATE\" ;\n"
      "\t\t:netcdf = \"" +
      libvers() +
      "\" ;\n"
      "}\n";
  EXPECT_EQ(ncdump_header(c.file), expected);
  // In the classic netCDF format only one dimension may be unlimited, which
  // SecondUnlimitedDimension relies on.
  EXPECT_EQ(ncfix::file_format(c.file), NC_FORMAT_CLASSIC);
  EXPECT_EQ(ncfix::read_floats(c.file, "x"), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(ncfix::read_floats(c.file, "y"), (std::vector<float>{10, 20}));
  EXPECT_EQ(ncfix::read_floats(c.file, "level"), (std::vector<float>{0.5, 1}));
  // The caller's long names now hold their standard-name form, the rest of each text unchanged.
  EXPECT_EQ(c.lnavar[0], "Air_temperature__2_m_   ");
  EXPECT_EQ(c.lnavar[1], "sigma_level_1_2_5   ");
  // P's long name has nothing to turn into underscores, so its text stays as given.
  EXPECT_EQ(c.lnavar[2], "p    ");
}

// "libQX (2005.04.08) - " has 21 characters, and the date after it takes 24 (weekday, month, day
// padded to two places, hh:mm:ss, four-digit year), giving 45.
TEST_F(Create, HistoryIsFortyFiveCharactersWithTheLocalDateAndTime) {
  c.run_and_close();
  const std::string history = ncfix::read_text(c.file, "", "history");
  EXPECT_EQ(history.size(), 45u);
  // The day may start with a blank, and the seconds field allows 60.
  EXPECT_TRUE(std::regex_match(
      history,
      std::regex(
          R"(libQX \(2005\.04\.08\) - (Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4})")))
      << history;
}

// time gets a fixed size of 2, and y becomes the single unlimited dimension.
TEST_F(Create, FixedTimeGetsItsValuesAndAnUnlimitedDimensionNone) {
  c.sizdim = {2, 3, 0};
  // With maxval 4, time reads 5,6 from indices 0 and 1, and x reads 1,2,3 from indices 4 to 6.
  c.valdim = {5, 6, 0, 0, 1, 2, 3, 0, 9, 9, 9, 9};
  c.dimvar = {"x", "y", "-", "-"};  // a record dimension must be the slowest
  c.run_and_close();
  EXPECT_EQ(ncfix::dim_length(c.file, "time"), 2u);
  EXPECT_EQ(ncfix::read_floats(c.file, "time"), (std::vector<float>{5, 6}));
  EXPECT_EQ(ncfix::read_floats(c.file, "x"), (std::vector<float>{1, 2, 3}));
  // An unlimited dimension with no records written reports length 0.
  EXPECT_EQ(ncfix::dim_length(c.file, "y"), 0u);
  EXPECT_NE(ncdump_header(c.file).find("\ty = UNLIMITED ; // (0 currently)\n"), std::string::npos);
}

TEST_F(Create, AnExistingFileIsReplaced) {
  // An unrelated file is first written at the same path. Creating must drop its OLD variable
  // rather than add to it.
  ncfix::File old;
  old.dim("z", 4).var("OLD", NC_FLOAT, {"z"}, {1, 2, 3, 4});
  old.write(c.file);
  c.run_and_close();
  EXPECT_FALSE(ncfix::has_var(c.file, "OLD"));
  EXPECT_TRUE(ncfix::has_var(c.file, "T"));
}

TEST_F(Create, TimeNameIsComparedOnItsFirstFourCharacters) {
  // "timeline" passes the time check because only its first four characters are compared. T's
  // fourth slot "time" then finds it. The dimension is still named time, while its long_name and
  // standard_name keep the full text.
  c.namdim[0] = "timeline   ";
  c.run_and_close();
  EXPECT_EQ(ncfix::var_dims(c.file, "T"), (std::vector<std::string>{"time", "y", "x"}));
  EXPECT_EQ(ncfix::read_text(c.file, "time", "long_name"), "timeline");
  EXPECT_EQ(ncfix::read_text(c.file, "time", "standard_name"), "timeline");
}

// Each case gives the list of attribute names with counts, and the valid_range, actual_range and
// companion expected on both variables.
TEST_F(Create, AttributeListEntries) {
  struct Case {
    const char* what;
    std::vector<std::string> attnam;
    std::vector<int> nvalatt;
    bool valid_range;
    std::vector<float> actual_range;  // empty: no attribute
    // Whether T4_range with its MinMax dimension should exist.
    bool minmax;
  };
  // A count other than 2 shortens or drops actual_range. "valid_range2" still yields valid_range,
  // so a longer name matches on its leading part. A name starting with a blank is skipped.
  // [var]_range counts only as the last entry.
  const Case cases[] = {
      {"both pairs", {"valid_range", "actual_range"}, {2, 2}, true, {0, 0}, false},
      {"one zero", {"valid_range", "actual_range"}, {2, 1}, true, {0}, false},
      {"count of three", {"valid_range", "actual_range"}, {2, 3}, true, {}, false},
      {"count of zero", {"actual_range"}, {0}, false, {}, false},
      {"longer valid_range", {"valid_range2", "actual_range"}, {1, 2}, true, {0, 0}, false},
      {"blank entry", {" actual_range", "actual_range"}, {2, 2}, false, {0, 0}, false},
      {"companion asked last", {"actual_range", "[var]_range"}, {2, 2}, false, {0, 0}, true},
      {"companion not last", {"[var]_range", "actual_range"}, {2, 2}, false, {0, 0}, false},
      {"empty list", {}, {}, false, {}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh Creation per case, so no table from an earlier case carries over. The att.nc path is
    // replaced each round.
    Creation x;
    x.file = dir.file("att.nc");
    x.lastdim = 3;
    x.sizdim = {0, 3, 2, 2};
    x.namdim = {"time", "x", "y", "level"};
    x.unidim = {"d", "m", "m", "1"};
    // 16 zeros cover four columns of the default maxval 4, one per dimension.
    x.valdim.assign(16, 0.0f);
    x.numvar = 2;
    x.namvar = {"T4", "T3"};
    // T4 fills all four slots. T3 has time in its third slot and an empty fourth, so it has three
    // dimensions.
    x.dimvar = {"x", "y", "level", "time", "x", "y", "time", "-"};
    x.univar = {"K", "K"};
    x.lnavar = {"a", "b"};
    x.attnam = k.attnam;
    x.nvalatt = k.nvalatt;
    x.run_and_close();
    for (const char* v : {"T4", "T3"}) {
      EXPECT_EQ(ncfix::has_att(x.file, v, "valid_range"), k.valid_range) << v;
      if (k.valid_range) {
        EXPECT_EQ(ncfix::read_att_floats(x.file, v, "valid_range"),
                  (std::vector<float>{-1.0E20f, 1.0E20f}));
      }
      EXPECT_EQ(ncfix::has_att(x.file, v, "actual_range"), !k.actual_range.empty()) << v;
      if (!k.actual_range.empty()) {
        EXPECT_EQ(ncfix::read_att_floats(x.file, v, "actual_range"), k.actual_range);
      }
      EXPECT_FALSE(ncfix::has_att(x.file, v, "[var]_range"));
    }
    // Only the four-dimensional variable gets a companion, and only when asked for last.
    EXPECT_EQ(ncfix::has_var(x.file, "T4_range"), k.minmax);
    EXPECT_FALSE(ncfix::has_var(x.file, "T3_range"));
    if (k.minmax) {
      EXPECT_EQ(ncfix::dim_length(x.file, "MinMax"), 2u);
      EXPECT_EQ(ncfix::var_dims(x.file, "T4_range"), (std::vector<std::string>{"MinMax", "level"}));
    }
  }
}

TEST_F(Create, PositiveDownOnlyForSigmaUnits) {
  const std::pair<const char*, bool> cases[] = {{"[sigma]   ", true},
                                                {"sigma_level", true},
                                                {"sigma  ", false},
                                                {"[Sigma]  ", false},
                                                {"sigma_level2", false}};
  // Each round recreates new.nc with the one variable T, replacing the previous round's file.
  for (const auto& [units, positive] : cases) {
    SCOPED_TRACE(units);
    c.univar = {units};
    // Reset every round because each call rewrites lnavar in place.
    c.lnavar = {"Sigma thing"};
    c.run_and_close();
    // Only the unit texts [sigma] and sigma_level, once trailing blanks are cut, give positive;
    // the match is case-sensitive and a longer text does not count.
    EXPECT_EQ(ncfix::has_att(c.file, "T", "positive"), positive);
    if (positive) {
      EXPECT_EQ(ncfix::read_text(c.file, "T", "positive"), "down");
    }
  }
}

// A text ends at its first run of three blanks. A text starting with three blanks is empty, while
// one or two inner blanks are kept.
TEST_F(Create, NamesAndTextsAreCutAtThreeBlanks) {
  c.title = "   all blank after three";
  c.namvar = {"T  x"};  // two inner blanks belong to the name
  c.univar = {"   "};
  c.lnavar = {"long  name   cut here"};
  c.run_and_close();
  EXPECT_EQ(ncfix::read_text(c.file, "", "title"), "");
  EXPECT_TRUE(ncfix::has_var(c.file, "T  x"));
  EXPECT_EQ(ncfix::read_text(c.file, "T  x", "units"), "");
  EXPECT_EQ(ncfix::read_text(c.file, "T  x", "long_name"), "long  name");
  // Each of the two inner blanks becomes an underscore in the standard name.
  EXPECT_EQ(ncfix::read_text(c.file, "T  x", "standard_name"), "long__name");
  // Only the part before the cut is rewritten in the caller's text; "   cut here" after it is left
  // as it was.
  EXPECT_EQ(c.lnavar[0], "long__name   cut here");
}

TEST_F(Create, SecondCallWithTheSameTableWritesTheRewrittenLongName) {
  c.run_and_close();
  // The first call rewrote lnavar to "Air_temperature__2_m_", and the second call writes that as
  // long_name.
  c.run_and_close();
  EXPECT_EQ(ncfix::read_text(c.file, "T", "long_name"), "Air_temperature__2_m_");
}

TEST_F(Create, CompanionNameMayExceedThirtyCharacters) {
  c.lastdim = 3;
  c.sizdim = {0, 3, 2, 2};
  c.namdim = {"time", "x", "y", "level"};
  c.unidim = {"d", "m", "m", "1"};
  c.valdim.assign(16, 0.0f);
  // With 28 characters, the companion name with "_range" appended has 34, and the check shows it
  // is kept whole.
  const std::string name = "a_variable_name_of_28_chars_";
  c.namvar = {name};
  c.dimvar = {"x", "y", "level", "time"};
  // As the only list entry, it is also the last one, so the companion is asked for.
  c.attnam = {"[var]_range"};
  c.nvalatt = {0};
  c.run_and_close();
  EXPECT_TRUE(ncfix::has_var(c.file, name + "_range"));
}

TEST_F(Create, ManyDimensionsWarnAndGoOn) {
  // lastdim 101 makes QXscreate print a warning, yet it still creates all 102 dimensions.
  c.lastdim = 101;
  c.sizdim.assign(102, 1);
  c.namdim.assign(102, "");
  c.unidim.assign(102, "u");
  c.namdim[0] = "time";
  for (int j = 1; j <= 101; ++j) c.namdim[static_cast<std::size_t>(j)] = std::string("d").append(std::to_string(j));
  c.maxval = 1;
  // With maxval 1, each dimension's single value sits at its own index, and every value is 7.
  c.valdim.assign(102, 7.0f);
  // d101 is the fastest dimension and d1 the next, so T reads (time, d1, d101).
  c.dimvar = {"d101", "d1", "-", "time"};
  EXPECT_EQ(testio::output_of([&] { c.run_and_close(); }),
            " QXscreate - Error: so much dimensions ?         101\n");
  EXPECT_EQ(ncfix::dim_length(c.file, "d101"), 1u);
  EXPECT_EQ(ncfix::var_dims(c.file, "T"), (std::vector<std::string>{"time", "d1", "d101"}));
}

using CreateDeath = Create;

TEST_F(CreateDeath, TimeMustComeFirst) {
  c.namdim[0] = "Time";
  // expect_stop runs the call and compares how it stops with 1 and the two expected texts; the
  // time check is case-sensitive, so "Time" stops.
  ncfix::expect_stop([&] { c.run(); }, 1, " Sorry, NAMdim(0) must be 'time' .\n", "");
}

TEST_F(CreateDeath, DimensionNotFound) {
  c.namdim[0] = "timeline";
  // The dimension is named timeline, yet looking up "timeline" fails, because dimension 0 is found
  // only as "time".
  c.dimvar = {"x", "y", "timeline   ", "-"};  // dimension 0 answers to "time" only
  ncfix::expect_stop([&] { c.run(); }, 1, " QXscreate-ERROR: Dimension not found:timeline\n", "");
}

TEST_F(CreateDeath, NoDimension) {
  // -1 is the value cf_ini_file leaves when no dimension is described.
  c.lastdim = -1;
  ncfix::expect_stop([&] { c.run(); }, 1, " QXscreate - Error: no dimension ?          -1\n", "");
}

TEST_F(CreateDeath, TablesShorterThanTheCall) {
  c.numvar = 2;  // one variable given
  ncfix::expect_stop([&] { c.run(); }, 1, " QXscreate - Error: table too short: NAMvar\n", "");
  // Defaults except maxval. y's column would start at 2*6 = 12 and need indices 12 and 13, past
  // the 12 values that valdim holds.
  Creation d;
  d.file = c.file;
  d.maxval = 6;  // column 2 would end past the values given
  ncfix::expect_stop([&] { d.run(); }, 1, " QXscreate - Error: table too short: VALdim\n", "");
}

TEST_F(CreateDeath, VariableNamedLikeADimension) {
  // x clashes with the coordinate variable of dimension x. netCDF reports NC_ENAMEINUSE, and it is
  // shown under "QXscreate (field)".
  c.namvar = {"x"};
  ncfix::expect_stop([&] { c.run(); }, 1, error_exit_out("QXscreate (field)", NC_ENAMEINUSE),
                     "Stopped\n");
}

TEST_F(CreateDeath, TwoDimensionsOfOneName) {
  // netCDF refuses the second dimension named x with NC_ENAMEINUSE.
  c.namdim = {"time", "x", "x"};
  ncfix::expect_stop([&] { c.run(); }, 1, error_exit_out("QXscreate", NC_ENAMEINUSE), "Stopped\n");
}

TEST_F(CreateDeath, SecondUnlimitedDimension) {
  // x and time both have size 0, and the classic format refuses the second unlimited dimension
  // with NC_EUNLIMIT.
  c.sizdim = {0, 0, 2};
  ncfix::expect_stop([&] { c.run(); }, 1, error_exit_out("QXscreate", NC_EUNLIMIT), "Stopped\n");
}

TEST_F(CreateDeath, EmptyDimensionName) {
  // "   x" starts with three blanks, so the name is cut to empty, which netCDF refuses as
  // NC_EBADNAME.
  c.namdim = {"time", "   x", "y"};
  ncfix::expect_stop([&] { c.run(); }, 1, error_exit_out("QXscreate", NC_EBADNAME), "Stopped\n");
}

TEST_F(CreateDeath, RefusedListAttributeStopsOnlyAfterEverythingIsDefined) {
  // netCDF refuses the slash in bad/name. The error does not stop the call at once: definition
  // goes on, the actual_range entry still applies, and the stop comes at the end with only the
  // second text.
  c.attnam = {"bad/name", "actual_range"};
  c.nvalatt = {2, 2};
  ncfix::expect_stop([&] { c.run(); }, 1, "", "QXscreate : Sorry, an error occured.\n");
  // The file was defined and its coordinates written before the stop.
  EXPECT_EQ(ncfix::read_att_floats(c.file, "T", "actual_range"), (std::vector<float>{0, 0}));
  EXPECT_EQ(ncfix::read_text(c.file, "", "title"), "Test file");
  EXPECT_EQ(ncfix::read_floats(c.file, "x"), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(ncfix::read_floats(c.file, "y"), (std::vector<float>{10, 20}));
}

}  // namespace
