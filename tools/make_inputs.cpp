// make_inputs: writes a deterministic, full-size input set for varnok into a folder.
//
//   make_inputs <dir> [--stations N] [--seed S] [--scenario NAME] [--smb-steps N]
//                     [--grids-only | --csv-only]
//
// The set is a synthetic Antarctica on the south polar stereographic plane (true scale at
// 71 S, 0 degrees of longitude along +y, 90 E along +x): an ice sheet whose edge wanders
// between about 1700 and 2300 km from the pole, with two embayments of floating ice, and a
// dome about 4000 m high. Every grid is computed from the same geometry, so a station's
// elevation, its Bedmap2 cell, its mask pixel and its model cells agree.
//
// Files:
//   bedmap2.nc                6667 x 6667 cells of 1 km ("x", "y", "sh", "icemask"), netCDF-4, deflated
//   Dorvex_mask.nc            386 x 498 pixels of 12.5 km ("LON", "LAT", "GLM"), 64-bit offset
//   TULcst-AN50km-126x98.cdf  126 x 98 cells of 50 km ("LON", "LAT", "SOL", "ICE", "XX", "YY"), classic
//   TUL_SMB.nc                monthly "SMB" (kg m-2 s-1) from January 1980, unlimited time, classic
//   data.csv                  header line and one record per observation
//
// Scenarios (the records of data.csv):
//   normal      N stations on the ice sheet, all of which a run keeps (default)
//   empty       the header line only
//   one         a single station
//   filters     N stations with, between them, one record of each kind that the run drops
//               (named "drop-...") and a few edge records that it keeps (named "keep-...")
//   bad-number  a letter inside a latitude (second record)
//   bad-year    a start year written with a decimal point (second record)
//
// Everything is a function of the options: the same options give the same bytes in data.csv
// and the same values in every grid.
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// ---------------------------------------------------------------- failures

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_inputs: %s\n", what.c_str());
  std::exit(1);
}

void check(int status, const std::string& file, const char* what) {
  if (status != NC_NOERR) fail(file + ": " + what + ": " + nc_strerror(status));
}

// ---------------------------------------------------------------- projection

// Polar stereographic, WGS84, true scale at 71 S; longitude 0 along +y, 90 E along +x.
struct Stereo {
  static constexpr double a = 6378.137;  // km
  static constexpr double e = 0.08181919;
  double mc = 0.0, tc = 0.0;

  Stereo() {
    const double phic = -71.0 * kDeg;
    mc = std::cos(phic) / std::sqrt(1.0 - e * e * std::sin(phic) * std::sin(phic));
    tc = t_of(phic);
  }
  static double t_of(double phi) {
    const double es = e * std::sin(phi);
    return std::tan(kPi / 4.0 + phi / 2.0) / std::pow((1.0 + es) / (1.0 - es), e / 2.0);
  }
  void inverse(double x, double y, double& lon_deg, double& lat_deg) const {
    const double rho = std::hypot(x, y);
    lon_deg = (rho == 0.0) ? 0.0 : std::atan2(x, y) / kDeg;
    const double t = rho * tc / (a * mc);
    double phi = 2.0 * std::atan(t) - kPi / 2.0;
    for (int it = 0; it < 20; ++it) {
      const double es = e * std::sin(phi);
      const double next = 2.0 * std::atan(t * std::pow((1.0 + es) / (1.0 - es), e / 2.0)) - kPi / 2.0;
      if (std::abs(next - phi) < 1e-13) {
        phi = next;
        break;
      }
      phi = next;
    }
    lat_deg = phi / kDeg;
  }
};

const Stereo& proj() {
  static const Stereo s;
  return s;
}

// ---------------------------------------------------------------- geometry

constexpr float kMissing = -9999.0f;

// Distance of the ice edge from the pole (km) along longitude theta (radians).
double edge_radius(double theta) {
  return 2000.0 + 160.0 * std::sin(2.0 * theta + 0.7) + 100.0 * std::cos(3.0 * theta - 0.4) +
         40.0 * std::sin(5.0 * theta);
}

