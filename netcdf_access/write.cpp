// Field writing: QXwrite, QXlwrite and cf_write, each followed by the range updates.
#include <netcdf.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libQX_fast.h"
#include "qx_internal.h"
#include "textio.h"

namespace {

// The netCDF default fill value for 32-bit floats: an "actual_range" starting with it is unset.
constexpr float kFillFloat = NC_FILL_FLOAT;

// Rows of the per-level range table of QXwrite; the companion update serves at most kRows - 1.
constexpr int kRows = 500;

// What the writers know of the variable, in the caller's order (fastest first, index 0 = dim 1).
struct Shape {
  // Filled in two steps: find_variable sets varid, the caller sets ndims, then inquire_dims fills
  // the rest; the arrays use the caller's order, and only their first ndims entries come from the
  // file.
  int varid = 0;
  int ndims = 0;
  std::array<int, 4> dimid{};
  std::array<std::size_t, 4> dimsiz{};
  std::array<std::string, 4> dimnam{};  // cut or blank-filled to 20 characters
  // Stays -1 unless nc_inq_unlimdim reports an unlimited dimension; compared against dimid to tell
  // a growable dimension from a fixed one.
  int unlimid = -1;
};

// Looks the variable up; false when it cannot be found (the writers then skip it silently).
bool find_variable(int ncid, std::string_view var, int& varid) {
  const std::string name(qx::significant(var));
  // A name with no significant characters is treated as not found and never reaches netCDF.
  if (name.empty()) return false;
  return nc_inq_varid(ncid, name.c_str(), &varid) == NC_NOERR;
}

// Needs s.varid and s.ndims (1 to 4) already set. It reverses netCDF's order: a variable declared
// (time, lev, lat, lon) gets dimnam[0] = lon and dimnam[3] = time.
void inquire_dims(int ncid, Shape& s, std::string_view label) {
  std::array<int, 4> ncdims{};
  qx::check(nc_inq_vardimid(ncid, s.varid, ncdims.data()), label);
  for (int i = 0; i < s.ndims; ++i) {
    const int id = ncdims[static_cast<std::size_t>(s.ndims - 1 - i)];
    std::array<char, NC_MAX_NAME + 1> name{};
    std::size_t len = 0;
    qx::check(nc_inq_dim(ncid, id, name.data(), &len), label);
    std::string n(name.data());
    // Cuts a longer name or blank-fills a shorter one to 20 characters, so is_time_name can always
    // compare four characters.
    n.resize(20, ' ');
    const auto k = static_cast<std::size_t>(i);
    s.dimid[k] = id;
    s.dimsiz[k] = len;
    s.dimnam[k] = n;
  }
  // Unused positions get blank names, so every dimnam entry holds 20 characters.
  for (int i = s.ndims; i < 4; ++i) s.dimnam[static_cast<std::size_t>(i)] = std::string(20, ' ');
  qx::check(nc_inq_unlimdim(ncid, &s.unlimid), label);
}

// The field must hold Ni x Nj x Nlev values, each extent at least 1.
void require_field(std::string_view routine, std::size_t have, int Ni, int Nj, int Nlev) {
  // The extents are tested before the product, so the casts only ever widen positive values.
  const bool extents_ok = Ni >= 1 && Nj >= 1 && Nlev >= 1;
  if (extents_ok && static_cast<std::uint64_t>(Ni) * static_cast<std::uint64_t>(Nj) *
                            static_cast<std::uint64_t>(Nlev) <=
                        have)
    return;
  textio::print({std::string(routine) + " ERROR : field size ?", Ni, Nj, Nlev});
  qx::end_run();
}

void warn(std::string_view head, std::string_view var, std::string_view what,
          const std::string& dimnam) {
  textio::print({head});
  textio::print({std::string(" Your field ") + std::string(var) + std::string(what)});
  textio::print({" (for the dimension:", dimnam, ")"});
}

// The mapped write or read, positions and extents in the caller's order counted from 1.
struct Access {
  std::array<std::int64_t, 4> start{1, 1, 1, 1};
  std::array<std::int64_t, 4> count{0, 0, 0, 0};
  std::array<std::ptrdiff_t, 4> imap{0, 0, 0, 0};
};

// Turns the caller's 1-based, fastest-first positions into netCDF's 0-based, slowest-first ones;
// for ndims 2 and start {3, 5}, the result is start {4, 2}.
void to_netcdf(const Access& a, int ndims, std::array<std::size_t, 4>& start,
               std::array<std::size_t, 4>& count, std::array<std::ptrdiff_t, 4>& imap) {
  for (int i = 0; i < ndims; ++i) {
    const auto r = static_cast<std::size_t>(ndims - 1 - i);
    const auto k = static_cast<std::size_t>(i);
    // A position below 1 goes to netCDF as a huge index, which netCDF refuses.
    start[r] = static_cast<std::size_t>(a.start[k] - 1);
    count[r] = static_cast<std::size_t>(a.count[k]);
    imap[r] = a.imap[k];
  }
}

// imap is counted in elements of data, so {1, Ni, Ni*Nj} keeps the caller's first index fastest in
// memory even after a count along it is reduced.
int put_mapped(int ncid, int varid, int ndims, const Access& a, const float* data) {
  std::array<std::size_t, 4> start{}, count{};
  std::array<std::ptrdiff_t, 4> imap{};
  const std::array<std::ptrdiff_t, 4> stride{1, 1, 1, 1};
  to_netcdf(a, ndims, start, count, imap);
  return nc_put_varm_float(ncid, varid, start.data(), count.data(), stride.data(), imap.data(),
                           data);
}

int get_mapped(int ncid, int varid, int ndims, const Access& a, float* data) {
  std::array<std::size_t, 4> start{}, count{};
  std::array<std::ptrdiff_t, 4> imap{};
  const std::array<std::ptrdiff_t, 4> stride{1, 1, 1, 1};
  to_netcdf(a, ndims, start, count, imap);
  return nc_get_varm_float(ncid, varid, start.data(), count.data(), stride.data(), imap.data(),
                           data);
}

// Reads a two-value number attribute; false when it is missing, not a number or not two values.
bool read_pair(int ncid, int varid, const char* name, std::array<float, 2>& pair) {
  nc_type type = NC_NAT;
  std::size_t len = 0;
  if (nc_inq_att(ncid, varid, name, &type, &len) != NC_NOERR) return false;
  // Text and string attributes are refused before the float read.
  if (type == NC_CHAR || type == NC_STRING || len != 2) return false;
  return nc_get_att_float(ncid, varid, name, pair.data()) == NC_NOERR;
}

// The "actual_range" update over data(1..e1, 1..e2, 1..e3) of a field with row lengths Ni, Nj.
void update_actual_range(int ncid, int varid, const float* data, std::int64_t Ni, std::int64_t Nj,
                         std::int64_t e1, std::int64_t e2, std::int64_t e3,
                         std::string_view label) {
  std::array<float, 2> arange{};
  if (!read_pair(ncid, varid, "actual_range", arange)) return;
  std::array<float, 2> bounds{};
  if (!read_pair(ncid, varid, "valid_range", bounds))
    bounds = {QXparams.VALID_RANGE_MIN, QXparams.VALID_RANGE_MAX};
  // A range that starts with the fill value, or is {0, 0}, counts as unset; the first in-bounds
  // value then seeds both ends. With {0, 0} and the in-bounds values 3 and 7, the result is {3,
  // 7}.
  bool set = !(arange[0] == kFillFloat || (arange[0] == 0.0f && arange[1] == 0.0f));
  for (std::int64_t k = 0; k < e3; ++k)
    for (std::int64_t j = 0; j < e2; ++j)
      for (std::int64_t i = 0; i < e1; ++i) {
        // The offsets use the row lengths Ni and Nj, not e1 and e2, so a reduced extent still
        // follows the caller's layout; with Ni 4 and Nj 3, (i, j, k) = (1, 2, 1) is 1 + 8 + 12 =
        // 21.
        const float v = data[i + j * Ni + k * Ni * Nj];
        // NaN fails both comparisons, so it is skipped along with out-of-bounds values.
        if (!(bounds[0] <= v && v <= bounds[1])) continue;
        if (!set) {
          arange = {v, v};
          set = true;
        } else {
          if (v < arange[0]) arange[0] = v;
          if (v > arange[1]) arange[1] = v;
        }
      }
  qx::check(nc_put_att_float(ncid, varid, "actual_range", NC_FLOAT, 2, arange.data()), label);
}

// Looks up the range companion of the variable; false when there is none of two dimensions.
bool find_companion(int ncid, std::string_view var, int& cid) {
  // The companion's name is the variable's significant name followed by "_range".
  const std::string name = std::string(qx::significant(var)) + "_range";
  if (nc_inq_varid(ncid, name.c_str(), &cid) != NC_NOERR) return false;
  int nd = 0;
  return nc_inq_varndims(ncid, cid, &nd) == NC_NOERR && nd == 2;
}

// A time index beyond a time dimension of fixed size stops the run; along the unlimited
// dimension the write adds records.
void check_time_index(std::string_view head, int itime, const Shape& s, int tdim) {
  const auto k = static_cast<std::size_t>(tdim - 1);
  // Only an index above a fixed size is stopped here; an index of 0 or below passes on to netCDF.
  if (itime > 0 && static_cast<std::size_t>(itime) > s.dimsiz[k] && s.dimid[k] != s.unlimid) {
    textio::print({head});
    textio::print({" Time index out of range "});
    qx::end_run();
  }
}

bool is_time_name(const std::string& dimnam) { return dimnam.compare(0, 4, "time") == 0; }

}  // namespace

