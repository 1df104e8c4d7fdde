// The input generator: the shapes of its files, the geography they share (so that a whole run
// keeps every default station), its scenarios and its determinism; and the run folders built
// on its full set.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "inputs.h"

namespace fs = std::filesystem;
using inputs::full_size_inputs;
using inputs::read_file;
using inputs::run_generator;

namespace {

// Degrees-to-radians factor, shared by the projection and the distance helpers.
constexpr double kDeg = std::numbers::pi / 180.0;

// ------------------------------------------------------------ netCDF reading

class Nc {
 public:
  explicit Nc(const std::string& path) {
    // Opens the file read-only and throws with the path on failure, so a test stops with a
    // readable reason instead of using a bad id.
    if (nc_open(path.c_str(), NC_NOWRITE, &id_) != NC_NOERR) throw std::runtime_error("cannot open " + path);
  }
  ~Nc() { nc_close(id_); }
  // Copying is deleted so that each opened id is closed by exactly one destructor.
  Nc(const Nc&) = delete;
  Nc& operator=(const Nc&) = delete;

  int format() const {
    int f = 0;
    nc_inq_format(id_, &f);
    return f;
  }
  // Unlike varid, reports a missing variable as false instead of throwing, which lets the
  // coordinate-variable check fail with its own message.
  bool has(const std::string& var) const {
    int v = 0;
    return nc_inq_varid(id_, var.c_str(), &v) == NC_NOERR;
  }
  int varid(const std::string& var) const {
    int v = 0;
    if (nc_inq_varid(id_, var.c_str(), &v) != NC_NOERR) throw std::runtime_error("no variable " + var);
    return v;
  }
  // Dimension names and lengths of a variable, slowest first.
  std::vector<std::pair<std::string, size_t>> dims(const std::string& var) const {
    const int v = varid(var);
    int nd = 0;
    nc_inq_varndims(id_, v, &nd);
    std::vector<int> ids(static_cast<size_t>(nd));
    nc_inq_vardimid(id_, v, ids.data());
    std::vector<std::pair<std::string, size_t>> out;
    for (int d : ids) {
      // One extra byte holds the terminating null of the longest name netCDF allows.
      char name[NC_MAX_NAME + 1] = {};
      size_t len = 0;
      nc_inq_dim(id_, d, name, &len);
      out.emplace_back(name, len);
    }
    return out;
  }
  std::vector<std::string> variables() const {
    int n = 0;
    nc_inq_nvars(id_, &n);
    std::vector<std::string> out;
    for (int v = 0; v < n; ++v) {
      char name[NC_MAX_NAME + 1] = {};
      nc_inq_varname(id_, v, name);
      out.emplace_back(name);
    }
    return out;
  }
  bool unlimited(const std::string& dim) const {
    int d = -1, u = -1;
    nc_inq_dimid(id_, dim.c_str(), &d);
    nc_inq_unlimdim(id_, &u);
    return d >= 0 && d == u;
  }
  std::vector<float> all(const std::string& var) const {
    // The element count is the product of the dimension lengths, and the values come back with the
    // first dimension slowest, so element (j, i) of a y-by-x field sits at j * nx + i.
    size_t n = 1;
    for (auto& d : dims(var)) n *= d.second;
    std::vector<float> out(n);
    if (nc_get_var_float(id_, varid(var), out.data()) != NC_NOERR) throw std::runtime_error("cannot read " + var);
    return out;
  }
  // The index is given in the variable's dimension order, slowest first, and is 0-based.
  float at(const std::string& var, std::vector<size_t> index) const {
    float v = 0.0f;
    if (nc_get_var1_float(id_, varid(var), index.data(), &v) != NC_NOERR) throw std::runtime_error("read " + var);
    return v;
  }
  // Every `step`-th row of a 2-D variable.
  std::vector<float> rows(const std::string& var, size_t step) const {
    const auto d = dims(var);
    std::vector<float> out;
    // One buffer the length of a row is reused for every row read.
    std::vector<float> row(d[1].second);
    // Reads rows 0, step, 2 * step and so on; with 6667 rows and a step of 250 that is rows 0 to
    // 6500, 27 rows in all.
    for (size_t j = 0; j < d[0].second; j += step) {
      const size_t start[2] = {j, 0}, count[2] = {1, d[1].second};
      if (nc_get_vara_float(id_, varid(var), start, count, row.data()) != NC_NOERR)
        throw std::runtime_error("cannot read " + var);
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  }
  int id() const { return id_; }

 private:
  // -1 until the constructor has opened a file.
  int id_ = -1;
};

// ------------------------------------------------------------ geography as the run sees it

// South polar stereographic, true scale at 71 S, longitude 0 along +y (as the run projects).
void project(double lon, double lat, double& x, double& y) {
  // Ellipsoid semi-major axis in km and eccentricity; they make rho, and so x and y, come out in
  // km.
  const double a = 6378.137, e = 0.08181919;
  // The stereographic function of latitude: at -90 degrees the tangent is tan(0) = 0, so the pole
  // projects to x = y = 0.
  auto t_of = [&](double phi) {
    const double es = e * std::sin(phi);
    return std::tan(std::numbers::pi / 4 + phi / 2) / std::pow((1 + es) / (1 - es), e / 2);
  };
  const double phic = -71.0 * kDeg;
  // The scale factor at the true-scale latitude, which makes distances exact along -71 degrees.
  const double mc = std::cos(phic) / std::sqrt(1 - e * e * std::sin(phic) * std::sin(phic));
  const double rho = a * mc * t_of(lat * kDeg) / t_of(phic);
  // With x from the sine and y from the cosine, longitude 90 lies along +x and 180 along -y.
  x = rho * std::sin(lon * kDeg);
  y = rho * std::cos(lon * kDeg);
}

double great_circle(double lon1, double lat1, double lon2, double lat2) {
  const double s1 = std::sin((lat1 - lat2) * kDeg / 2), s2 = std::sin((lon1 - lon2) * kDeg / 2);
  // Haversine on a sphere of 6371 km; the atan2 form stays accurate for both tiny and
  // near-antipodal separations. One degree of latitude comes out as about 111.2 km.
  const double h = s1 * s1 + std::cos(lat1 * kDeg) * std::cos(lat2 * kDeg) * s2 * s2;
  return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h)) * 6371.0;
}