// Width (km) of the floating ice in front of the grounded ice: two embayments, one around
// 180 degrees, one around -57 degrees.
double shelf_width(double theta) {
  auto gap = [](double a, double b) {
    double d = std::remainder(a - b, 2.0 * kPi);
    return d;
  };
  const double d1 = gap(theta, kPi) / 0.25;
  const double d2 = gap(theta, -1.0) / 0.20;
  return 380.0 * std::exp(-d1 * d1) + 300.0 * std::exp(-d2 * d2);
}

enum class Surface { Grounded, Floating, Ocean };

struct Point {
  Surface surface;
  double r, theta, edge, grounding;
};

Point locate(double x, double y) {
  Point p{};
  p.r = std::hypot(x, y);
  p.theta = std::atan2(x, y);
  p.edge = edge_radius(p.theta);
  const double w = shelf_width(p.theta);
  p.grounding = p.edge - (w > 5.0 ? w : 0.0);
  p.surface = p.r <= p.grounding ? Surface::Grounded : p.r <= p.edge ? Surface::Floating : Surface::Ocean;
  return p;
}

// Surface elevation (m) of a located point: a dome over the grounded ice, 20 to 80 m over the
// floating ice, missing over the ocean.
double elevation(double x, double y, const Point& p) {
  switch (p.surface) {
    case Surface::Grounded: {
      const double s = p.r / p.grounding;
      const double dome = 4050.0 * std::pow(std::max(0.0, 1.0 - std::pow(s, 4.0 / 3.0)), 3.0 / 8.0);
      return dome * (0.92 + 0.08 * std::sin(x / 610.0 + 0.3) * std::cos(y / 480.0 - 0.2));
    }
    case Surface::Floating:
      return 20.0 + 60.0 * (p.edge - p.r) / (p.edge - p.grounding);
    case Surface::Ocean:
      break;
  }
  return kMissing;
}

// Long-term mean SMB (kg m-2 s-1): dry on the plateau, wet near the edge and over the sea.
double smb_base(double x, double y) {
  const Point p = locate(x, y);
  const double inside = std::max(0.0, p.edge - p.r);
  const double wet = std::exp(-inside / 250.0);
  return (1.2e-6 + 1.3e-5 * wet) * (1.0 + 0.25 * std::sin(2.0 * p.theta + 1.0)) *
         (1.0 + 0.05 * std::cos(x / 300.0) * std::sin(y / 350.0));
}

// Monthly SMB at time step `step` (0 = January 1980).
double smb_month(double base, double x, int step) {
  const int month = step % 12 + 1;
  const double year = 1980.0 + step / 12;
  const double season = 1.0 + 0.35 * std::cos(2.0 * kPi * (month - 7) / 12.0);
  const double years = 1.0 + 0.12 * std::sin(2.0 * kPi * (year - 1980.0) / 6.7 + x / 1500.0) +
                       0.05 * std::cos(2.0 * kPi * (year - 1980.0) / 2.9);
  return base * season * years;
}

// ---------------------------------------------------------------- netCDF helpers

struct NcFile {
  std::string path;
  int id = -1;

  NcFile(const std::string& p, int mode) : path(p) { check(nc_create(p.c_str(), mode, &id), path, "create"); }
  ~NcFile() {
    if (id >= 0) nc_close(id);
  }
  NcFile(const NcFile&) = delete;
  NcFile& operator=(const NcFile&) = delete;

  void close() {
    check(nc_close(id), path, "close");
    id = -1;
  }
  int dim(const char* name, size_t len) {
    int d = -1;
    check(nc_def_dim(id, name, len, &d), path, name);
    return d;
  }
  int var(const char* name, std::initializer_list<int> dims, const char* units, const char* long_name) {
    const std::vector<int> ds(dims);
    int v = -1;
    check(nc_def_var(id, name, NC_FLOAT, static_cast<int>(ds.size()), ds.data(), &v), path, name);
    text(v, "units", units);
    text(v, "long_name", long_name);
    return v;
  }
  void text(int var, const char* name, std::string_view value) {
    check(nc_put_att_text(id, var, name, value.size(), value.data()), path, name);
  }
  void enddef() { check(nc_enddef(id), path, "enddef"); }
  void put(int var, const std::vector<float>& values) { check(nc_put_var_float(id, var, values.data()), path, "write"); }
  void put(int var, std::initializer_list<size_t> start, std::initializer_list<size_t> count, const float* values) {
    const std::vector<size_t> s(start), c(count);
    check(nc_put_vara_float(id, var, s.data(), c.data(), values), path, "write");
  }
};

