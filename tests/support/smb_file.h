// A monthly SMB file of the model grid (126 x 98), for the tests and the benchmarks. Depends on
// netCDF alone, so that the benchmarks can build it without the tests.
#pragma once

#include <functional>
#include <string>

namespace gridfix {

// "SMB"(time, y, x) of 126 x 98 cells and `steps` time steps, value(i, j, t) at cell (i, j) and
// step t (all from 1), with float coordinate variables "time" (1, 2, ...), "y" and "x" (left
// unwritten). A netCDF failure throws.
void write_smb_file(const std::string& path, int steps, const std::function<float(int i, int j, int t)>& value);

}  // namespace gridfix