struct BedmapCell {
  float sh, mask;
};

// The Bedmap2 cell that the run's lookup starts from (its centre cell).
BedmapCell bedmap_cell(const Nc& bedmap, double lon, double lat) {
  double x = 0, y = 0;
  project(lon, lat, x, y);
  // Truncates x + 3333.5 to a 1-based index and subtracts 1 for the 0-based read. For example, x =
  // 10.2 km gives i = 3343 and reads column 3342. The read index puts y first, as the field is
  // stored.
  const size_t i = static_cast<size_t>(x + 3333.5), j = static_cast<size_t>(y + 3333.5);
  return {bedmap.at("sh", {j - 1, i - 1}), bedmap.at("icemask", {j - 1, i - 1})};
}

struct Grid {
  size_t nx = 0, ny = 0;
  // Each field is stored flat with j slowest, as all() returns it; b stays empty when load_grid is
  // given no second field.
  std::vector<float> lon, lat, a, b;  // a, b: the two fields that decide eligibility
  // i and j are 1-based, so (1, 1) is element 0.
  float lo(size_t i, size_t j) const { return lon[(j - 1) * nx + (i - 1)]; }
  float la(size_t i, size_t j) const { return lat[(j - 1) * nx + (i - 1)]; }
};

Grid load_grid(const std::string& path, const char* fa, const char* fb) {
  Nc f(path);
  Grid g;
  // The field's dimensions are y then x, so the first length is ny and the second is nx.
  const auto d = f.dims("LON");
  g.ny = d[0].second;
  g.nx = d[1].second;
  g.lon = f.all("LON");
  g.lat = f.all("LAT");
  g.a = f.all(fa);
  // A null second name leaves b empty, which suffices for the mask grid because only a is read
  // there.
  if (fb) g.b = f.all(fb);
  return g;
}

// The mask pixels that the station selection accepts, sorted by latitude.
class Selectable {
 public:
  explicit Selectable(const Grid& mask) {
    // A mask pixel counts when GLM is 1 or when it lies on the pole cap at -89.5 degrees or
    // further south.
    for (size_t k = 0; k < mask.lat.size(); ++k)
      if (mask.a[k] == 1.0f || mask.lat[k] <= -89.5f) pixels_.push_back({mask.lat[k], mask.lon[k]});
    // Stored as latitude-then-longitude pairs, so sorting orders them by latitude, which is what
    // nearest needs.
    std::sort(pixels_.begin(), pixels_.end());
  }
  // Distance (km) to the nearest of them, or 5000 when none lies within a degree of latitude.
  double nearest(double lon, double lat) const {
    double best = 5000.0;
    // The -1000 longitude lies below any real longitude, so the search starts at the first pixel
    // at latitude lat - 1.
    auto k = std::lower_bound(pixels_.begin(), pixels_.end(), std::array<double, 2>{lat - 1.0, -1000.0});
    // Only pixels within one degree of latitude (about 111 km) are measured; when there are none,
    // the 5000 default is returned.
    for (; k != pixels_.end() && (*k)[0] <= lat + 1.0; ++k) best = std::min(best, great_circle((*k)[1], (*k)[0], lon, lat));
    return best;
  }