std::vector<float> axis(int n, double centre, double step) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>((i + 1 - centre) * step);
  return v;
}

// Runs body(first, last) over [0, n) split among a few threads.
void parallel_rows(size_t n, const std::function<void(size_t, size_t)>& body) {
  const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> pool;
  const size_t per = (n + workers - 1) / workers;
  for (size_t w = 0; w < workers; ++w) {
    const size_t a = w * per, b = std::min(n, a + per);
    if (a < b) pool.emplace_back(body, a, b);
  }
  for (auto& t : pool) t.join();
}

// ---------------------------------------------------------------- grids

constexpr int kBedmapN = 6667;           // 1-km cells, -3333 .. 3333 km
constexpr int kMaskNx = 386, kMaskNy = 498;
constexpr double kMaskStep = 12.5;       // km
constexpr int kModelNx = 126, kModelNy = 98;
constexpr double kModelStep = 50.0;      // km

void write_bedmap(const std::string& dir) {
  NcFile f(dir + "/bedmap2.nc", NC_NETCDF4 | NC_CLOBBER);
  const int dy = f.dim("y", kBedmapN), dx = f.dim("x", kBedmapN);
  const int vx = f.var("x", {dx}, "km", "x coordinate on the south polar stereographic plane");
  const int vy = f.var("y", {dy}, "km", "y coordinate on the south polar stereographic plane");
  const int vsh = f.var("sh", {dy, dx}, "m", "surface elevation");
  f.text(vsh, "missing_value_note", "-9999 where there is no ice");
  const int vmask = f.var("icemask", {dy, dx}, "1", "ice mask: 0 grounded, 1 floating, -9999 no ice");
  // Chunks of about 200 kB: small enough that a reader going point by point or row by row
  // keeps what it needs in the chunk cache; whole chunks are written at once.
  constexpr size_t kChunkRows = 32;
  const size_t chunk[2] = {kChunkRows, (kBedmapN + 3) / 4};
  for (int v : {vsh, vmask}) {
    check(nc_def_var_chunking(f.id, v, NC_CHUNKED, chunk), f.path, "chunking");
    check(nc_def_var_deflate(f.id, v, 1, 1, 1), f.path, "deflate");
    check(nc_def_var_fill(f.id, v, NC_NOFILL, nullptr), f.path, "fill");
  }
  f.enddef();
  const std::vector<float> x = axis(kBedmapN, 3334.0, 1.0);
  f.put(vx, x);
  f.put(vy, x);

  // Computing the next block of rows overlaps with compressing and writing the current one.
  constexpr size_t kBlock = kChunkRows * 8;
  const size_t n = kBedmapN;
  std::array<std::vector<float>, 2> sh, mask;
  for (int b = 0; b < 2; ++b) {
    sh[b].resize(kBlock * n);
    mask[b].resize(kBlock * n);
  }
  auto compute = [&](size_t buf, size_t row0) {
    const size_t rows = std::min(kBlock, n - row0);
    parallel_rows(rows, [&](size_t a, size_t b) {
      for (size_t r = a; r < b; ++r) {
        const double yy = x[row0 + r];
        for (size_t c = 0; c < n; ++c) {
          const double xx = x[c];
          const Point p = locate(xx, yy);
          sh[buf][r * n + c] = static_cast<float>(elevation(xx, yy, p));
          mask[buf][r * n + c] =
              p.surface == Surface::Grounded ? 0.0f : p.surface == Surface::Floating ? 1.0f : kMissing;
        }
      }
    });
  };
  std::future<void> next = std::async(std::launch::async, compute, 0, 0);
  for (size_t row0 = 0, buf = 0; row0 < n; row0 += kBlock, buf ^= 1) {
    next.get();
    if (row0 + kBlock < n) next = std::async(std::launch::async, compute, buf ^ 1, row0 + kBlock);
    const size_t rows = std::min(kBlock, n - row0);
    f.put(vsh, {row0, 0}, {rows, n}, sh[buf].data());
    f.put(vmask, {row0, 0}, {rows, n}, mask[buf].data());
  }
  f.close();
}

// Whether mask pixel (i, j), counted from 1, carries the value 2 instead of 1.
bool glm_two(int i, int j) { return (i * 31 + j * 17) % 997 == 0; }

