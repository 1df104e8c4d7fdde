// Whole varnok runs on full-size generated inputs: several checks on the outputs of each run.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inputs.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

// These are the grid's two sizes. Each grid dump has one line per cell: 386 * 498 = 192228 lines.
constexpr int NI = 386, NJ = 498, GRID_LINES = NI * NJ;
const std::string DASHES = " -------------------------------------------------------------------";
// Index 0 is the shelf table and indexes 1 to 5 follow the classes from elevation_class, so
// SUFFIXES[c] names the table of class c.
const std::vector<std::string> SUFFIXES = {"shelf.dat", "1200.dat", "2200.dat", "2800.dat", "3400.dat", "top.dat"};
const std::vector<std::string> STATION_FILES = {"ZORdata_u.dat1", "ZORdata_u.dat2", "ZORdata_u.jnl"};

// Splits on "\n" only, so any "\r" stays in the line. A final line end gives no empty last line,
// and empty text gives no lines. For example, "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return out;
}

// Columns a to b of a line, counted from 1 as the layouts give them.
std::string cols(const std::string& line, std::size_t a, std::size_t b) {
  // Gives an empty string when the line ends before column a, and a shorter piece when it ends
  // before column b. For example, cols("  12345", 3, 5) is "123".
  return a - 1 < line.size() ? line.substr(a - 1, b - a + 1) : std::string();
}
// std::stoi and std::stof skip leading blanks and throw when the columns hold no number.
int int_at(const std::string& line, std::size_t a, std::size_t b) { return std::stoi(cols(line, a, b)); }
float real_at(const std::string& line, std::size_t a, std::size_t b) { return std::stof(cols(line, a, b)); }

// Right-aligns the value in 12 characters. For example, i12(7136) is eight blanks and "7136".
std::string i12(int v) {
  std::string s = std::to_string(v);
  return std::string(12 - s.size(), ' ') + s;
}

// The class an elevation belongs to, by the lower-inclusive bounds (1 to 5; the shelf is 0).
int elevation_class(float sh) {
  // Each bound belongs to the class above it: 1199.9 gives 1, 1200 gives 2 and 3400 gives 5.
  if (sh < 1200.0f) return 1;
  if (sh < 2200.0f) return 2;
  if (sh < 2800.0f) return 3;
  if (sh < 3400.0f) return 4;
  return 5;
}

// One whole run in its own folder.
struct Outputs {
  std::string dir;
  testrun::Result result;
  std::vector<std::string> out;

  std::string file(const std::string& name) const { return inputs::read_file(dir + "/" + name); }
  std::vector<std::string> lines(const std::string& name) const { return split_lines(file(name)); }
  bool exists(const std::string& name) const { return fs::exists(dir + "/" + name); }
  // The last 19 console lines.
  std::vector<std::string> summary() const {
    return out.size() < 19 ? out : std::vector<std::string>(out.end() - 19, out.end());
  }
};

// Builds a run folder holding the given data.csv text, runs the program in it, and splits what it
// wrote to standard output into lines.
Outputs run_with(const std::string& name, const std::string& data_csv) {
  Outputs r;
  r.dir = inputs::make_run_dir(name, data_csv);
  r.result = testrun::run_varnok(r.dir);
  r.out = split_lines(r.result.out);
  return r;
}

Outputs run_with(const std::string& name, const std::vector<inputs::Record>& records) {
  return run_with(name, inputs::data_csv(records));
}

// Takes the record by value and replaces its elevation text. The exact text, such as "1199.9", is
// what ends up in data.csv.
inputs::Record with_elevation(inputs::Record r, std::string elevation) {
  r.elevation = std::move(elevation);
  return r;
}