// Writes one field and then updates "actual_range" and, for four-dimensional variables, the
// per-level "_range" companion; a variable that is not found is skipped without a message.
void QXwrite(int fileid, std::string_view var, int itime, int Ni, int Nj, int Nlev,
             std::span<const float> data) {
  static constexpr std::string_view label = "QXwrite";
  Shape s;
  if (!find_variable(fileid, var, s.varid)) return;
  qx::check(nc_inq_varndims(fileid, s.varid, &s.ndims), label);
  if (s.ndims < 1 || s.ndims > 4) {
    textio::print({"QXwrite ERROR : data field dimension ?"});
    qx::end_run();
  }
  inquire_dims(fileid, s, label);
  require_field(label, data.size(), Ni, Nj, Nlev);

  Access a;
  a.count = {Ni, Nj, 0, 0};
  int tdim = 0;  // caller's position of the time dimension, 0 = none
  std::vector<int> tested;
  // The time dimension, when there is one, is the caller's last position. For three dimensions,
  // Nlev 1 writes one time step at itime, while Nlev 5 fills the third dimension from level 1 as
  // levels.
  switch (s.ndims) {
    case 4:
      a.start[3] = itime;
      a.count[2] = Nlev;
      a.count[3] = 1;
      tdim = 4;
      tested = {1, 2, 3};
      break;
    case 3:
      if (Nlev == 1) {
        a.start[2] = itime;
        a.count[2] = 1;
        tdim = 3;
        tested = {1, 2};
      } else {
        a.count[2] = Nlev;
        tested = {1, 2, 3};
      }
      break;
    case 2:
      // A second dimension counts as time only when Nj is 1 and its name begins with "time".
      if (Nj == 1 && is_time_name(s.dimnam[1])) {
        a.start[1] = itime;
        a.count[1] = 1;
        tdim = 2;
        tested = {1};
      } else {
        tested = {1, 2};
      }
      break;
    default:
      // With Ni 1, a one-dimensional variable takes a single value at itime and no extent is
      // tested.
      if (Ni == 1) {
        a.start[0] = itime;
        a.count[0] = 1;
        tdim = 1;
      } else {
        tested = {1};
      }
      break;
  }

  // Extents of the range updates.
  std::array<std::int64_t, 3> extent = {Ni, Nj, Nlev};
  // With a fixed size of 10 and Ni 12, the count and the update extent drop to 10, and the data
  // keep their row length of 12 through imap.
  for (const int i : tested) {
    const auto k = static_cast<std::size_t>(i - 1);
    const auto S = static_cast<std::int64_t>(s.dimsiz[k]);
    const std::int64_t C = a.count[k];
    // A file dimension larger than the field only warns; the values outside the written region are
    // left as they are.
    if (S > C) {
      warn("QXwrite - WARNING: ", var, " has an empty part.", s.dimnam[k]);
    } else if (S < C && s.dimid[k] != s.unlimid) {
      warn("QXwrite - WARNING: ", var, " will be truncated.", s.dimnam[k]);
      a.count[k] = S;
      extent[k] = S;
    }
    // S < C along the unlimited dimension: the write adds records and the range updates
    // cover every value written.
  }

  if (tdim != 0) check_time_index("QXwrite - ERROR:   ", itime, s, tdim);

  // plane uses the caller's Ni and Nj, not the reduced counts, so that imap and the range loops
  // address the same layout.
  const std::int64_t plane = static_cast<std::int64_t>(Ni) * Nj;
  a.imap = {1, Ni, static_cast<std::ptrdiff_t>(plane), 0};
  qx::check(put_mapped(fileid, s.varid, s.ndims, a, data.data()), label);

  // For a written time position the extent stays at its count of 1 (Nlev is 1 in that case), so
  // the update covers only the values written.
  update_actual_range(fileid, s.varid, data.data(), Ni, Nj, extent[0], extent[1], extent[2], label);

  // The level table has kRows rows, so Nlev must stay below it; other ranks have no companion
  // update.
  if (s.ndims != 4 || Nlev >= kRows) return;
  int cid = 0;
  if (!find_companion(fileid, var, cid)) return;
  // SRANGE(k, 1) minima and SRANGE(k, 2) maxima, row k for level k.
  std::vector<float> srange(2 * kRows, 0.0f);
  Access r;
  r.count = {Nlev, 2, 0, 0};
  r.imap = {1, kRows, 0, 0};
  qx::check(get_mapped(fileid, cid, 2, r, srange.data()), label);
  for (int k = 0; k < Nlev; ++k) {
    float& mn = srange[static_cast<std::size_t>(k)];
    float& mx = srange[static_cast<std::size_t>(k + kRows)];
    // A level whose stored minimum equals its maximum (for example 0 and 0) is seeded from the
    // first value of that level's plane before the scan.
    if (mn == mx) mn = mx = data[static_cast<std::size_t>(k * plane)];
  }
  for (std::int64_t k = 0; k < extent[2]; ++k) {
    float& mn = srange[static_cast<std::size_t>(k)];
    float& mx = srange[static_cast<std::size_t>(k + kRows)];
    for (std::int64_t j = 0; j < extent[1]; ++j)
      for (std::int64_t i = 0; i < extent[0]; ++i) {
        const float v = data[static_cast<std::size_t>(i + j * Ni + k * plane)];
        if (v < mn) mn = v;
        if (v > mx) mx = v;
      }
  }
  // Writes back the same Nlev by 2 region that was read.
  qx::check(put_mapped(fileid, cid, 2, r, srange.data()), label);
}