void write_mask(const std::string& dir) {
  NcFile f(dir + "/Dorvex_mask.nc", NC_64BIT_OFFSET | NC_CLOBBER);
  const int dy = f.dim("y", kMaskNy), dx = f.dim("x", kMaskNx);
  const int vx = f.var("x", {dx}, "km", "x");
  const int vy = f.var("y", {dy}, "km", "y");
  const int vlon = f.var("LON", {dy, dx}, "degrees_east", "longitude");
  const int vlat = f.var("LAT", {dy, dx}, "degrees_north", "latitude");
  const int vglm = f.var("GLM", {dy, dx}, "1", "ice mask: 1 ice, 0 no ice, 2 ice of another kind");
  f.enddef();
  const std::vector<float> x = axis(kMaskNx, 193.5, kMaskStep), y = axis(kMaskNy, 249.5, kMaskStep);
  f.put(vx, x);
  f.put(vy, y);
  std::vector<float> lon(x.size() * y.size()), lat(lon.size()), glm(lon.size());
  for (int j = 1; j <= kMaskNy; ++j) {
    for (int i = 1; i <= kMaskNx; ++i) {
      const size_t k = static_cast<size_t>(j - 1) * kMaskNx + static_cast<size_t>(i - 1);
      const double xx = x[static_cast<size_t>(i - 1)], yy = y[static_cast<size_t>(j - 1)];
      double lo = 0.0, la = 0.0;
      proj().inverse(xx, yy, lo, la);
      lon[k] = static_cast<float>(lo);
      lat[k] = static_cast<float>(la);
      const Point p = locate(xx, yy);
      const bool ice = p.surface != Surface::Ocean;
      glm[k] = !ice ? 0.0f : (glm_two(i, j) && p.r < p.grounding - 100.0) ? 2.0f : 1.0f;
    }
  }
  f.put(vlon, lon);
  f.put(vlat, lat);
  f.put(vglm, glm);
  f.close();
}

void write_model_constants(const std::string& dir) {
  NcFile f(dir + "/TULcst-AN50km-126x98.cdf", NC_CLOBBER);
  const int dy = f.dim("y", kModelNy), dx = f.dim("x", kModelNx);
  const int vx = f.var("x", {dx}, "km", "x");
  const int vy = f.var("y", {dy}, "km", "y");
  const int vlon = f.var("LON", {dy, dx}, "degrees_east", "longitude");
  const int vlat = f.var("LAT", {dy, dx}, "degrees_north", "latitude");
  const int vsol = f.var("SOL", {dy, dx}, "1", "surface type: 1 land or ice, 0 sea");
  const int vice = f.var("ICE", {dy, dx}, "%", "ice cover");
  const int vxx = f.var("XX", {dx}, "km", "model x coordinate");
  const int vyy = f.var("YY", {dy}, "km", "model y coordinate");
  f.enddef();
  const std::vector<float> x = axis(kModelNx, 63.5, kModelStep), y = axis(kModelNy, 49.5, kModelStep);
  f.put(vx, x);
  f.put(vy, y);
  f.put(vxx, x);
  f.put(vyy, y);
  std::vector<float> lon(x.size() * y.size()), lat(lon.size()), sol(lon.size()), ice(lon.size());
  constexpr int kSub = 10;  // sub-samples per cell side for the ice cover
  for (int j = 1; j <= kModelNy; ++j) {
    for (int i = 1; i <= kModelNx; ++i) {
      const size_t k = static_cast<size_t>(j - 1) * kModelNx + static_cast<size_t>(i - 1);
      const double xx = x[static_cast<size_t>(i - 1)], yy = y[static_cast<size_t>(j - 1)];
      double lo = 0.0, la = 0.0;
      proj().inverse(xx, yy, lo, la);
      lon[k] = static_cast<float>(lo);
      lat[k] = static_cast<float>(la);
      int inside = 0;
      for (int a = 0; a < kSub; ++a)
        for (int b = 0; b < kSub; ++b) {
          const double sx = xx + ((a + 0.5) / kSub - 0.5) * kModelStep;
          const double sy = yy + ((b + 0.5) / kSub - 0.5) * kModelStep;
          if (locate(sx, sy).surface != Surface::Ocean) ++inside;
        }
      float cover = static_cast<float>(inside);  // percent, as kSub * kSub = 100
      const Point p = locate(xx, yy);
      // A few inland cells carry an out-of-range cover, which the run treats as no ice.
      if (inside == 100 && p.r < 0.8 * p.grounding && (i * 7 + j * 13) % 37 == 0) cover = (i % 2) ? 101.0f : 150.0f;
      sol[k] = inside > 0 ? 1.0f : 0.0f;
      ice[k] = cover;
    }
  }
  f.put(vlon, lon);
  f.put(vlat, lat);
  f.put(vsol, sol);
  f.put(vice, ice);
  f.close();
}

