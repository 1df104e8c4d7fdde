// Population statistics for the console summary: over the first n entries of station vectors,
// and over the occupied, eligible pixels of statistics-grid fields.
//
// They live in namespace stats because one of them is named std; always call them qualified
// (stats::ave, stats::std, ...).
#pragma once

#include "varnok_mod.h"

using StationVector = Grid<float, NSTA>;
using PixelField = Grid<float, NS1, NS2>;

namespace stats {

// Station vectors, entries 1 to n (n <= 7136). Mean, standard deviation and covariance divide
// every term by n before adding it; rmse adds first and divides once.
float ave(const StationVector& x, int n);                           // 0 for n < 1
float std(const StationVector& x, int n);                           // floored at 1.0E-6
float cov(const StationVector& x, const StationVector& y, int n);   // 0 for n < 1
float corr(const StationVector& x, const StationVector& y, int n);  // 0 for n < 1
float rmse(const StationVector& x, const StationVector& y, int n);  // NaN for n = 0

// Pixel fields over the pixels with s_mask exactly 1.0 and s_nb >= 1.0, read from the
// statistics grid at the time of the call. Each adds first and divides once by the number of
// those pixels, so an empty set gives NaN everywhere, pstd included.
float pave(const PixelField& a);
float pstd(const PixelField& a);
float pcov(const PixelField& a, const PixelField& b);
float pcorr(const PixelField& a, const PixelField& b);
float prmse(const PixelField& a, const PixelField& b);

}  // namespace stats