// Writes one Ni x Nj plane at level ilev and time itime into a variable of three or four
// dimensions.
void QXlwrite(int fileid, std::string_view var, int itime, int ilev, int Ni, int Nj,
              std::span<const float> data) {
  static constexpr std::string_view label = "QXlwrite";
  Shape s;
  if (!find_variable(fileid, var, s.varid)) return;
  qx::check(nc_inq_varndims(fileid, s.varid, &s.ndims), label);
  if (s.ndims != 3 && s.ndims != 4) {
    textio::print({"QXlwrite ERROR : data field dimension ?"});
    textio::print({"  NB: QXlwrite = only for (2 or) 3D +time."});
    qx::end_run();
  }
  inquire_dims(fileid, s, label);
  require_field(label, data.size(), Ni, Nj, 1);

  Access a;
  int ldim = 0;
  int tdim = 0;
  std::vector<int> tested;
  if (s.ndims == 4) {
    // Four dimensions: x, y, level, time. With three, the caller's positions are x, level and
    // time, and the plane is a single row.
    a.start = {1, 1, ilev, itime};
    a.count = {Ni, Nj, 1, 1};
    tested = {1, 2};
    ldim = 3;
    tdim = 4;
  } else {
    a.start = {1, ilev, itime, 1};
    a.count = {Ni, 1, 1, 0};
    tested = {1};
    ldim = 2;
    tdim = 3;
  }

  // Unlike QXwrite, this makes no exception for the unlimited dimension: a larger count is always
  // cut to the file size.
  for (const int i : tested) {
    const auto k = static_cast<std::size_t>(i - 1);
    const auto S = static_cast<std::int64_t>(s.dimsiz[k]);
    const std::int64_t C = a.count[k];
    if (S > C) {
      warn("QXlwrite - WARNING: ", var, " has an empty part.", s.dimnam[k]);
    } else if (S < C) {
      warn("QXlwrite - WARNING: ", var, " will be truncated.", s.dimnam[k]);
      a.count[k] = S;
    }
  }

  const auto lk = static_cast<std::size_t>(ldim - 1);
  // Only a level above the file size is stopped here; a level of 0 or below reaches netCDF as a
  // huge index.
  if (ilev > 0 && static_cast<std::size_t>(ilev) > s.dimsiz[lk]) {
    textio::print({"QXlwrite - ERROR: "});
    textio::print({" The requested level =", ilev});
    textio::print({std::string(" does not exist in the field ") + std::string(var)});
    textio::print({" (for the dimension:", s.dimnam[lk], ")"});
    qx::end_run();
  }
  check_time_index("QXlwrite - ERROR:  ", itime, s, tdim);

  const std::int64_t plane = static_cast<std::int64_t>(Ni) * Nj;
  a.imap = {1, Ni, static_cast<std::ptrdiff_t>(plane), 0};
  qx::check(put_mapped(fileid, s.varid, s.ndims, a, data.data()), label);

  // The update spans the full Ni x Nj plane even when a count was cut.
  update_actual_range(fileid, s.varid, data.data(), Ni, Nj, Ni, Nj, 1, label);

  if (s.ndims != 4) return;
  int cid = 0;
  if (!find_companion(fileid, var, cid)) return;
  std::array<float, 2> pair{};
  Access r;
  // Reads the single companion row of level ilev as (minimum, maximum) into pair.
  r.start = {ilev, 1, 1, 1};
  r.count = {1, 2, 0, 0};
  r.imap = {1, 1, 0, 0};
  qx::check(get_mapped(fileid, cid, 2, r, pair.data()), label);
  // A pair with equal ends is seeded from the plane's first value before the scan.
  if (pair[0] == pair[1]) pair[0] = pair[1] = data[0];
  for (std::int64_t n = 0; n < plane; ++n) {
    const float v = data[static_cast<std::size_t>(n)];
    if (v < pair[0]) pair[0] = v;
    if (v > pair[1]) pair[1] = v;
  }
  qx::check(put_mapped(fileid, cid, 2, r, pair.data()), label);
}

void cf_write(std::string_view fname, std::string_view var, int itime, int Ni, int Nj, int Nlev,
              std::span<const float> data) {
  // The held file is written through its kept id with no open or close; any other name is opened
  // for writing, written and closed on every call.
  if (qx::is_held(fname)) {
    QXwrite(cf_file_creati.OPENid, var, itime, Ni, Nj, Nlev, data);
    return;
  }
  const int ncid = qx::open_for_writing(fname);
  QXwrite(ncid, var, itime, Ni, Nj, Nlev, data);
  qx::close_file(ncid);
}