void write_smb(const std::string& dir, int steps) {
  NcFile f(dir + "/TUL_SMB.nc", NC_CLOBBER);
  const int dt = f.dim("time", NC_UNLIMITED), dy = f.dim("y", kModelNy), dx = f.dim("x", kModelNx);
  const int vt = f.var("time", {dt}, "days since 1980-01-01 00:00:00", "time");
  const int vx = f.var("x", {dx}, "km", "x");
  const int vy = f.var("y", {dy}, "km", "y");
  const int vsmb = f.var("SMB", {dt, dy, dx}, "kg m-2 s-1", "surface mass balance");
  check(nc_set_fill(f.id, NC_NOFILL, nullptr), f.path, "fill");
  f.enddef();
  const std::vector<float> x = axis(kModelNx, 63.5, kModelStep), y = axis(kModelNy, 49.5, kModelStep);
  f.put(vx, x);
  f.put(vy, y);
  std::vector<double> base(x.size() * y.size());
  for (size_t j = 0; j < y.size(); ++j)
    for (size_t i = 0; i < x.size(); ++i) base[j * x.size() + i] = smb_base(x[i], y[j]);
  std::vector<float> field(base.size());
  double day = 0.0;
  for (int t = 0; t < steps; ++t) {
    for (size_t j = 0; j < y.size(); ++j)
      for (size_t i = 0; i < x.size(); ++i)
        field[j * x.size() + i] = static_cast<float>(smb_month(base[j * x.size() + i], x[i], t));
    const size_t ut = static_cast<size_t>(t);
    f.put(vsmb, {ut, 0, 0}, {1, y.size(), x.size()}, field.data());
    const float tv = static_cast<float>(day);
    f.put(vt, {ut}, {1}, &tv);
    const int year = 1980 + t / 12, month = t % 12 + 1;
    static constexpr std::array<int, 12> kLen{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    day += kLen[static_cast<size_t>(month - 1)] + ((month == 2 && leap) ? 1 : 0);
  }
  f.close();
}

// ---------------------------------------------------------------- stations

// splitmix64: small, fast and the same on every platform.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

struct Record {
  std::string name;  // written as is: carries its own quotes when it needs them
  std::string lat, lon;  // texts, so that scenarios can write what they like
  std::string elevation, value;
  std::string method;
  std::string year1, month1, year2, month2;
};

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

void set_position(Record& r, double x, double y) {
  double lon = 0.0, lat = 0.0;
  proj().inverse(x, y, lon, lat);
  r.lon = fmt("%.4f", lon);
  r.lat = fmt("%.4f", lat);
}

// A place on the ice sheet at least `margin` km inside the ice edge.
void place_on_ice(Rng& rng, double margin, bool coastal, double& x, double& y) {
  for (;;) {
    const double theta = (rng.uniform() * 2.0 - 1.0) * kPi;
    const double edge = edge_radius(theta);
    double r;
    if (coastal)
      r = edge - margin - rng.uniform() * 300.0;
    else
      r = std::sqrt(rng.uniform()) * (edge - margin);
    if (r < 0.0) continue;
    x = r * std::sin(theta);
    y = r * std::cos(theta);
    return;
  }
}

// A place over the open sea, `beyond` km outside the ice edge, along longitude theta.
void place_at_sea(double theta, double beyond, double& x, double& y) {
  const double r = edge_radius(theta) + beyond;
  x = r * std::sin(theta);
  y = r * std::cos(theta);
}

const std::array<const char*, 6> kMethods{"\"stake\"", "\"firn core\"", "\"snow pit\"",
                                          "\"ultrasonic sounder\"", "\"radar/GPR\"", "\"stake farm\""};

Record regular_station(Rng& rng, int index, double& last_x, double& last_y) {
  double x = 0.0, y = 0.0;
  const int kind = rng.below(100);
  if (kind < 15 && index > 1) {  // another stake of the same line: a few km from the one before
    const double ang = rng.uniform() * 2.0 * kPi, dist = 1.0 + rng.uniform() * 6.0;
    x = last_x + dist * std::cos(ang);
    y = last_y + dist * std::sin(ang);
    const Point p = locate(x, y);
    if (p.edge - p.r < 30.0) place_on_ice(rng, 30.0, false, x, y);
  } else {
    place_on_ice(rng, 30.0, kind < 55, x, y);
  }
  last_x = x;
  last_y = y;
  const Point p = locate(x, y);

  Record r;
  static const std::array<const char*, 6> kPrefix{"Stake", "Core", "Pit", "AWS", "Sounder", "Traverse"};
  const char* prefix = kPrefix[static_cast<size_t>(rng.below(6))];
  char name[96];
  switch (index % 17) {
    case 3:  // a name with a comma and a slash, which only quotes keep whole
      std::snprintf(name, sizeof name, "\"%s %d, line A/%d\"", prefix, index, index % 9);
      break;
    case 8:  // a name in apostrophes
      std::snprintf(name, sizeof name, "'%s %d'", prefix, index);
      break;
    case 12:  // a bare name
      std::snprintf(name, sizeof name, "S%05d", index);
      break;
    default:
      std::snprintf(name, sizeof name, "\"%s %d\"", prefix, index);
  }
  r.name = name;
  set_position(r, x, y);
  const double h = elevation(x, y, p);
  r.elevation = rng.below(100) < 5 ? "-9999" : fmt("%.0f", std::max(0.0, h + (rng.uniform() - 0.5) * 20.0));
  const double mm_per_year = smb_base(x, y) * 365.25 * 86400.0;
  r.value = fmt("%.1f", mm_per_year * (0.75 + 0.5 * rng.uniform()));
  r.method = kMethods[static_cast<size_t>(rng.below(static_cast<int>(kMethods.size())))];
  const int y1 = 1987 + rng.below(28);
  const int span = std::min(2015 - y1, rng.below(100) < 60 ? rng.below(3) : rng.below(15));
  const int y2 = y1 + span;
  int m1 = 1 + rng.below(12), m2 = 1 + rng.below(12);
  if (y1 == y2 && m2 < m1) std::swap(m1, m2);
  if (rng.below(100) < 4) m1 = -1;
  if (rng.below(100) < 4) m2 = -1;
  r.year1 = std::to_string(y1);
  r.month1 = std::to_string(m1);
  r.year2 = std::to_string(y2);
  r.month2 = std::to_string(m2);
  return r;
}

// Records of the filters scenario: each "drop-..." record is left out by the run,
// each "keep-..." record stays.
std::vector<Record> filter_records() {
  auto base = [](const char* name, double lon, double lat, const char* elev) {
    Record r;
    r.name = name;
    r.lon = fmt("%.4f", lon);
    r.lat = fmt("%.4f", lat);
    r.elevation = elev;
    r.value = "150.0";
    r.method = "\"stake\"";
    r.year1 = "1995";
    r.month1 = "1";
    r.year2 = "2000";
    r.month2 = "12";
    return r;
  };
  std::vector<Record> v;
  Record r = base("drop-start-1986", 30.0, -80.0, "3000");
  r.year1 = "1986";
  v.push_back(r);
  r = base("drop-end-2016", 30.0, -80.0, "3000");
  r.year2 = "2016";
  v.push_back(r);
  r = base("drop-end-before-start", 30.0, -80.0, "3000");
  r.year1 = "2001";
  r.year2 = "2000";
  v.push_back(r);
  r = base("drop-year-zero", 30.0, -80.0, "3000");
  r.year1 = "0";
  r.year2 = "0";
  v.push_back(r);
  double x = 0.0, y = 0.0;
  place_at_sea(100.0 * kDeg, 80.0, x, y);
  r = base("drop-no-elevation", 0.0, 0.0, "-9999");
  set_position(r, x, y);
  v.push_back(r);
  place_at_sea(-20.0 * kDeg, 150.0, x, y);
  r = base("drop-far-from-ice", 0.0, 0.0, "12");
  set_position(r, x, y);
  v.push_back(r);
  r = base("keep-whole-range", 60.0, -78.0, "3100");
  r.year1 = "1987";
  r.year2 = "2015";
  v.push_back(r);
  r = base("keep-negative-months", -120.0, -82.0, "2500");
  r.month1 = "-1";
  r.month2 = "-1";
  v.push_back(r);
  r = base("keep-elevation-from-grid", 140.0, -76.0, "-9999");
  v.push_back(r);
  // Halfway across the floating ice of the embayment around 180 degrees.
  const double mid = edge_radius(kPi) - shelf_width(kPi) / 2.0;
  r = base("keep-on-shelf", 0.0, 0.0, "45");
  set_position(r, mid * std::sin(kPi), mid * std::cos(kPi));
  v.push_back(r);
  return v;
}

std::string line_of(int number, const Record& r) {
  std::string s = std::to_string(number) + "," + r.name + "," + r.lat + "," + r.lon +
                  "," + r.elevation + "," + r.value + "," + r.method + "," + r.year1 + "," + r.month1 + "," +
                  r.year2 + "," + r.month2 + "\n";
  return s;
}

void write_csv(const std::string& dir, const std::string& scenario, int stations, uint64_t seed) {
  Rng rng(seed * 0x2545F4914F6CDD1DULL + 12345);
  std::vector<Record> regular;
  if (scenario == "empty") stations = 0;
  if (scenario == "one") stations = 1;
  double lx = 0.0, ly = 0.0;
  for (int k = 1; k <= stations; ++k) regular.push_back(regular_station(rng, k, lx, ly));

  std::vector<Record> records;
  if (scenario == "filters") {
    // One special record after each regular one while they last, then the rest.
    const std::vector<Record> special = filter_records();
    size_t s = 0;
    for (const Record& r : regular) {
      records.push_back(r);
      if (s < special.size()) records.push_back(special[s++]);
    }
    for (; s < special.size(); ++s) records.push_back(special[s]);
  } else {
    records = regular;
  }

  std::string text = "num,name,lat,lon,elevation,smb,method,year1,month1,year2,month2\n";
  for (size_t k = 0; k < records.size(); ++k) {
    Record r = records[k];
    if (k == 1 && scenario == "bad-number") r.lat.insert(3, "x");
    if (k == 1 && scenario == "bad-year") r.year1 += ".5";
    text += line_of(static_cast<int>(k + 1), r);
  }
  const std::string path = dir + "/data.csv";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) fail(path + ": cannot write");
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: make_inputs <dir> [--stations N] [--seed S] "
               "[--scenario normal|empty|one|filters|bad-number|bad-year] [--smb-steps N] "
               "[--grids-only | --csv-only]\n");
  std::exit(2);
}