// The expected summary of a run without any station.
std::vector<std::string> empty_summary() {
  // The three fixed fields that appear in the summary of a run with no station.
  const std::string nan = "            NaN", zero = "  0.0000000E+00", floor = "  1.0000000E-06";
  return {DASHES,
          " nb obs      " + i12(0),
          " nb obs  outside y    " + i12(0),
          " model:       TULcst-AN50km-126x98.cdf",
          " Bias:        " + zero + " /" + zero,
          " Correlation: " + zero,
          " RMSE:        " + nan + " /" + floor,
          " abs(AVE):    " + zero,
          " std(mod):    " + floor + " vs std(obs) :" + floor,
          DASHES,
          DASHES,
          " nb pix:       " + i12(0),
          " Bias:         " + nan + " /" + nan,
          " model:        TULcst-AN50km-126x98.cdf",
          " Correlation:  " + nan,
          " RMSE:         " + nan + " /" + nan,
          " abs(AVE):     " + nan,
          " std(mod):     " + nan + " vs std(obs) :" + nan,
          DASHES};
}

// ---------------------------------------------------------------------------------------------
// A normal run: the generator's set of a few hundred stations.
// ---------------------------------------------------------------------------------------------
class NormalRun : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so every NormalRun test reads the same run folder, and none of
  // them may change its files.
  static void SetUpTestSuite() {
    const std::string csv = inputs::read_file(inputs::full_size_inputs() + "/data.csv");
    run_ = run_with("normal", csv);
  }
  static void TearDownTestSuite() { run_.reset(); }
  // The label " nb obs      " is 13 characters long, so columns 14 to 25 of the second summary
  // line hold the count written by i12.
  static int nobs() { return std::stoi(cols(run_->summary()[1], 14, 25)); }
  // The label " nb pix:       " is 15 characters long, so the count is in columns 16 to 27.
  static int npix() { return std::stoi(cols(run_->summary()[11], 16, 27)); }
  static std::optional<Outputs> run_;
};
std::optional<Outputs> NormalRun::run_;

TEST_F(NormalRun, EndsNormallyWithTheSummaryLast) {
  const Outputs& r = *run_;
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(r.result.err, "");
  const auto end = std::find(r.out.begin(), r.out.end(), " end extrapol");
  ASSERT_NE(end, r.out.end());
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), " end extrapol"), 1);
  // "end extrapol", the pixel count, the 19 summary lines, nothing else.
  ASSERT_EQ(r.out.end() - end, 21);
  EXPECT_EQ(*(end + 1), i12(npix()));
  const auto s = r.summary();
  const std::vector<std::string> labels = {
      DASHES,          " nb obs      ",   " nb obs  outside y    ", " model:       TULcst-AN50km-126x98.cdf",
      " Bias:        ", " Correlation: ",  " RMSE:        ",         " abs(AVE):    ",
      " std(mod):    ", DASHES,            DASHES,                   " nb pix:       ",
      " Bias:         ", " model:        TULcst-AN50km-126x98.cdf", " Correlation:  ",
      " RMSE:         ", " abs(AVE):     ", " std(mod):     ",        DASHES};
  // Checks only each line's label prefix, since the figures after it depend on the generated data.
  for (std::size_t l = 0; l < 19; ++l) EXPECT_EQ(s[l].substr(0, labels[l].size()), labels[l]) << "line " << l + 1;
  EXPECT_EQ(s[2], " nb obs  outside y    " + i12(0));
  EXPECT_GE(nobs(), 300);
  EXPECT_LT(npix(), nobs());  // some stations share a pixel
}

TEST_F(NormalRun, StationFiles) {
  const Outputs& r = *run_;
  const auto names = r.lines("ZORdata_u.dat1");
  const auto values = r.lines("ZORdata_u.dat2");
  const auto labels = r.lines("ZORdata_u.jnl");
  // The three station files have one line per station, in the same order.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(nobs()));
  ASSERT_EQ(values.size(), names.size());
  ASSERT_EQ(labels.size(), names.size());
  for (std::size_t k = 1; k <= names.size(); ++k) {
    const std::string& n = names[k - 1];
    // Names are right-aligned in 40 columns, so a full-width line never ends with a blank.
    EXPECT_EQ(n.size(), 40u) << n;
    EXPECT_NE(n.back(), ' ') << n;
    const std::string& v = values[k - 1];
    ASSERT_EQ(v.size(), 29u) << v;
    // Columns 1 to 5 hold the station number, counted from 1 in file order.
    EXPECT_EQ(int_at(v, 1, 5), static_cast<int>(k));
    EXPECT_EQ(cols(v, 22, 29), "   1.000");
    const std::string& l = labels[k - 1];
    ASSERT_EQ(l.size(), 41u) << l;
    EXPECT_EQ(cols(l, 1, 6), "label ");
    EXPECT_EQ(cols(l, 13, 13), ",");
    EXPECT_EQ(cols(l, 20, 41), ",-1.0, 0.0, 0.1,\"@P1x\"");
  }
  // "Sounder 1" is 9 characters, so 31 blanks bring it to 40.
  EXPECT_EQ(names[0], std::string(31, ' ') + "Sounder 1");
}