 private:
  std::vector<std::array<double, 2>> pixels_;
};

// Whether the run finds all four model pixels of a station.
bool four_model_pixels(const Grid& model, double lon, double lat) {
  auto eligible = [&](size_t i, size_t j) {
    const size_t k = (j - 1) * model.nx + (i - 1);
    // A model pixel is eligible when SOL is at least 1 and ICE lies in [30, 101).
    return model.a[k] >= 1.0f && model.b[k] >= 30.0f && model.b[k] < 101.0f;
  };
  // Indices are 1-based, so I == 0 means that no eligible pixel was found.
  size_t I = 0, J = 0;
  double D = 5000.0;
  for (size_t i = 1; i <= model.nx; ++i)
    for (size_t j = 1; j <= model.ny; ++j)
      if (eligible(i, j)) {
        const double d = great_circle(model.lo(i, j), model.la(i, j), lon, lat);
        // Strictly smaller, so among equal distances the first pixel in i-then-j order wins.
        if (d < D) D = d, I = i, J = j;
      }
  if (I == 0) return false;
  // Ranks 2 to 4 each take the nearest eligible pixel that is no closer than the last one found,
  // searched within 5 pixels of that last pixel. The window therefore moves with each rank.
  for (int rank = 2; rank <= 4; ++rank) {
    size_t bi = 0, bj = 0;
    double best = 5000.0;
    // The test I > 5 keeps the unsigned subtraction from wrapping. For I = 3 the window runs from
    // 1 to 8, and it is also clipped at nx.
    for (size_t i = std::max<size_t>(1, I > 5 ? I - 5 : 1); i <= std::min(model.nx, I + 5); ++i)
      for (size_t j = std::max<size_t>(1, J > 5 ? J - 5 : 1); j <= std::min(model.ny, J + 5); ++j) {
        // Only the current pixel is excluded, and d >= D keeps the ranks in order of distance.
        if (!eligible(i, j) || (i == I && j == J)) continue;
        const double d = great_circle(model.lo(i, j), model.la(i, j), lon, lat);
        if (d >= D && d < best) best = d, bi = i, bj = j;
      }
    // Any rank that finds no pixel means the station lacks its four model pixels.
    if (bi == 0) return false;
    I = bi, J = bj, D = best;
  }
  return true;
}

// ------------------------------------------------------------ data.csv

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // When no newline is left, end - start exceeds the remaining length, so substr takes the rest
    // of the text.
    out.push_back(text.substr(start, end - start));
    // A trailing newline yields no empty last line: "a\nb\n" gives {"a", "b"}, a bare header line
    // gives one line, and empty text gives none.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The comma-separated fields of a record line, quotes removed (names may hold commas).