long number_arg(int& i, int argc, char** argv, long low, long high) {
  if (i + 1 >= argc) usage();
  const char* s = argv[++i];
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < low || v > high) usage();
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') usage();
  const std::string dir = argv[1];
  int stations = 400, smb_steps = 432;
  uint64_t seed = 1;
  std::string scenario = "normal";
  bool grids = true, csv = true;
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--stations")
      stations = static_cast<int>(number_arg(i, argc, argv, 0, 1000000));
    else if (a == "--seed")
      seed = static_cast<uint64_t>(number_arg(i, argc, argv, 0, 2147483647));
    else if (a == "--smb-steps")
      smb_steps = static_cast<int>(number_arg(i, argc, argv, 0, 100000));
    else if (a == "--grids-only")
      csv = false;
    else if (a == "--csv-only")
      grids = false;
    else if (a == "--scenario" && i + 1 < argc) {
      scenario = argv[++i];
      static constexpr std::array<std::string_view, 6> kKnown{"normal",  "empty",      "one",
                                                              "filters", "bad-number", "bad-year"};
      if (std::find(kKnown.begin(), kKnown.end(), scenario) == kKnown.end()) usage();
    } else
      usage();
  }
  if (!grids && !csv) usage();
  if ((scenario == "bad-number" || scenario == "bad-year") && stations < 2) stations = 2;

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) fail(dir + ": " + ec.message());

  if (csv) write_csv(dir, scenario, stations, seed);
  if (grids) {
    write_mask(dir);
    write_model_constants(dir);
    write_smb(dir, smb_steps);
    write_bedmap(dir);
  }
  return 0;
}