// Each station is in exactly one of the six class tables, in ascending station order within each
// table.
TEST_F(NormalRun, StationClassTables) {
  const Outputs& r = *run_;
  const auto values = r.lines("ZORdata_u.dat2");
  std::set<int> seen;
  for (std::size_t c = 0; c < SUFFIXES.size(); ++c) {
    int last = 0;
    for (const auto& line : r.lines("Obsbin_u" + SUFFIXES[c])) {
      ASSERT_EQ(line.size(), 35u) << line;
      const int k = int_at(line, 1, 5);
      EXPECT_GT(k, last) << "station order in " << SUFFIXES[c];
      last = k;
      EXPECT_TRUE(seen.insert(k).second) << "station " << k << " in two tables";
      ASSERT_GE(k, 1);
      ASSERT_LE(k, static_cast<int>(values.size()));
      // The same observed and model values as the value table, with the station's own elevation.
      EXPECT_EQ(real_at(line, 6, 15), real_at(values[k - 1], 6, 13)) << line;
      EXPECT_EQ(real_at(line, 16, 25), real_at(values[k - 1], 14, 21)) << line;
      // The shelf table (c == 0) is not split by elevation, so its elevations are not checked
      // against the class bounds.
      if (c > 0) {
        EXPECT_EQ(elevation_class(real_at(line, 26, 35)), static_cast<int>(c)) << line;
      }
    }
  }
  EXPECT_EQ(seen.size(), values.size());
  EXPECT_FALSE(r.file("Obsbin_ushelf.dat").empty());
}

TEST_F(NormalRun, PixelTables) {
  const Outputs& r = *run_;
  // One line per occupied pixel, numbered from 1.
  const auto table = r.lines("ZORdata_u.dat3");
  const auto bias = r.lines("ZORbias_u2.dat");
  ASSERT_EQ(table.size(), static_cast<std::size_t>(npix()));
  ASSERT_EQ(bias.size(), table.size());
  int stations = 0;
  std::pair<int, int> previous{0, 0};
  for (std::size_t p = 1; p <= table.size(); ++p) {
    const std::string& t = table[p - 1];
    ASSERT_EQ(t.size(), 61u) << t;
    EXPECT_EQ(int_at(t, 1, 5), static_cast<int>(p));
    const std::pair<int, int> ij{int_at(t, 6, 9), int_at(t, 10, 13)};
    // std::pair compares the first index, then the second, so this requires lines sorted by the
    // first index, each pair appearing once.
    EXPECT_LT(previous, ij) << "first index in the outer loop";
    previous = ij;
    EXPECT_EQ(cols(t, 30, 37), "   1.000");
    // Columns 38 to 45 hold the number of stations in the pixel, written as a real number.
    const int nb = static_cast<int>(real_at(t, 38, 45));
    stations += nb;
    const std::string& b = bias[p - 1];
    ASSERT_EQ(b.size(), 32u) << b;
    EXPECT_EQ(cols(b, 9, 16), cols(t, 14, 21));  // mean observation
    EXPECT_EQ(int_at(b, 17, 20), nb);
    EXPECT_EQ(cols(b, 21, 32), "     0     0");
  }
  // The counts add up to the number of stations, so every station lies in exactly one pixel.
  EXPECT_EQ(stations, nobs());

  std::set<int> seen;
  for (std::size_t c = 0; c < SUFFIXES.size(); ++c) {
    // Each occupied pixel is in exactly one of the six pixel class tables. Columns 23 to 25 repeat
    // its station count.
    for (const auto& line : r.lines("Pixbin_u" + SUFFIXES[c])) {
      ASSERT_EQ(line.size(), 35u) << line;
      const int p = int_at(line, 1, 5);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, static_cast<int>(table.size()));
      EXPECT_TRUE(seen.insert(p).second);
      const std::string& t = table[p - 1];
      EXPECT_EQ(cols(line, 6, 21), cols(t, 14, 29)) << line;  // mean observation and model value
      EXPECT_EQ(cols(line, 22, 22), "1");
      EXPECT_EQ(int_at(line, 23, 25), static_cast<int>(real_at(t, 38, 45)));
      if (c > 0) {
        EXPECT_EQ(elevation_class(real_at(line, 26, 35)), static_cast<int>(c)) << line;
      }
    }
  }
  EXPECT_EQ(seen.size(), table.size());  // every occupied pixel is eligible
}