std::vector<std::string> fields_of(const std::string& line) {
  // Starts with one empty field, so an empty line still yields one field.
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : line) {
    // Inside quotes, only the same quote character closes the field, so commas and the other quote
    // character are kept. For example, 1,"Dome, top/1",-89 gives the fields 1, Dome, top/1 and
    // -89.
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out.back() += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::string temp_dir(const std::string& name) {
  const fs::path dir = fs::path(TEST_DATA_DIR) / "generator" / name;
  // Deletes whatever a previous run left, so each test starts from an empty folder.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

std::string csv_of(const std::string& name, std::vector<std::string> options) {
  const std::string dir = temp_dir(name);
  // The folder and --csv-only go in front of the caller's options.
  options.insert(options.begin(), {dir, "--csv-only"});
  // EXPECT rather than ASSERT, so the file is still read and compared after a failed status.
  EXPECT_EQ(run_generator(options), 0) << name;
  return read_file(dir + "/data.csv");
}

// ------------------------------------------------------------ the grids

TEST(GeneratedGrids, FilesHoldTheVariablesTheRunReads) {
  const std::string dir = full_size_inputs();
  struct Case {
    const char* file;
    const char* var;
    std::vector<std::pair<std::string, size_t>> dims;
  };
  // The dimensions are listed slowest first; SMB is time, then y, then x.
  const std::vector<Case> cases = {
      {"bedmap2.nc", "x", {{"x", 6667}}},
      {"bedmap2.nc", "y", {{"y", 6667}}},
      {"bedmap2.nc", "sh", {{"y", 6667}, {"x", 6667}}},
      {"bedmap2.nc", "icemask", {{"y", 6667}, {"x", 6667}}},
      {"Dorvex_mask.nc", "LON", {{"y", 498}, {"x", 386}}},
      {"Dorvex_mask.nc", "LAT", {{"y", 498}, {"x", 386}}},
      {"Dorvex_mask.nc", "GLM", {{"y", 498}, {"x", 386}}},
      {"TULcst-AN50km-126x98.cdf", "LON", {{"y", 98}, {"x", 126}}},
      {"TULcst-AN50km-126x98.cdf", "LAT", {{"y", 98}, {"x", 126}}},
      {"TULcst-AN50km-126x98.cdf", "SOL", {{"y", 98}, {"x", 126}}},
      {"TULcst-AN50km-126x98.cdf", "ICE", {{"y", 98}, {"x", 126}}},
      {"TULcst-AN50km-126x98.cdf", "XX", {{"x", 126}}},
      {"TULcst-AN50km-126x98.cdf", "YY", {{"y", 98}}},
      {"TUL_SMB.nc", "SMB", {{"time", 432}, {"y", 98}, {"x", 126}}},
  };
  for (const Case& c : cases) {
    Nc f(dir + "/" + c.file);
    EXPECT_EQ(f.dims(c.var), c.dims) << c.file << " " << c.var;
    int type = 0;
    nc_inq_vartype(f.id(), f.varid(c.var), &type);
    // The run reads every field as float, so each must be stored as NC_FLOAT.
    EXPECT_EQ(type, NC_FLOAT) << c.file << " " << c.var;
  }
  // A field of two or more dimensions is only readable with coordinate variables for them.
  for (const char* file : {"bedmap2.nc", "Dorvex_mask.nc", "TULcst-AN50km-126x98.cdf", "TUL_SMB.nc"}) {
    Nc f(dir + "/" + file);
    for (const std::string& v : f.variables()) {
      const auto d = f.dims(v);
      // One-dimensional variables are the coordinate variables themselves and need no check.
      if (d.size() < 2) continue;
      for (const auto& [name, len] : d) {
        ASSERT_TRUE(f.has(name)) << file << ": no coordinate variable " << name;
        // A coordinate variable must be one-dimensional over its own dimension, with the same
        // length.
        EXPECT_EQ(f.dims(name), (std::vector<std::pair<std::string, size_t>>{{name, len}})) << file << " " << name;
      }
    }
  }
  EXPECT_EQ(Nc(dir + "/bedmap2.nc").format(), NC_FORMAT_NETCDF4);
  EXPECT_EQ(Nc(dir + "/TULcst-AN50km-126x98.cdf").format(), NC_FORMAT_CLASSIC);
  // The run reads the monthly file along an unlimited time dimension.
  EXPECT_TRUE(Nc(dir + "/TUL_SMB.nc").unlimited("time"));
}

TEST(GeneratedGrids, BedmapCellsOfOneKilometreCentredOnThePole) {
  Nc f(full_size_inputs() + "/bedmap2.nc");
  for (const char* axis : {"x", "y"}) {
    const std::vector<float> v = f.all(axis);
    // 6667 cells of 1 km from -3333 to 3333; index 3333 holds 0, the pole.
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], -3333.0f + static_cast<float>(i)) << axis << i;
  }
  int shuffle = 0, deflate = 0, level = 0;
  nc_inq_var_deflate(f.id(), f.varid("sh"), &shuffle, &deflate, &level);
  EXPECT_TRUE(deflate);
  // Grounded (0), floating (1) and no ice (negative, with the elevation missing there), on
  // rows 250 km apart.
  const std::vector<float> sh = f.rows("sh", 250), mask = f.rows("icemask", 250);
  std::map<std::string, int> kinds;
  for (size_t k = 0; k < sh.size(); ++k) {
    if (mask[k] == 0.0f) {
      ++kinds["grounded"];
      EXPECT_TRUE(sh[k] >= 0.0f && sh[k] < 4200.0f) << sh[k];
    } else if (mask[k] == 1.0f) {
      ++kinds["floating"];
      EXPECT_TRUE(sh[k] > 0.0f && sh[k] < 100.0f) << sh[k];
    } else {
      ++kinds["none"];
      EXPECT_LT(mask[k], 0.0f);
      // Cells with no ice carry -9999 in place of an elevation.
      EXPECT_EQ(sh[k], -9999.0f);
    }
  }
  // Each kind must occur at least once among the sampled rows.
  EXPECT_GT(kinds["grounded"], 0);
  EXPECT_GT(kinds["floating"], 0);
  EXPECT_GT(kinds["none"], 0);
}

