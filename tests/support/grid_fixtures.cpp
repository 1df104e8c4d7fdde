/*
 * Builds synthetic pole-centred grids in memory and writes them as netCDF files. Each pixel sits
 * on a plane in km around the pole. plane_to_geo turns the pixel's distance from the centre into
 * latitude, as arc length on a sphere of 6371 km, and its angle into longitude. Both builders fill
 * flat vectors in the order of at(), first index fastest, and the writers pass them to
 * ncfix::File, widened to double, on (y, x).
 */
#include "grid_fixtures.h"

#include <cmath>
#include <random>

#include "ncfix.h"

namespace gridfix {

namespace {

constexpr double kR = 6371.0;
constexpr double kPi = 3.14159265358979323846;

// Example: x = 0 and y = 100 km give r = 100, lat = -90 + 100 / 6371 × 180 / π ≈ -89.10 and lon =
// atan2(100, 0) = 90.
void plane_to_geo(double x, double y, float& lon, float& lat) {
  const double r = std::hypot(x, y);
  lat = static_cast<float>(-90.0 + r / kR * 180.0 / kPi);
  lon = static_cast<float>(std::atan2(y, x) * 180.0 / kPi);
}

std::vector<double> as_doubles(const std::vector<float>& v) { return {v.begin(), v.end()}; }

}  // namespace

MaskGrid polar_grid(int Ni, int Nj, double dx_km, double rim_km, std::uint32_t seed) {
  MaskGrid g;
  g.Ni = Ni;
  g.Nj = Nj;
  const std::size_t n = static_cast<std::size_t>(Ni) * Nj;
  g.lon.resize(n);
  g.lat.resize(n);
  g.glm.resize(n);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 29);
  for (int j = 1; j <= Nj; ++j) {
    for (int i = 1; i <= Ni; ++i) {
      // Offsets are symmetric about the centre: with Ni = 4 the columns lie at -1.5, -0.5, 0.5 and
      // 1.5 dx_km.
      const double x = (i - (Ni + 1) / 2.0) * dx_km;
      const double y = (j - (Nj + 1) / 2.0) * dx_km;
      const std::size_t p = g.at(i, j);
      plane_to_geo(x, y, g.lon[p], g.lat[p]);
      float glm = std::hypot(x, y) < rim_km ? 1.0f : 0.0f;
      // Only pixels inside the rim draw a number, so which pixels change follows the loop order.
      // Draws r = 0, 1 or 2 out of 0..29 change the value, about one pixel in ten.
      if (seed != 0 && glm == 1.0f) {
        const int r = pick(rng);
        if (r == 0) glm = 0.0f;
        if (r == 1) glm = 1.5f;
        if (r == 2) glm = 2.0f;
      }
      g.glm[p] = glm;
    }
  }
  return g;
}

ModelGrid model_grid(double dx_km, double rim_km) {
  ModelGrid g;
  g.Ni = 126;
  g.Nj = 98;
  const std::size_t n = static_cast<std::size_t>(g.Ni) * g.Nj;
  g.lon.resize(n);
  g.lat.resize(n);
  g.sol.resize(n);
  g.ice.resize(n);
  for (int i = 1; i <= g.Ni; ++i) g.xx.push_back(static_cast<float>((i - 63.5) * dx_km));
  for (int j = 1; j <= g.Nj; ++j) g.yy.push_back(static_cast<float>((j - 49.5) * dx_km));
  for (int j = 1; j <= g.Nj; ++j) {
    for (int i = 1; i <= g.Ni; ++i) {
      const std::size_t p = g.at(i, j);
      plane_to_geo(g.xx[i - 1], g.yy[j - 1], g.lon[p], g.lat[p]);
      const bool in = std::hypot(g.xx[i - 1], g.yy[j - 1]) < rim_km;
      g.sol[p] = in ? 1.0f : 0.0f;
      g.ice[p] = in ? 100.0f : 0.0f;
    }
  }
  return g;
}

void write_mask_file(const std::string& path, const MaskGrid& g) {
  ncfix::File f;
  f.dim("y", g.Nj).dim("x", g.Ni);
  f.coord("x").coord("y");
  f.var("LON", NC_FLOAT, {"y", "x"}, as_doubles(g.lon));
  f.var("LAT", NC_FLOAT, {"y", "x"}, as_doubles(g.lat));
  f.var("GLM", NC_FLOAT, {"y", "x"}, as_doubles(g.glm));
  f.write(path);
}

void write_model_file(const std::string& path, const ModelGrid& g) {
  ncfix::File f;
  f.dim("y", g.Nj).dim("x", g.Ni);
  f.coord("x").coord("y");
  f.var("LON", NC_FLOAT, {"y", "x"}, as_doubles(g.lon));
  f.var("LAT", NC_FLOAT, {"y", "x"}, as_doubles(g.lat));
  f.var("SOL", NC_FLOAT, {"y", "x"}, as_doubles(g.sol));
  f.var("ICE", NC_FLOAT, {"y", "x"}, as_doubles(g.ice));
  f.var("XX", NC_FLOAT, {"x"}, as_doubles(g.xx));
  f.var("YY", NC_FLOAT, {"y"}, as_doubles(g.yy));
  f.write(path);
}

}  // namespace gridfix
