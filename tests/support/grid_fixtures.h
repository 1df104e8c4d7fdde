// Synthetic mask grids (386 x 498) and model grids (126 x 98) around the South Pole, in memory
// and as netCDF files laid out like the program's inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gridfix {

// A grid of Ni x Nj pixels, first index fastest, coordinates in degrees.
struct MaskGrid {
  int Ni = 0, Nj = 0;
  std::vector<float> lon, lat, glm;
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(Ni) * (j - 1); }
};

// Pixels every dx_km on an azimuthal equidistant plane centred on the pole (none exactly on
// it); GLM 1 within rim_km of the pole, 0 beyond. With seed != 0 about one pixel in ten inside
// the rim gets 0, 1.5 or 2 instead.
MaskGrid polar_grid(int Ni, int Nj, double dx_km, double rim_km, std::uint32_t seed);

struct ModelGrid {
  int Ni = 0, Nj = 0;
  std::vector<float> lon, lat, sol, ice, xx, yy;
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(Ni) * (j - 1); }
};

// 126 x 98 model cells of dx_km on the same plane; SOL 1 and ICE 100 within rim_km, SOL 0 and
// ICE 0 beyond. XX and YY are the plane coordinates in km.
ModelGrid model_grid(double dx_km, double rim_km);

// "LON", "LAT", "GLM" on (y, x), with coordinate variables "x" and "y".
void write_mask_file(const std::string& path, const MaskGrid& g);
// "LON", "LAT", "SOL", "ICE" on (y, x) with coordinate variables "x" and "y", "XX"(x), "YY"(y).
void write_model_file(const std::string& path, const ModelGrid& g);

// Degrees to radians as the program converts them.
inline float rad(float deg) { return deg * 3.141592f / 180.0f; }

}  // namespace gridfix