TEST(GeneratedGrids, PlacesLieOnTheSurfaceTheyName) {
  namespace p = inputs::places;
  struct Case {
    const char* name;
    inputs::Place place;
    float mask;
    float low, high;  // elevation range
  };
  // The open-sea case expects mask -9999 and an elevation range of exactly -9999.
  const Case cases[] = {
      {"dome top", p::kDomeTop, 0.0f, 3400.0f, 4200.0f}, {"plateau", p::kPlateau, 0.0f, 2800.0f, 3400.0f},
      {"slope", p::kSlope, 0.0f, 1200.0f, 2200.0f},      {"near coast", p::kNearCoast, 0.0f, 0.0f, 1200.0f},
      {"shelf", p::kShelf, 1.0f, 0.0f, 100.0f},          {"open sea", p::kOpenSea, -9999.0f, -9999.0f, -9999.0f},
  };
  const std::string dir = full_size_inputs();
  Nc bedmap(dir + "/bedmap2.nc");
  const Selectable selectable(load_grid(dir + "/Dorvex_mask.nc", "GLM", nullptr));
  for (const Case& c : cases) {
    const BedmapCell cell = bedmap_cell(bedmap, c.place.lon, c.place.lat);
    EXPECT_EQ(cell.mask, c.mask) << c.name;
    EXPECT_TRUE(cell.sh >= c.low && cell.sh <= c.high) << c.name << " " << cell.sh;
    // Only places on ice (mask at least 0) must lie within 15 km of a pixel the selection accepts.
    if (c.mask >= 0.0f) {
      EXPECT_LT(selectable.nearest(c.place.lon, c.place.lat), 15.0) << c.name;
    }
  }
  // The open-sea place has no accepted pixel within a degree of latitude, so it gets the 5000
  // default exactly.
  EXPECT_EQ(selectable.nearest(p::kOpenSea.lon, p::kOpenSea.lat), 5000.0);
}

TEST(GeneratedGrids, MaskAndModelGridsHoldEveryKindOfPixel) {
  const std::string dir = full_size_inputs();
  const Grid mask = load_grid(dir + "/Dorvex_mask.nc", "GLM", nullptr);
  std::map<float, int> glm;
  for (float v : mask.a) ++glm[v];
  // The size is checked before the lookups below, because operator[] inserts a zero count for any
  // missing value.
  EXPECT_EQ(glm.size(), 3u);
  EXPECT_GT(glm[0.0f], 0);
  EXPECT_GT(glm[2.0f], 0);
  // Pixels with value 2 number less than 1% of those with value 1.
  EXPECT_LT(glm[2.0f] * 100, glm[1.0f]);  // a few
  // Centred on the pole: the middle pixels lie on the pole cap, which the selection always accepts.
  EXPECT_LE(mask.la(193, 249), -89.5f);
  EXPECT_LE(mask.la(194, 250), -89.5f);
  // No latitude reaches -90 itself, and the whole grid lies south of -40.
  EXPECT_GT(*std::min_element(mask.lat.begin(), mask.lat.end()), -90.0f);
  EXPECT_LT(*std::max_element(mask.lat.begin(), mask.lat.end()), -40.0f);

  Nc cst(dir + "/TULcst-AN50km-126x98.cdf");
  const std::vector<float> xx = cst.all("XX"), yy = cst.all("YY"), x = cst.all("x"), y = cst.all("y");
  EXPECT_EQ(xx, x);
  EXPECT_EQ(yy, y);
  // The model grid's axes step by 50 km.
  for (size_t i = 1; i < xx.size(); ++i) EXPECT_EQ(xx[i] - xx[i - 1], 50.0f);
  for (size_t j = 1; j < yy.size(); ++j) EXPECT_EQ(yy[j] - yy[j - 1], 50.0f);
  const Grid model = load_grid(dir + "/TULcst-AN50km-126x98.cdf", "SOL", "ICE");
  int eligible = 0, too_little = 0, out_of_range = 0, sea = 0;
  // The branches follow the order of the eligibility test: sea first (SOL below 1, where ICE must
  // be 0), then ICE of at least 101, then ICE below 30, and the rest eligible.
  for (size_t k = 0; k < model.a.size(); ++k) {
    if (model.a[k] < 1.0f) {
      ++sea;
      EXPECT_EQ(model.b[k], 0.0f);
    } else if (model.b[k] >= 101.0f) {
      ++out_of_range;
    } else if (model.b[k] < 30.0f) {
      ++too_little;
    } else {
      ++eligible;
    }
  }
  EXPECT_GT(eligible, 2000);
  EXPECT_GT(too_little, 0);
  EXPECT_GT(out_of_range, 0);
  EXPECT_GT(sea, 0);
}