TEST_F(NormalRun, CountLogAndGridDumps) {
  const Outputs& r = *run_;
  const auto log = r.lines("nbsta.dat");
  ASSERT_EQ(log.size(), 3u);
  // The third line of the count log repeats the pixel count.
  EXPECT_EQ(log[2], " nb pix vs obs" + i12(npix()));

  const auto counts = r.lines("nbobs_u.dat");
  const auto biases = r.lines("bias_u.dat");
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(GRID_LINES));
  ASSERT_EQ(biases.size(), static_cast<std::size_t>(GRID_LINES));
  std::map<int, std::pair<std::string, float>> occupied;  // storage position -> count, bias
  const auto table = r.lines("ZORdata_u.dat3");
  const auto bias = r.lines("ZORbias_u2.dat");
  for (std::size_t p = 0; p < table.size(); ++p) {
    const int i = int_at(table[p], 6, 9), j = int_at(table[p], 10, 13);
    occupied[(i - 1) + NI * (j - 1)] = {cols(table[p], 38, 45), real_at(bias[p], 1, 8)};
  }
  for (int q = 0; q < GRID_LINES; ++q) {
    ASSERT_EQ(counts[q].size(), 8u);
    ASSERT_EQ(biases[q].size(), 8u);
    const auto it = occupied.find(q);
    if (it == occupied.end()) {
      ASSERT_EQ(counts[q], "    0.00") << "line " << q + 1;
      ASSERT_EQ(biases[q], "    0.00") << "line " << q + 1;
    } else {
      EXPECT_EQ(std::stof(counts[q]), std::stof(it->second.first)) << "line " << q + 1;
      // The dumps have two decimals, so the tolerance is just over half of 0.01.
      EXPECT_NEAR(std::stof(biases[q]), it->second.second, 0.0051) << "line " << q + 1;
    }
  }
}

// The first figure on each bias line is the mean model value minus the mean observation, and the
// second is the mean observation. The pixel block's labels are one character longer, so its
// columns are shifted by one.
TEST_F(NormalRun, SummaryAgreesWithTheTables) {
  const Outputs& r = *run_;
  const auto s = r.summary();
  double obs = 0, mod = 0;
  const auto values = r.lines("ZORdata_u.dat2");
  for (const auto& v : values) {
    obs += real_at(v, 6, 13);
    mod += real_at(v, 14, 21);
  }
  obs /= static_cast<double>(values.size());
  mod /= static_cast<double>(values.size());
  EXPECT_NEAR(real_at(s[4], 15, 29), mod - obs, 1e-3);
  EXPECT_NEAR(real_at(s[4], 32, 46), obs, 1e-3);
  double pobs = 0, pmod = 0;
  const auto table = r.lines("ZORdata_u.dat3");
  for (const auto& t : table) {
    pobs += real_at(t, 14, 21);
    pmod += real_at(t, 22, 29);
  }
  pobs /= static_cast<double>(table.size());
  pmod /= static_cast<double>(table.size());
  EXPECT_NEAR(real_at(s[12], 16, 30), pmod - pobs, 1e-3);
  EXPECT_NEAR(real_at(s[12], 33, 47), pobs, 1e-3);
  // Shared pixels make the two blocks differ.
  EXPECT_NE(cols(s[4], 15, 29), cols(s[12], 16, 30));
}

