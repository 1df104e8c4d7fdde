// File description tables: a file described piece by piece, then created by cf_create_file.
#include <netcdf.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "libQX_fast.h"
#include "qx_internal.h"
#include "textio.h"

namespace {

// The tables have fixed room; a description beyond it ends the run instead of overwriting memory.
void require_room(bool ok, std::string_view what) {
  if (ok) return;
  // The run stops with status 1 here, so a caller never reaches its table write after a failed
  // check.
  textio::stop(std::string("libQX: file description too large: ") + std::string(what), 1);
}

// The next variable index (from 1) and its place in the variable tables.
std::size_t next_variable() {
  // The count is stored only after the check, and the v >= 1 test also rejects a negative count.
  // Example: NUMvar 0 gives variable 1 in slot 0; NUMvar 300 gives 301 and ends the run.
  const int v = cf_file_creati.NUMvar + 1;
  require_room(v >= 1 && v <= CF_MAXVAR, "more than 300 variables");
  cf_file_creati.NUMvar = v;
  return static_cast<std::size_t>(v - 1);
}

// One line of the open file without its line end; false at the end of the file.
bool read_line(std::FILE* f, const std::string& name, std::string& line) {
  line.clear();
  int c = 0;
  bool any = false;
  // A last line without a line end still counts, because its characters set any; an empty line
  // between two line ends returns true with an empty text.
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  // A read error closes the file before the run ends; a plain end of file falls through.
  if (std::ferror(f)) {
    const std::string why = std::strerror(errno);
    std::fclose(f);
    textio::stop(
        "cf_create_var_via_file: cannot read variable description file " + name + ": " + why, 1);
  }
  return any;
}

}  // namespace

void cf_ini_file(std::string_view fname, std::string_view title) {
  auto& c = cf_file_creatc;
  c.FILEname.assign(fname);
  c.FILEtit.assign(title);
  // Every description carries one attribute, actual_range, with two values. The counts restart,
  // and LASTdim -1 makes the next dimension index 0, the time dimension. Earlier table entries
  // stay in place but lie beyond the new counts.
  c.ATTnam.assign("actual_range");
  cf_file_creati.NVALatt = 2;
  cf_file_creati.NUMvar = 0;
  cf_file_creati.LASTdim = -1;
}

void cf_create_dim(std::string_view name, std::string_view units, int n,
                   std::span<const float> values) {
  // The next index is one past LASTdim; a value below -1 still starts at index 0.
  int d = cf_file_creati.LASTdim + 1;
  if (d < 0) d = 0;
  require_room(d < CF_MAXDIM, "more than 21 dimensions");
  require_room(n <= CF_MAXVAL, "more than 99999 values in a dimension");
  // With n of 0 or less no value is read, so an unlimited time dimension may pass an empty span.
  require_room(n <= 0 || static_cast<std::size_t>(n) <= values.size(),
               "fewer values than the dimension size");
  cf_file_creati.LASTdim = d;
  const auto k = static_cast<std::size_t>(d);
  cf_file_creatc.NAMdim[k].assign(name);
  cf_file_creatc.UNIdim[k].assign(units);
  cf_file_creati.SIZdim[k] = n;
  // Dimension k fills column k of VALdim, which begins at k * CF_MAXVAL; value i of dimension 2
  // lands at 2 * 99999 + i.
  for (int i = 0; i < n; ++i)
    cf_file_creatr.VALdim[k * CF_MAXVAL + static_cast<std::size_t>(i)] =
        values[static_cast<std::size_t>(i)];
}

void cf_create_var(std::string_view name, std::string_view lname, std::string_view units,
                   std::string_view dim4, std::string_view dim1, std::string_view dim2,
                   std::string_view dim3) {
  const std::size_t v = next_variable();
  auto& c = cf_file_creatc;
  c.NAMvar[v].assign(name);
  // Slots hold the dimensions fastest first, so dim4, passed first, goes to the last slot 4v+3.
  c.DIMvar[4 * v + 0].assign(dim1);
  c.DIMvar[4 * v + 1].assign(dim2);
  c.DIMvar[4 * v + 2].assign(dim3);
  c.DIMvar[4 * v + 3].assign(dim4);
  c.UNIvar[v].assign(units);
  c.LNAvar[v].assign(lname);
}