TEST(GeneratedGrids, MonthlySmbVariesWithMonthAndYear) {
  Nc f(full_size_inputs() + "/TUL_SMB.nc");
  const std::vector<float> time = f.all("time");
  ASSERT_EQ(time.size(), 432u);
  EXPECT_EQ(time[0], 0.0f);
  // Step 84 is seven years of monthly steps after step 0, and 2557 = 7 × 365 + 2 days.
  EXPECT_EQ(time[84], 2557.0f);  // 1 January 1987
  // Step 431 is 347 months after step 84.
  EXPECT_EQ(time[431], 13118.0f);  // 1 December 2015
  const std::vector<float> smb = f.all("SMB");
  // 12348 cells in each monthly field.
  const size_t cells = 126 * 98;
  EXPECT_GT(*std::min_element(smb.begin(), smb.end()), 1e-7f);
  EXPECT_LT(*std::max_element(smb.begin(), smb.end()), 1e-4f);
  // Time is the slowest dimension, so month step s fills [s * cells, (s + 1) * cells).
  auto month = [&](size_t step) { return std::vector<float>(smb.begin() + step * cells, smb.begin() + (step + 1) * cells); };
  EXPECT_NE(month(84), month(96));  // January 1987, January 1988
  EXPECT_NE(month(84), month(90));  // January 1987, July 1987
}

// ------------------------------------------------------------ the stations

TEST(GeneratedStations, EveryDefaultStationIsKeptByTheRun) {
  const std::string dir = full_size_inputs();
  const std::vector<std::string> lines = lines_of(read_file(dir + "/data.csv"));
  // The header plus 400 records.
  ASSERT_EQ(lines.size(), 401u);
  EXPECT_EQ(lines[0], "num,name,lat,lon,elevation,smb,method,year1,month1,year2,month2");
  Nc bedmap(dir + "/bedmap2.nc");
  const Selectable selectable(load_grid(dir + "/Dorvex_mask.nc", "GLM", nullptr));
  const Grid model = load_grid(dir + "/TULcst-AN50km-126x98.cdf", "SOL", "ICE");
  std::set<std::string> names;
  std::map<std::string, int> classes;
  int completed = 0;
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = fields_of(lines[k]);
    ASSERT_EQ(f.size(), 11u) << lines[k];
    // Record numbers run 1, 2, 3 and so on in file order, matching the line index.
    EXPECT_EQ(std::stoi(f[0]), static_cast<int>(k));
    EXPECT_TRUE(names.insert(f[1]).second) << "repeated name " << f[1];
    const double lat = std::stod(f[2]), lon = std::stod(f[3]), elev = std::stod(f[4]), value = std::stod(f[5]);
    const int y1 = std::stoi(f[7]), m1 = std::stoi(f[8]), y2 = std::stoi(f[9]), m2 = std::stoi(f[10]);
    EXPECT_TRUE(1987 <= y1 && y1 <= y2 && y2 <= 2015) << lines[k];
    // -1 is allowed as a month, alongside 1 to 12.
    EXPECT_TRUE((m1 >= 1 && m1 <= 12) || m1 == -1) << lines[k];
    EXPECT_TRUE((m2 >= 1 && m2 <= 12) || m2 == -1) << lines[k];
    EXPECT_TRUE(value > 10.0 && value < 1000.0) << lines[k];
    const BedmapCell cell = bedmap_cell(bedmap, lon, lat);
    // ASSERT, because a cell off the ice has no elevation to complete and would make the checks
    // below meaningless.
    ASSERT_GE(cell.mask, 0.0f) << lines[k];  // on the ice: a missing elevation is completed
    // An elevation of -9999 is replaced by the Bedmap elevation of the station's cell.
    const double h = elev == -9999.0 ? cell.sh : elev;
    completed += elev == -9999.0;
    // A station on a shelf counts as shelf whatever its height; otherwise it goes by elevation
    // band, so h = 2500 falls in "2800". Every band must be used at least once.
    ++classes[cell.mask == 1.0f ? "shelf" : h < 1200 ? "1200" : h < 2200 ? "2200" : h < 2800 ? "2800" : h < 3400 ? "3400" : "top"];
    EXPECT_LT(selectable.nearest(lon, lat), 18.0) << lines[k];
    // The same search the run makes must find all four model pixels, or the run would drop the
    // station.
    EXPECT_TRUE(four_model_pixels(model, lon, lat)) << lines[k];
  }
  EXPECT_GT(completed, 0);
  for (const char* c : {"shelf", "1200", "2200", "2800", "3400", "top"}) EXPECT_GT(classes[c], 0) << c;
}