// ---------------------------------------------------------------------------------------------
// No station at all.
// ---------------------------------------------------------------------------------------------
TEST(WholeRun, NoStation) {
  const Outputs r = run_with("none", std::vector<inputs::Record>{});
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  EXPECT_EQ(r.result.err, "");
  EXPECT_EQ(r.summary(), empty_summary());
  ASSERT_GE(r.out.size(), 20u);
  // The pixel count line is 20th from the end, just before the 19 summary lines.
  EXPECT_EQ(r.out[r.out.size() - 20], i12(0));
  EXPECT_EQ(r.out[r.out.size() - 21], " end extrapol");  // written by the run even without stations
  std::vector<std::string> reports = STATION_FILES;
  for (const std::string& s : SUFFIXES) {
    reports.push_back("Obsbin_u" + s);
    reports.push_back("Pixbin_u" + s);
  }
  reports.push_back("ZORdata_u.dat3");
  reports.push_back("ZORbias_u2.dat");
  // The three station files, twelve class tables and two pixel tables: 3 + 12 + 2 = 17.
  ASSERT_EQ(reports.size(), 17u);
  for (const auto& f : reports) {
    EXPECT_TRUE(r.exists(f)) << f;
    EXPECT_EQ(r.file(f), "") << f;
  }
  std::string zeros;
  // One "    0.00" line for each of the 192228 grid cells.
  for (int q = 0; q < GRID_LINES; ++q) zeros += "    0.00\n";
  EXPECT_TRUE(r.file("bias_u.dat") == zeros);
  EXPECT_TRUE(r.file("nbobs_u.dat") == zeros);
  EXPECT_EQ(r.lines("nbsta.dat"),
            (std::vector<std::string>{" nbr obs apres lecture :" + i12(0) + " vs obs dep: " + i12(7136),
                                      " nb_aws apres selec" + i12(0), " nb pix vs obs" + i12(0)}));
}

