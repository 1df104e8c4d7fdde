// Time and coordinate lookup: bisection (QXgtime, QXgindx) and nearest value (QXfindx).
#include <netcdf.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "libQX_fast.h"
#include "qx_internal.h"

namespace {

// A one-dimensional variable and its length.
struct Axis {
  int ncid = 0;
  int varid = 0;
  int n = 0;
  std::string_view label;

  // The value at position k (from 1), one netCDF read per value. Only the first index is set,
  // so a variable of more dimensions is read along its slowest one and never past the index.
  float at(int k) const {
    std::array<std::size_t, NC_MAX_VAR_DIMS> index{};
    index[0] = static_cast<std::size_t>(k - 1);
    float v = 0.0f;
    qx::check(nc_get_var1_float(ncid, varid, index.data(), &v), label);
    return v;
  }
};

Axis named_axis(int ncid, std::string_view var, std::string_view label) {
  Axis a{ncid, 0, 0, label};
  const std::string name(qx::significant(var));
  qx::check(nc_inq_varid(ncid, name.c_str(), &a.varid), label);
  int ndims = 0;
  qx::check(nc_inq_varndims(ncid, a.varid, &ndims), label);
  if (ndims < 1) {
    a.n = 1;  // a scalar holds one value
    return a;
  }
  std::vector<int> dimids(static_cast<std::size_t>(ndims));
  qx::check(nc_inq_vardimid(ncid, a.varid, dimids.data()), label);
  std::size_t len = 0;
  qx::check(nc_inq_dimlen(ncid, dimids[0], &len), label);
  a.n = static_cast<int>(len);
  return a;
}

void bisect(const Axis& x, float s, float& lower, float& upper, int& position) {
  int lo = 1;
  int hi = x.n;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (x.at(mid) > s)
      hi = mid;
    else
      lo = mid;
  }
  position = lo;
  lower = x.at(lo);
  upper = x.at(hi);
  if (s >= upper) {
    lower = x.at(hi);
    position = hi;
    upper = -1.0f;
  }
}

}  // namespace

void QXgtime(int fileid, float time, float& lower, float& upper, int& position) {
  static constexpr std::string_view label = "QXgtime";
  Axis t{fileid, 0, 0, label};
  int dimid = 0;
  qx::check(nc_inq_dimid(fileid, "time", &dimid), label);
  std::array<char, NC_MAX_NAME + 1> name{};
  std::size_t len = 0;
  qx::check(nc_inq_dim(fileid, dimid, name.data(), &len), label);
  t.n = static_cast<int>(len);
  qx::check(nc_inq_varid(fileid, "time", &t.varid), label);
  bisect(t, time, lower, upper, position);
}

void QXgindx(int fileid, std::string_view var, float value, float& lower, float& upper,
             int& position) {
  bisect(named_axis(fileid, var, "QXgindex"), value, lower, upper, position);
}

void QXfindx(int fileid, std::string_view var, float value, float& nearest, float& next,
             int& position) {
  const Axis x = named_axis(fileid, var, "QXfindex");
  float best = 1.0E10f;
  position = -1;
  for (int k = 1; k <= x.n; ++k) {
    const float d = std::fabs(x.at(k) - value);
    if (d < best) {
      best = d;
      position = k;
    }
  }
  if (position < 1) {
    // Nothing within 1.0E10: no value to report.
    nearest = -1.0f;
    next = -1.0f;
    return;
  }
  nearest = x.at(position);
  const int after = position + 1 < x.n ? position + 1 : x.n;
  next = x.at(after);
  if (after == position) next = -1.0f;
  if (best > 1.0E9f) {
    position = -1;
    next = -1.0f;
  }
}