TEST(GeneratorOptions, SameOptionsGiveTheSameRecords) {
  const std::string a = csv_of("same_a", {"--stations", "300", "--seed", "7"});
  const std::string b = csv_of("same_b", {"--stations", "300", "--seed", "7"});
  const std::string c = csv_of("same_c", {"--stations", "300", "--seed", "8"});
  // The same seed gives identical bytes, and a different seed gives different records.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // No options reproduce the records of the full set.
  EXPECT_EQ(csv_of("same_default", {}), read_file(full_size_inputs() + "/data.csv"));
}

TEST(GeneratorOptions, ScenariosWriteTheirRecords) {
  const std::string header = "num,name,lat,lon,elevation,smb,method,year1,month1,year2,month2";
  EXPECT_EQ(csv_of("empty", {"--scenario", "empty"}), header + "\n");
  EXPECT_EQ(csv_of("zero", {"--stations", "0"}), header + "\n");
  EXPECT_EQ(lines_of(csv_of("one", {"--scenario", "one"})).size(), 2u);
  // 8000 stations give the header plus 8000 lines.
  EXPECT_EQ(lines_of(csv_of("capacity", {"--stations", "8000"})).size(), 8001u);

  // Filters: each special record once, after a regular one, so that a dropped record's slot
  // is reused by the next; the numbers follow the file order.
  const std::vector<std::string> lines = lines_of(csv_of("filters", {"--scenario", "filters", "--stations", "20"}));
  // The header plus 20 regular records and 10 special ones.
  ASSERT_EQ(lines.size(), 31u);
  std::map<std::string, std::vector<std::string>> special;
  for (size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> f = fields_of(lines[k]);
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(std::stoi(f[0]), static_cast<int>(k));
    if (f[1].starts_with("drop-") || f[1].starts_with("keep-")) {
      // Each special record follows a regular one, so it sits at an even line.
      EXPECT_EQ(k % 2, 0u) << lines[k];
      special[f[1]] = f;
    }
  }
  ASSERT_EQ(special.size(), 10u);
  // Fields 7 and 9 are the years; fields 8 and 10 are the months.
  EXPECT_EQ(special["drop-start-1986"][7], "1986");
  EXPECT_EQ(special["drop-end-2016"][9], "2016");
  EXPECT_LT(std::stoi(special["drop-end-before-start"][9]), std::stoi(special["drop-end-before-start"][7]));
  EXPECT_EQ(special["drop-year-zero"][7], "0");
  EXPECT_EQ(special["keep-whole-range"][7], "1987");
  EXPECT_EQ(special["keep-whole-range"][9], "2015");
  EXPECT_EQ(special["keep-negative-months"][8], "-1");
  EXPECT_EQ(special["keep-negative-months"][10], "-1");

  // Where the position-dependent records land.
  const std::string dir = full_size_inputs();
  Nc bedmap(dir + "/bedmap2.nc");
  const Selectable selectable(load_grid(dir + "/Dorvex_mask.nc", "GLM", nullptr));
  auto cell = [&](const std::string& name) {
    // Field 3 is the longitude and field 2 the latitude, in the order bedmap_cell takes them.
    return bedmap_cell(bedmap, std::stod(special[name][3]), std::stod(special[name][2]));
  };
  EXPECT_EQ(special["drop-no-elevation"][4], "-9999");
  EXPECT_EQ(cell("drop-no-elevation").sh, -9999.0f);
  EXPECT_NE(special["drop-far-from-ice"][4], "-9999");
  // More than 100 km from any accepted mask pixel, even though the record gives an elevation.
  EXPECT_GT(selectable.nearest(std::stod(special["drop-far-from-ice"][3]), std::stod(special["drop-far-from-ice"][2])),
            100.0);
  EXPECT_EQ(special["keep-elevation-from-grid"][4], "-9999");
  EXPECT_GE(cell("keep-elevation-from-grid").mask, 0.0f);
  EXPECT_EQ(cell("keep-on-shelf").mask, 1.0f);
  for (const auto& [name, f] : special)
    if (name.starts_with("keep-")) {
      EXPECT_LT(selectable.nearest(std::stod(f[3]), std::stod(f[2])), 15.0) << name;
    }

  // Unreadable values in the second record.
  const std::vector<std::string> bad_number = lines_of(csv_of("bad_number", {"--scenario", "bad-number"}));
  // The header plus at least two records, since the faults are in the second record.
  ASSERT_GE(bad_number.size(), 3u);
  const std::string lat = fields_of(bad_number[2])[2];
  EXPECT_NE(lat.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << lat;
  const std::vector<std::string> bad_year = lines_of(csv_of("bad_year", {"--scenario", "bad-year"}));
  ASSERT_GE(bad_year.size(), 3u);
  EXPECT_NE(fields_of(bad_year[2])[7].find('.'), std::string::npos) << bad_year[2];
  // The first record's year stays a whole number, so only the second record is unreadable.
  EXPECT_EQ(fields_of(bad_year[1])[7].find('.'), std::string::npos) << bad_year[1];
}

TEST(GeneratorOptions, PartsAndShorterMonthlyFile) {
  const std::string csv_dir = temp_dir("csv_only");
  ASSERT_EQ(run_generator({csv_dir, "--csv-only"}), 0);
  // Exactly one entry in the folder: data.csv and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(csv_dir), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(csv_dir + "/data.csv"));

  const std::string grid_dir = temp_dir("grids_only");
  ASSERT_EQ(run_generator({grid_dir, "--grids-only", "--smb-steps", "100"}), 0);
  EXPECT_FALSE(fs::exists(grid_dir + "/data.csv"));
  for (const char* f : {"bedmap2.nc", "Dorvex_mask.nc", "TULcst-AN50km-126x98.cdf"}) EXPECT_TRUE(fs::exists(grid_dir + "/" + f));
  Nc smb(grid_dir + "/TUL_SMB.nc");
  // --smb-steps shortens the time dimension to 100 steps.
  EXPECT_EQ(smb.dims("SMB")[0], (std::pair<std::string, size_t>{"time", 100}));
  // The months it holds are those of the full file.
  Nc full(full_size_inputs() + "/TUL_SMB.nc");
  // The index is time, y, x: the last step of the short file must equal the same step of the full
  // file.
  EXPECT_EQ(smb.at("SMB", {99, 50, 60}), full.at("SMB", {99, 50, 60}));
}

TEST(GeneratorOptions, BadOptionsAreRefused) {
  const std::string dir = temp_dir("refused");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--stations", "10"},
      {dir, "--stations"},
      {dir, "--stations", "ten"},
      {dir, "--stations", "-1"},
      {dir, "--smb-steps", "12x"},
      {dir, "--scenario", "nothing"},
      {dir, "--grids-only", "--csv-only"},
      {dir, "--unknown"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    // Every refused call returns status 2.
    EXPECT_EQ(run_generator(args), 2) << shown;
  }
  // No refused call may write anything into the folder that temp_dir created empty.
  EXPECT_TRUE(fs::is_empty(dir));
}

// ------------------------------------------------------------ run folders

TEST(RunDir, LinksTheFullSetAndHoldsTheGivenRecords) {
  const std::vector<inputs::Record> records = {
      inputs::record_at("Dome, top/1", inputs::places::kDomeTop),
      inputs::record_at("'Shelf A'", inputs::places::kShelf),
  };
  const std::string text = inputs::data_csv(records);
  // A name holding a comma is written in double quotes, a name that already carries single quotes
  // is written as given, and the method is always quoted.
  EXPECT_EQ(text,
            "num,name,lat,lon,elevation,smb,method,year1,month1,year2,month2\n"
            "1,\"Dome, top/1\",-89.0000,0.0000,-9999,100.0,\"stake\",1995,1,2000,12\n"
            "2,'Shelf A',-74.0000,180.0000,-9999,100.0,\"stake\",1995,1,2000,12\n");
  const std::string dir = inputs::make_run_dir("generator_check", text);
  EXPECT_EQ(read_file(dir + "/data.csv"), text);
  for (const char* f : {"bedmap2.nc", "Dorvex_mask.nc", "TULcst-AN50km-126x98.cdf", "TUL_SMB.nc"}) {
    // The grids are symbolic links that resolve to the full set's files, not copies.
    EXPECT_TRUE(fs::is_symlink(dir + "/" + f)) << f;
    EXPECT_TRUE(fs::equivalent(dir + "/" + f, full_size_inputs() + "/" + f)) << f;
  }
  // A second call starts from an empty folder.
  { std::ofstream(dir + "/nbsta.dat") << "old\n"; }
  EXPECT_EQ(inputs::make_run_dir("generator_check", "x\n"), dir);
  // The second call clears the stale file.
  EXPECT_FALSE(fs::exists(dir + "/nbsta.dat"));
  EXPECT_EQ(read_file(dir + "/data.csv"), "x\n");
}

}  // namespace