// ---------------------------------------------------------------------------------------------
// One station: both blocks of the summary show the same single-value figures.
// ---------------------------------------------------------------------------------------------
TEST(WholeRun, OneStation) {
  const Outputs r = run_with("one", {inputs::record_at("Lone plateau", inputs::places::kPlateau)});
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const auto values = r.lines("ZORdata_u.dat2");
  ASSERT_EQ(values.size(), 1u);
  const float obs = real_at(values[0], 6, 13), mod = real_at(values[0], 14, 21);
  const std::string floor = "  1.0000000E-06", zero = "  0.0000000E+00";
  const auto s = r.summary();
  EXPECT_EQ(s[1], " nb obs      " + i12(1));
  EXPECT_EQ(s[5], " Correlation: " + zero);
  // With a single value, RMSE is the absolute difference between model and observation. The
  // tolerance covers the rounding of the printed values.
  EXPECT_NEAR(real_at(s[6], 15, 29), std::fabs(obs - mod), 0.0011);
  EXPECT_EQ(cols(s[6], 30, 46), " /" + floor);
  EXPECT_EQ(s[8], " std(mod):    " + floor + " vs std(obs) :" + floor);
  EXPECT_EQ(s[11], " nb pix:       " + i12(1));
  EXPECT_EQ(s[14], " Correlation:  " + zero);
  EXPECT_EQ(s[17], " std(mod):     " + floor + " vs std(obs) :" + floor);
  // Same figures in both blocks: the pixel holds only this station.
  for (auto [st, px] : {std::pair{4, 12}, std::pair{6, 15}, std::pair{7, 16}})
    EXPECT_EQ(s[st].substr(14), s[px].substr(15)) << s[st] << "\n" << s[px];
  // About 3050 m: the 2800-3400 tables only.
  for (const std::string& c : SUFFIXES) {
    // A station at about 3050 m is in class 4, whose table is the 3400.dat one.
    const std::size_t expected = c == "3400.dat" ? 1 : 0;
    EXPECT_EQ(r.lines("Obsbin_u" + c).size(), expected) << c;
    EXPECT_EQ(r.lines("Pixbin_u" + c).size(), expected) << c;
  }
  EXPECT_EQ(r.lines("ZORdata_u.dat3").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Class bounds and a pixel shared by a floating and a grounded station.
// ---------------------------------------------------------------------------------------------
TEST(WholeRun, ClassBoundsAndSharedPixel) {
  using namespace inputs::places;
  // Two points 4 km on either side of the grounding line of the embayment at 180 degrees,
  // inside one 12.5-km pixel.
  inputs::Record grounded = inputs::record_at("pair grounded", {-75.1066, -179.7799});
  inputs::Record floating = inputs::record_at("pair floating", {-75.0341, -179.7810});
  // Elevations exactly at and just below the 1200 and 3400 bounds check that each bound belongs to
  // the class above it.
  const Outputs r = run_with("edges", {with_elevation(inputs::record_at("at 1200", kSlope), "1200"),
                                   with_elevation(inputs::record_at("below 1200", kNearCoast), "1199.9"),
                                   with_elevation(inputs::record_at("at 3400", kDomeTop), "3400"),
                                   with_elevation(inputs::record_at("below 3400", kPlateau), "3399.9"),
                                   with_elevation(floating, "1000"), with_elevation(grounded, "1500")});
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.lines("ZORdata_u.dat1").size(), 6u);
  // Keeps the number in columns 1 to 5 and the elevation in columns 26 to 35.
  auto slots = [&](const std::string& name) {
    std::vector<std::string> out;
    for (const auto& l : r.lines(name)) out.push_back(cols(l, 1, 5) + cols(l, 26, 35));
    return out;
  };
  EXPECT_EQ(slots("Obsbin_u1200.dat"), (std::vector<std::string>{"    2  1199.900"}));
  // Station 1, at exactly 1200, and the grounded station 6, at 1500, both fall in class 2.
  EXPECT_EQ(slots("Obsbin_u2200.dat"), (std::vector<std::string>{"    1  1200.000", "    6  1500.000"}));
  EXPECT_EQ(slots("Obsbin_u3400.dat"), (std::vector<std::string>{"    4  3399.900"}));
  EXPECT_EQ(slots("Obsbin_utop.dat"), (std::vector<std::string>{"    3  3400.000"}));
  // The floating station goes to the shelf table even though 1000 m would be class 1.
  EXPECT_EQ(slots("Obsbin_ushelf.dat"), (std::vector<std::string>{"    5  1000.000"}));
  EXPECT_EQ(r.file("Obsbin_u2800.dat"), "");

  // Five occupied pixels; the shared one has two stations, a flag sum of 0 and a mean
  // elevation of 1250 m.
  const auto table = r.lines("ZORdata_u.dat3");
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(r.file("Pixbin_ushelf.dat"), "");
  std::vector<std::string> classes;
  for (const std::string& c : SUFFIXES)
    for (const auto& l : r.lines("Pixbin_u" + c)) classes.push_back(c + cols(l, 23, 35));
  std::sort(classes.begin(), classes.end());
  EXPECT_EQ(classes, (std::vector<std::string>{"1200.dat  1  1199.900", "2200.dat  1  1200.000",
                                               "2200.dat  2  1250.000", "3400.dat  1  3399.900",
                                               "top.dat  1  3400.000"}));
}

// ---------------------------------------------------------------------------------------------
// Runs that stop.
// ---------------------------------------------------------------------------------------------

// Leaves a single eligible model pixel, at the pole, so that no second pixel can be found.
void isolate_one_model_pixel(const std::string& dir) {
  const std::string name = dir + "/TULcst-AN50km-126x98.cdf";
  // The run folder holds the model file as a symbolic link. Replacing the link with a copy lets
  // this change apply only to this run.
  const fs::path target = fs::read_symlink(name);
  fs::remove(name);
  fs::copy_file(target, name);
  int id = 0, ice = 0, sol = 0;
  ASSERT_EQ(nc_open(name.c_str(), NC_WRITE, &id), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(id, "ICE", &ice), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(id, "SOL", &sol), NC_NOERR);
  // The 126 * 98 values of the whole ICE field are set to zero, then one cell is set below.
  std::vector<float> zeros(126 * 98, 0.0f);
  ASSERT_EQ(nc_put_var_float(id, ice, zeros.data()), NC_NOERR);
  const std::size_t at[2] = {48, 62};  // (j, i) = (49, 63), counted from 0
  const float full = 100.0f, land = 1.0f;
  ASSERT_EQ(nc_put_var1_float(id, ice, at, &full), NC_NOERR);
  ASSERT_EQ(nc_put_var1_float(id, sol, at, &land), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);
}

TEST(WholeRun, MissingModelPixelStops) {
  Outputs r;
  // One station, on the plateau.
  r.dir = inputs::make_run_dir("model-pixel", inputs::data_csv(std::vector<inputs::Record>{
                                                  inputs::record_at("lonely", inputs::places::kPlateau)}));
  isolate_one_model_pixel(r.dir);
  { std::ofstream(r.dir + "/ZORdata_u.dat1") << "from an earlier run\n"; }
  r.result = testrun::run_varnok(r.dir);
  r.out = split_lines(r.result.out);
  // The run stops with status 1 and writes nothing to standard error. Its last three output lines
  // are the model name, the station name and a line of figures.
  EXPECT_EQ(r.result.status, 1);
  EXPECT_EQ(r.result.err, "");
  ASSERT_GE(r.out.size(), 3u);
  EXPECT_EQ(r.out[r.out.size() - 3], " TULcst-AN50km-126x98.cdf");
  // The name is padded to 80 after the leading blank: 7 + 74 = 81 characters.
  EXPECT_EQ(r.out[r.out.size() - 2], " lonely" + std::string(74, ' '));
  EXPECT_EQ(r.out.back(), "   5000.000    " + i12(0) + i12(0));
  // What was written before the stop is complete; later files are untouched.
  EXPECT_EQ(r.lines("nbsta.dat"),
            (std::vector<std::string>{" nbr obs apres lecture :" + i12(1) + " vs obs dep: " + i12(7136),
                                      " nb_aws apres selec" + i12(1)}));
  // The older file is left as it was, so the stop comes before the station files are written.
  EXPECT_EQ(r.file("ZORdata_u.dat1"), "from an earlier run\n");
  EXPECT_FALSE(r.exists("ZORdata_u.dat2"));
}

TEST(WholeRun, BadValueInTheObservationTable) {
  std::vector<inputs::Record> records = {inputs::record_at("good", inputs::places::kPlateau),
                                         inputs::record_at("bad", inputs::places::kSlope)};
  records[1].lat = "-7x4.0";
  const Outputs r = run_with("bad-value", records);
  EXPECT_EQ(r.result.status, 1);
  EXPECT_EQ(r.result.err, "\"data.csv\", line 3: cannot read \"-7x4.0\" as a real\n");
  // The stop comes while reading the table, before any station file is created.
  EXPECT_FALSE(r.exists("ZORdata_u.dat1"));
}

// A reader of standard output that goes away early, as in `varnok | head -c 10`. The run's
// output before its first pause is several times the pipe and the output buffer together, so
// the failure comes from a write during the reader's lines, not from the flush at the pause.
TEST(WholeRun, ReaderOfStandardOutputGoesAway) {
  Outputs r;
  r.dir = inputs::make_run_dir("reader-gone", inputs::read_file(inputs::full_size_inputs() + "/data.csv"));
  // The reader takes 10 bytes of standard output and then closes its end of the pipe.
  r.result = testrun::run_program_reader_gone(VARNOK_BIN, r.dir, 10);
  // The run must not be ended by the broken-pipe signal. It must report the write error and exit
  // with status 1.
  EXPECT_FALSE(r.result.signaled) << "ended by signal " << r.result.signal;
  EXPECT_EQ(r.result.status, 1);
  EXPECT_EQ(r.result.err, "cannot write standard output: Broken pipe\n");
  // The 10 bytes taken before the reader left.
  EXPECT_EQ(r.result.out, " lecture b");
  // Stopped within the reader: the count log was created and is still empty.
  EXPECT_TRUE(r.exists("nbsta.dat"));
  EXPECT_EQ(r.file("nbsta.dat"), "");
  EXPECT_FALSE(r.exists("ZORdata_u.dat1"));
}

}  // namespace
