// Region reading: QXread and QXsread.
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "libQX_fast.h"
#include "qx_internal.h"
#include "textio.h"

namespace {

constexpr int kMaxRank = 4;
constexpr std::size_t kDimNameLength = 20;
constexpr std::string_view kReadLabel = "QXread    ";

std::size_t extent(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Product that saturates instead of wrapping.
std::size_t times(std::size_t a, std::size_t b) {
  std::size_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? SIZE_MAX : r;
}

// netCDF refuses a negative count as an edge error; it is refused here before it reaches netCDF
// as a huge unsigned count.
std::size_t count_of(std::int64_t count) {
  if (count < 0) qx::error_exit(kReadLabel, NC_EEDGE);
  return static_cast<std::size_t>(count);
}

// The caller's arrays must hold what the read writes: anything else would write past them.
void require_room(std::size_t have, std::size_t need, std::string_view what) {
  if (have >= need) return;
  textio::stop("QXread: " + std::string(what) + " holds " + std::to_string(have) +
                   " values, the region needs " + std::to_string(need),
               1);
}

// Reads `count` values of a coordinate variable from 1-based index `start` along its fastest
// dimension; any other dimension of it is read at its first index.
void read_coordinates(int ncid, int varid, std::int64_t start, std::int64_t count,
                      std::span<float> out, std::string_view what) {
  int ndims = 0;
  qx::check(nc_inq_varndims(ncid, varid, &ndims), kReadLabel);
  const std::size_t n = static_cast<std::size_t>(std::max(ndims, 0));
  const std::size_t slots = std::max<std::size_t>(n, 1);
  std::vector<std::size_t> starts(slots, 0), counts(slots, 1);
  if (n > 0) {
    starts[n - 1] = static_cast<std::size_t>(start - 1);  // start is 1 or more here
    counts[n - 1] = count_of(count);
  }
  const std::size_t values = ndims == 0 ? 1 : counts[n - 1];
  require_room(out.size(), values, what);
  qx::check(nc_get_vara_float(ncid, varid, starts.data(), counts.data(), out.data()), kReadLabel);
}

int coordinate_variable(int ncid, const std::string& dimnam) {
  const std::string name(textio::trim_right(dimnam));
  int varid = 0;
  const int status = nc_inq_varid(ncid, name.c_str(), &varid);
  if (status == NC_ENOTVAR) textio::print({"Coordinate values not found:" + dimnam});
  qx::check(status, kReadLabel);
  return varid;
}

}  // namespace

void QXread(int fileid, std::string_view var, int itime, int ilev, int i0, int j0, int Ni, int Nj,
            int Nlev, std::span<float> X, std::span<float> Y, std::span<float> Z,
            std::string& units, std::span<float> data) {
  const std::size_t field_size = times(times(extent(Ni), extent(Nj)), extent(Nlev));
  require_room(data.size(), field_size, "the field");

  // 1-2. The variable, and the missing-variable policy.
  const std::string name(qx::significant(var));
  int varid = 0;
  int status = nc_inq_varid(fileid, name.c_str(), &varid);
  if (status == NC_ENOTVAR && QXparams.NOVAR_WARNING < 2) {
    if (QXparams.NOVAR_WARNING == 1) {
      textio::print({"WARNING (QXsread): variable not found:"});
      textio::print({"     " + std::string(var)});
    }
    std::fill_n(data.begin(), field_size, QXparams.NOVAR_REPLACE);
    return;
  }
  if (status != 0) {
    textio::print({"Error reading variable: " + name});
    qx::error_exit("QXsread", status);
  }

  // 3-4. Rank, tested before any per-dimension inquiry.
  int ndims = 0;
  qx::check(nc_inq_varndims(fileid, varid, &ndims), "QXsread");
  if (ndims < 1 || ndims > kMaxRank) {
    textio::print({"QXread ERROR : data field dimension ?"});
    textio::stop("", 1);
  }
  std::array<int, kMaxRank> dimids{};
  qx::check(nc_inq_vardimid(fileid, varid, dimids.data()), "QXsread");

  // 5. Dimension table, position 1 the fastest (netCDF's last).
  std::array<std::string, kMaxRank> DIMNAM;
  std::array<std::int64_t, kMaxRank> DIMSIZ{}, BEGREG{}, DIMREG{};
  for (int p = 0; p < ndims; ++p) {
    std::array<char, NC_MAX_NAME + 1> buffer{};
    std::size_t length = 0;
    qx::check(nc_inq_dim(fileid, dimids[ndims - 1 - p], buffer.data(), &length), kReadLabel);
    DIMNAM[p] = std::string(kDimNameLength, ' ');
    qx::fill_text(DIMNAM[p], std::string_view(buffer.data()));
    DIMSIZ[p] = static_cast<std::int64_t>(length);
  }

  // 6. Region.
  BEGREG[0] = i0 > 0 ? i0 : 1;
  DIMREG[0] = Ni;
  if (ndims >= 2) {
    BEGREG[1] = j0 > 0 ? j0 : 1;
    DIMREG[1] = Nj;
  }
  if (ndims == 3) {
    BEGREG[2] = itime;
    DIMREG[2] = 1;
  }
  if (ndims == 4) {
    BEGREG[2] = ilev > 0 ? ilev : 1;
    DIMREG[2] = ilev > 0 ? 1 : Nlev;
    BEGREG[3] = itime;
    DIMREG[3] = 1;
  }

  // 7. Region against the file.
  for (int p = 0; p < ndims; ++p) {
    const auto dimension_line = [&] { return "  (for the dimension:" + DIMNAM[p] + ")"; };
    if (BEGREG[p] > DIMSIZ[p]) {
      textio::print({"QXread - ERROR   : requested area out      "});
      textio::print({"                   of file area.          "});
      textio::print({dimension_line()});
      textio::stop("", 1);
    }
    if (BEGREG[p] + DIMREG[p] - 1 > DIMSIZ[p]) {
      textio::print({"QXread - WARNING : empty portion in field, "});
      textio::print({"  requested region > file contents       "});
      textio::print({dimension_line()});
      DIMREG[p] = DIMSIZ[p] - BEGREG[p] + 1;
    }
  }

  // 8. Coordinate variables and units.
  if (ndims >= 2) {
    const int xid = coordinate_variable(fileid, DIMNAM[0]);
    const int yid = coordinate_variable(fileid, DIMNAM[1]);
    if (ndims >= 3) coordinate_variable(fileid, DIMNAM[ndims - 1]);  // must exist, never read
    const int zid = ndims == 4 ? coordinate_variable(fileid, DIMNAM[2]) : -1;

    status = qx::read_text_attribute(fileid, varid, "units", units);
    if (status != NC_ENOTATT) qx::check(status, "QXread");

    read_coordinates(fileid, xid, BEGREG[0], DIMREG[0], X, "X");
    read_coordinates(fileid, yid, BEGREG[1], DIMREG[1], Y, "Y");
    if (ndims == 4) read_coordinates(fileid, zid, BEGREG[2], DIMREG[2], Z, "Z");
  }

  // 9. Data, packed from the field's first value. A time index below 1 is left for netCDF to
  // refuse.
  std::array<std::size_t, kMaxRank> start{}, count{};
  std::size_t values = 1;
  for (int p = 0; p < ndims; ++p) {
    start[ndims - 1 - p] = static_cast<std::size_t>(BEGREG[p] - 1);
    count[ndims - 1 - p] = count_of(DIMREG[p]);
    values = times(values, count[ndims - 1 - p]);
  }
  require_room(data.size(), values, "the field");
  qx::check(nc_get_vara_float(fileid, varid, start.data(), count.data(), data.data()), kReadLabel);

  // 10. Read-bounds warning, over the whole field.
  if (QXparams.read_check > 0 && field_size > 0) {
    float lo = data[0];
    float hi = data[0];
    for (std::size_t k = 1; k < field_size; ++k) {
      if (data[k] < lo) lo = data[k];
      if (data[k] > hi) hi = data[k];
    }
    if (lo < QXparams.READ_MIN_WARN || hi > QXparams.READ_MAX_WARN) {
      textio::print({"WARNING (QXread): variable " + std::string(var)});
      textio::print({"  is out of specified bounds;"});
      textio::print({"  min is:", lo});
      textio::print({"  max is:", hi});
    }
  }
}

void QXsread(int fileid, std::string_view var, int itime, int ilev, int i0, int j0, int Ni, int Nj,
             int Nlev, std::string& units, std::span<float> data) {
  std::vector<float> X(extent(Ni)), Y(extent(Nj)), Z(extent(Nlev));
  QXread(fileid, var, itime, ilev, i0, j0, Ni, Nj, Nlev, X, Y, Z, units, data);
}
