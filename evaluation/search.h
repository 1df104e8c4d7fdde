// Great-circle distance and the nearest-pixel searches on the three grids.
//
// Every search returns the pixel that an exhaustive scan would return: the eligible pixel with
// the smallest single-precision `distance` that is non-negative and strictly below the result
// distance stored by the caller, ties going to the first pixel in scan order (first index in the
// outer loop, second in the inner loop, both ascending).
//
// The scans over the two mask grids and the first model pixel go through an index of the
// eligible pixels (PixelIndex); the index is built by the step that loads the grid and must be
// rebuilt (index_*_grid) whenever the grid's coordinates or masks change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Haversine distance in km on a sphere of 6371 km, single precision; points in radians.
float distance(float lon1, float lat1, float lon2, float lat2);

// Nearest eligible pixel of the 10-km mask grid for station k, into d_pix/i_pix/j_pix(1, k).
void nearste_pixel_10km(int n, int k);
// Nearest eligible pixel of the statistics grid for station k (n = 1 only), into
// d_stat/i_stat/j_stat(1, k).
void nearste_pixel_s(int n, int k);
// Model pixel of rank n (1 to 4) of station k, into d_pix/i_pix/j_pix(n, k): rank 1 is the
// nearest eligible pixel, ranks 2 to 4 come from the 11 x 11 window around the rank before.
void nearste_pixel(int n, int k);

// (Re)build the index of one grid from its current coordinates and masks.
void index_10km_grid();
void index_stat_grid();
void index_model_grid();

namespace search {

// A grid as the searches see it: Ni x Nj pixels, first index fastest, eligible where
// f1 >= 1.0 and f2 == 1.0 (single-precision comparisons, NaN never eligible).
struct GridView {
  int Ni = 0;
  int Nj = 0;
  std::span<const float> lon;
  std::span<const float> lat;
  std::span<const float> f1;
  std::span<const float> f2;
  bool eligible(std::size_t p) const { return f1[p] >= 1.0f && f2[p] == 1.0f; }
};

// The 10-km mask grid, the statistics grid and the model grid (the global blocks) as the
// searches see them.
GridView view_10km();
GridView view_stat();
GridView view_model();

// The plain scan, in scan order. best is the running best distance (the caller's start
// value on entry); ib, jb are changed only on an improvement.
void full_scan(const GridView& g, float slon, float slat, float& best, int& ib, int& jb);

// Eligible pixels of one grid, arranged for fast nearest-pixel queries with the exact result
// of full_scan. Pixels are ranked on unit vectors in double precision (a k-d tree on chord
// length, which grows with great-circle distance); every pixel that could win is rescored with
// the single-precision `distance`, and equal distances are settled by scan order.
class PixelIndex {
 public:
  void build(const GridView& g);
  bool built() const { return built_; }
  void clear();
  // Same contract as full_scan.
  void search(float slon, float slat, float& best, int& ib, int& jb) const;

  std::size_t indexed() const { return pts_.size(); }  // pixels in the tree
  std::size_t others() const { return odd_.size(); }   // eligible pixels scanned one by one

 private:
  struct Point {
    double c[3];  // unit vector
    float lon, lat;
    std::int32_t key;  // position in scan order: (i - 1) * Nj + (j - 1)
    std::int32_t axis;
  };
  struct Query;
  void build_range(std::size_t lo, std::size_t hi);
  void visit(Query& q, std::size_t lo, std::size_t hi) const;

  bool built_ = false;
  int Nj_ = 0;
  std::vector<Point> pts_;  // implicit k-d tree: median of each range at its middle
  std::vector<Point> odd_;  // eligible pixels whose coordinates the tree cannot rank
};

}  // namespace search