void cf_create_var_via_file(std::string_view fname) {
  const std::string name(textio::trim_right(fname.substr(0, 200)));
  std::FILE* f = std::fopen(name.c_str(), "r");
  if (f == nullptr) {
    textio::stop("cf_create_var_via_file: cannot open variable description file " + name + ": " +
                     std::strerror(errno),
                 1);
  }
  std::string line;
  while (read_line(f, name, line)) {
    // Each line counts as 120 characters: cut, or filled with blanks.
    line.resize(120, ' ');
    const std::string_view t(line);
    // Only lines whose first four characters are blank describe a variable; any other line is
    // skipped. An empty line, padded to blanks, passes and adds a variable with blank fields.
    if (t.substr(0, 4) != "    ") continue;
    const std::size_t v = next_variable();
    auto& c = cf_file_creatc;
    // Offsets count from 0: the name at 4..12 is columns 5-13, the dimensions start at 13, 22, 31
    // and 40, the units at 49 and the long name at 61. Columns 112-120 are never used.
    c.NAMvar[v].assign(t.substr(4, 9));
    for (std::size_t s = 0; s < 4; ++s) c.DIMvar[4 * v + s].assign(t.substr(13 + 9 * s, 9));
    c.UNIvar[v].assign(t.substr(49, 12));
    c.LNAvar[v].assign(t.substr(61, 50));
  }
  // Closed at its end, so that the file can be read again.
  std::fclose(f);
}

void cf_create_file(std::string_view fname) {
  const auto& ci = cf_file_creati;
  auto& cc = cf_file_creatc;
  // Names compare equal when they differ only by trailing blanks; any other name ends the run
  // before anything is created.
  if (!qx::same_padded(fname, cc.FILEname.view())) {
    textio::print({std::string("ERROR: not ") + std::string(cc.FILEname.view())});
    qx::end_run();
  }

  // The dimension tables go over as copies, the long names as the table itself.
  const int lastdim = ci.LASTdim;
  const std::size_t ndim = lastdim >= 0 ? static_cast<std::size_t>(lastdim) + 1 : 0;
  require_room(ndim <= CF_MAXDIM, "more than 21 dimensions");
  std::vector<int> sizdim(ndim);
  std::vector<std::string> namdim(ndim), unidim(ndim);
  // Each column keeps its full CF_MAXVAL length, so column d begins at d * CF_MAXVAL, the layout
  // QXscreate reads through MAXval.
  std::vector<float> valdim(ndim * CF_MAXVAL, 0.0f);
  for (std::size_t d = 0; d < ndim; ++d) {
    sizdim[d] = ci.SIZdim[d];
    namdim[d] = std::string(cc.NAMdim[d].view());
    unidim[d] = std::string(cc.UNIdim[d].view());
    // At most CF_MAXVAL values are copied; an unlimited time dimension of size 0 copies none.
    const int n = sizdim[d] < CF_MAXVAL ? sizdim[d] : CF_MAXVAL;
    for (int i = 0; i < n; ++i)
      valdim[d * CF_MAXVAL + static_cast<std::size_t>(i)] =
          cf_file_creatr.VALdim[d * CF_MAXVAL + static_cast<std::size_t>(i)];
  }

  const int numvar = ci.NUMvar;
  require_room(numvar <= CF_MAXVAR, "more than 300 variables");
  const std::size_t nvar = numvar > 0 ? static_cast<std::size_t>(numvar) : 0;
  std::vector<std::string> namvar(nvar), dimvar(4 * nvar), univar(nvar), lnavar(nvar);
  for (std::size_t v = 0; v < nvar; ++v) {
    namvar[v] = std::string(cc.NAMvar[v].view());
    for (std::size_t s = 0; s < 4; ++s)
      dimvar[4 * v + s] = std::string(cc.DIMvar[4 * v + s].view());
    univar[v] = std::string(cc.UNIvar[v].view());
    lnavar[v] = std::string(cc.LNAvar[v].view());
  }
  const std::vector<std::string> attnam = {std::string(cc.ATTnam.view())};
  const std::vector<int> nvalatt = {ci.NVALatt};

  int ncid = 0;
  QXscreate(cc.FILEname.view(), cc.FILEtit.view(), lastdim, sizdim, CF_MAXVAL, namdim, unidim,
            valdim, CF_MAXVAR, numvar, namvar, dimvar, univar, lnavar, 1, attnam, nvalatt, ncid);
  // QXscreate rewrites the long names to their standard-name form; copying them back cuts or pads
  // each one to the 50 characters of LNAvar.
  for (std::size_t v = 0; v < nvar; ++v) cc.LNAvar[v].assign(lnavar[v]);
  // The file that QXscreate leaves open is closed here and is not held.
  qx::close_file(ncid);
}
