/*
 * Writes a classic-format netCDF file with an unlimited "time" dimension and a float "SMB"(time,
 * y, x) on a fixed 126 x 98 grid. It fills one time step at a time from the caller's value
 * function, and any failing netCDF call throws through check.
 */
#include "smb_file.h"

#include <netcdf.h>

#include <stdexcept>
#include <vector>

namespace gridfix {

namespace {

void check(int status) {
  if (status != NC_NOERR) throw std::runtime_error(nc_strerror(status));
}

}  // namespace

void write_smb_file(const std::string& path, int steps, const std::function<float(int i, int j, int t)>& value) {
  constexpr int Ni = 126, Nj = 98;
  int nc, dx, dy, dt, vx, vy, vt, vs;
  check(nc_create(path.c_str(), NC_CLOBBER, &nc));
  check(nc_def_dim(nc, "time", NC_UNLIMITED, &dt));
  check(nc_def_dim(nc, "y", Nj, &dy));
  check(nc_def_dim(nc, "x", Ni, &dx));
  check(nc_def_var(nc, "time", NC_FLOAT, 1, &dt, &vt));
  check(nc_def_var(nc, "y", NC_FLOAT, 1, &dy, &vy));
  check(nc_def_var(nc, "x", NC_FLOAT, 1, &dx, &vx));
  const int dims[] = {dt, dy, dx};
  check(nc_def_var(nc, "SMB", NC_FLOAT, 3, dims, &vs));
  check(nc_enddef(nc));
  std::vector<float> field(static_cast<std::size_t>(Ni) * Nj);
  // With steps 0 or less no record is written and "time" keeps length 0.
  for (int t = 1; t <= steps; ++t) {
    for (int j = 1; j <= Nj; ++j)
      for (int i = 1; i <= Ni; ++i) field[static_cast<std::size_t>(i - 1) + Ni * (j - 1)] = value(i, j, t);
    // Step t fills record t - 1 with one Nj x Ni slab; nc_put_var1_float on the one-dimensional
    // "time" uses only start[0], so record t - 1 of "time" holds t.
    const std::size_t start[] = {static_cast<std::size_t>(t - 1), 0, 0};
    const std::size_t count[] = {1, Nj, Ni};
    check(nc_put_vara_float(nc, vs, start, count, field.data()));
    const float tv = static_cast<float>(t);
    check(nc_put_var1_float(nc, vt, start, &tv));
  }
  check(nc_close(nc));
}

}  // namespace gridfix
