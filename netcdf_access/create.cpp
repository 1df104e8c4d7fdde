// File creation: QXscreate defines a whole file in one call and returns it open in data mode.
#include <netcdf.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "libQX_fast.h"
#include "qx_internal.h"
#include "textio.h"

namespace qx {

// Cuts text to its first varsize(text) characters; names, units and titles go through it before
// reaching netCDF.
std::string_view significant(std::string_view text) {
  return text.substr(0, static_cast<std::size_t>(varsize(text)));
}

// Declared noreturn, so each error branch below ends the run right after its message line.
[[noreturn]] void end_run() { textio::stop("", 1); }

}  // namespace qx

namespace {

// The institution that maintains the library, as a 50-character text.
constexpr std::string_view kInstitution = "varnok project                                    ";

// The local date and time in the 24 characters of the form "Wed Jan  3 14:03:09 2024".
std::string local_date_time() {
  // The wday % 7 and mon % 12 indexing keeps both lookups inside these tables.
  static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::array<char, 64> buf{};
  // Fixed widths (%2d day, %02d time fields) make a normal date exactly 24 characters, e.g. day 3
  // prints as " 3"; the 64-byte buffer leaves room for wider years.
  std::snprintf(buf.data(), buf.size(), "%s %s %2d %02d:%02d:%02d %4d",
                days[static_cast<std::size_t>(t.tm_wday % 7)],
                months[static_cast<std::size_t>(t.tm_mon % 12)], t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec, t.tm_year + 1900);
  return std::string(buf.data());
}

// Every text attribute of the file goes through here, so each failure is checked under the name
// QXscreate.
void put_text(int ncid, int varid, const std::string& name, std::string_view value) {
  qx::check(nc_put_att_text(ncid, varid, name.c_str(), value.size(), value.data()), "QXscreate");
}

// A caller table shorter than the call says ends the run instead of reading past it.
void require(bool ok, std::string_view what) {
  if (ok) return;
  textio::print({"QXscreate - Error: table too short: ", what});
  qx::end_run();
}

// substr clamps to the text's length, so a text shorter than head compares unequal instead of
// failing.
bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// A dimension slot whose first character is a blank or "-" names no dimension.
bool empty_slot(std::string_view slot) { return slot.empty() || slot[0] == ' ' || slot[0] == '-'; }

}  // namespace

// Dimension j uses SIZdim[j], NAMdim[j], UNIdim[j] and VALdim from j*MAXval; variable i uses
// NAMvar[i], UNIvar[i], LNAvar[i] and DIMvar slots 4*i to 4*i+3. LNAvar is rewritten in place.
void QXscreate(std::string_view FILEname, std::string_view FILEtit, int LASTdim,
               std::span<const int> SIZdim, int MAXval, std::span<const std::string> NAMdim,
               std::span<const std::string> UNIdim, std::span<const float> VALdim, int MAXvar,
               int NUMvar, std::span<const std::string> NAMvar, std::span<const std::string> DIMvar,
               std::span<const std::string> UNIvar, std::span<std::string> LNAvar, int NUMatt,
               std::span<const std::string> ATTnam, std::span<const int> NVALatt, int& fileid) {
  (void)MAXvar;
  qx::request_reset();

  if (LASTdim > 100) {
    // The working tables grow with the request: the message stays a warning.
    textio::print({"QXscreate - Error: so much dimensions ?", LASTdim});
  }
  if (LASTdim < 0) {
    // Without dimension 0 there is no time dimension to define.
    textio::print({"QXscreate - Error: no dimension ?", LASTdim});
    qx::end_run();
  }
  // Dimensions are numbered 0..LASTdim, so LASTdim = 2 means three dimensions, time included.
  const auto ndim = static_cast<std::size_t>(LASTdim) + 1;
  require(SIZdim.size() >= ndim, "SIZdim");
  require(NAMdim.size() >= ndim, "NAMdim");
  require(UNIdim.size() >= ndim, "UNIdim");
  // A negative NUMvar or NUMatt counts as zero, so those tables may then be empty.
  const auto nvar = static_cast<std::size_t>(NUMvar > 0 ? NUMvar : 0);
  require(NAMvar.size() >= nvar, "NAMvar");
  // Four dimension slots per variable: three variables need 12 DIMvar entries.
  require(DIMvar.size() >= 4 * nvar, "DIMvar");
  require(UNIvar.size() >= nvar, "UNIvar");
  require(LNAvar.size() >= nvar, "LNAvar");
  const auto natt = static_cast<std::size_t>(NUMatt > 0 ? NUMatt : 0);
  require(ATTnam.size() >= natt, "ATTnam");
  require(NVALatt.size() >= natt, "NVALatt");
  // A dimension with values needs VALdim up to index j*MAXval + SIZdim[j] - 1: MAXval = 100, j =
  // 2, SIZdim[2] = 30 needs 230 entries. The 64-bit product cannot overflow int; sizes of zero or
  // less are skipped, as in the write loop.
  for (std::size_t j = 0; j < ndim; ++j) {
    if (SIZdim[j] <= 0) continue;
    const std::int64_t last = static_cast<std::int64_t>(j) * MAXval + SIZdim[j];
    require(static_cast<std::int64_t>(j) * MAXval >= 0 &&
                last <= static_cast<std::int64_t>(VALdim.size()),
            "VALdim");
  }

  // NC_CLOBBER replaces any file of that name. The id is handed back and remembered before the
  // first definition, so every later error stop happens with the file already registered.
  int ncid = 0;
  qx::check(nc_create(std::string(qx::significant(FILEname)).c_str(), NC_CLOBBER, &ncid),
            "QXscreate");
  fileid = ncid;
  qx::remember_written(ncid);

  std::vector<int> DIMDID(ndim);
  std::vector<int> DIMVID(ndim);
  std::vector<std::string> dimname(ndim);

  // Size 0 asks for an unlimited (record) dimension.
  auto dim_length = [](int size) {
    return size == 0 ? NC_UNLIMITED : static_cast<std::size_t>(static_cast<unsigned>(size));
  };

  // Dimension 0 is always defined as "time" before NAMdim[0] is checked; a name not starting with
  // "time" then stops the run, so "times" passes but "Time" does not.
  qx::check(nc_def_dim(ncid, "time", dim_length(SIZdim[0]), &DIMDID[0]), "QXscreate");
  if (!starts_with(NAMdim[0], "time")) {
    textio::print({"Sorry, NAMdim(0) must be 'time' ."});
    qx::end_run();
  }
  dimname[0] = "time";
  qx::check(nc_def_var(ncid, "time", NC_FLOAT, 1, &DIMDID[0], &DIMVID[0]), "QXscreate");

  // Each other dimension gets a one-dimensional float coordinate variable of the same name; its id
  // in DIMVID receives units and values further down.
  for (std::size_t j = 1; j < ndim; ++j) {
    dimname[j] = std::string(qx::significant(NAMdim[j]));
    qx::check(nc_def_dim(ncid, dimname[j].c_str(), dim_length(SIZdim[j]), &DIMDID[j]), "QXscreate");
    qx::check(nc_def_var(ncid, dimname[j].c_str(), NC_FLOAT, 1, &DIMDID[j], &DIMVID[j]),
              "QXscreate");
  }

  // Only the last attribute entry is tested; when it asks for ranges, one MinMax dimension of
  // length 2 is shared by all range companions.
  bool minmax = false;
  int minmax_id = -1;
  if (natt > 0 && starts_with(ATTnam[natt - 1], "[var]_range")) {
    minmax = true;
    qx::check(nc_def_dim(ncid, "MinMax", 2, &minmax_id), "QXscreate");
  }

  // Zero values for the one- and two-value list attributes.
  static constexpr std::array<float, 1> ZERO1 = {0.0f};
  static constexpr std::array<float, 2> ZERO2 = {0.0f, 0.0f};
  bool list_failed = false;

  for (std::size_t i = 0; i < nvar; ++i) {
    // Dimensions in slot order (fastest first); netCDF takes them slowest first.
    std::vector<int> did;
    for (std::size_t s = 0; s < 4; ++s) {
      const std::string_view slot = DIMvar[4 * i + s];
      if (empty_slot(slot)) continue;
      const std::string_view name = qx::significant(slot);
      // found stays ndim when no dimension matches; names compare exactly after significant(), so
      // case matters.
      std::size_t found = ndim;
      for (std::size_t j = 0; j < ndim; ++j) {
        if (name == dimname[j]) {
          found = j;
          break;
        }
      }
      if (found == ndim) {
        textio::print({std::string("QXscreate-ERROR: Dimension not found:") + std::string(name)});
        qx::end_run();
      }
      did.push_back(DIMDID[found]);
    }
    // Slots (x, y, level, time) become netCDF dimensions (time, level, y, x).
    const std::vector<int> ncdid(did.rbegin(), did.rend());

    const std::string vname(qx::significant(NAMvar[i]));
    // Only variables with all four slots filled get a companion, named vname + "_range" and
    // defined before the variable itself.
    if (minmax && did.size() == 4) {
      // On (level, MinMax), that is (MinMax, level) in the file.
      const std::string cname = vname + "_range";
      const std::array<int, 2> rdid = {minmax_id, did[2]};
      int cid = 0;
      qx::check(nc_def_var(ncid, cname.c_str(), NC_FLOAT, 2, rdid.data(), &cid), "QXscreate");
    }

    int varid = 0;
    qx::check(nc_def_var(ncid, vname.c_str(), NC_FLOAT, static_cast<int>(ncdid.size()),
                         ncdid.data(), &varid),
              "QXscreate (field)");

    const std::string_view units = qx::significant(UNIvar[i]);
    put_text(ncid, varid, "units", units);
    // Sigma-type units also get positive = "down".
    if (units == "[sigma]" || units == "sigma_level") put_text(ncid, varid, "positive", "down");

    // long_name takes the caller's text; then, within the same n characters, blanks, dots,
    // parentheses and slashes in LNAvar[i] itself become underscores for standard_name: "Surface
    // mass (SMB)" gives "Surface_mass__SMB_".
    std::string& lname = LNAvar[i];
    const auto n = static_cast<std::size_t>(varsize(lname));
    put_text(ncid, varid, "long_name", std::string_view(lname).substr(0, n));
    for (std::size_t c = 0; c < n; ++c) {
      const char ch = lname[c];
      if (ch == ' ' || ch == '.' || ch == '(' || ch == ')' || ch == '/') lname[c] = '_';
    }
    put_text(ncid, varid, "standard_name", std::string_view(lname).substr(0, n));

    // The attribute list: failures are remembered and reported once everything is defined.
    for (std::size_t k = 0; k < natt; ++k) {
      const std::string_view entry = ATTnam[k];
      // Empty entries and entries starting with a blank are skipped.
      if (entry.empty() || entry[0] == ' ') continue;
      // valid_range takes its two values from QXparams, not from NVALatt; other entries are
      // written only for NVALatt of 1 or 2, as zeros.
      if (starts_with(entry, "valid_range")) {
        const std::array<float, 2> range = {QXparams.VALID_RANGE_MIN, QXparams.VALID_RANGE_MAX};
        if (nc_put_att_float(ncid, varid, "valid_range", NC_FLOAT, 2, range.data()) != NC_NOERR)
          list_failed = true;
      } else if (starts_with(entry, "[var]_range")) {
        // asks for the range companion only
      } else if (NVALatt[k] == 1 || NVALatt[k] == 2) {
        const std::string aname(qx::significant(entry));
        const float* zero = NVALatt[k] == 1 ? ZERO1.data() : ZERO2.data();
        if (nc_put_att_float(ncid, varid, aname.c_str(), NC_FLOAT,
                             static_cast<std::size_t>(NVALatt[k]), zero) != NC_NOERR)
          list_failed = true;
      }
    }
  }

  // Coordinate variables get both names from NAMdim[j] as given, even for dimension 0, whose
  // variable is always called "time".
  for (std::size_t j = 0; j < ndim; ++j) {
    put_text(ncid, DIMVID[j], "units", qx::significant(UNIdim[j]));
    const std::string_view name = qx::significant(NAMdim[j]);
    put_text(ncid, DIMVID[j], "long_name", name);
    put_text(ncid, DIMVID[j], "standard_name", name);
  }

  put_text(ncid, NC_GLOBAL, "title", qx::significant(FILEtit));
  put_text(ncid, NC_GLOBAL, "institution", qx::significant(kInstitution));
  const std::string history = std::string("libQX (2005.04.08") + ") - " + local_date_time();
  put_text(ncid, NC_GLOBAL, "history", qx::significant(history));
  // The library version text is blank-padded to 80 characters before significant() cuts it.
  std::string ncver(nc_inq_libvers());
  ncver.resize(80, ' ');
  put_text(ncid, NC_GLOBAL, "netcdf", qx::significant(ncver));

  // Values can be written only after leaving define mode; nothing more can be defined without
  // nc_redef.
  qx::check(nc_enddef(ncid), "QXscreate");

  // Only dimensions with positive size get values, so an unlimited time dimension (size 0) stays
  // empty. Column j starts at VALdim[j*MAXval]; unit stride and imap make this a contiguous write
  // of SIZdim[j] floats.
  for (std::size_t j = 0; j < ndim; ++j) {
    if (SIZdim[j] <= 0) continue;
    const std::array<std::size_t, 1> start = {0};
    const std::array<std::size_t, 1> count = {static_cast<std::size_t>(SIZdim[j])};
    const std::array<std::ptrdiff_t, 1> stride = {1};
    const std::array<std::ptrdiff_t, 1> imap = {1};
    const float* column = VALdim.data() + j * static_cast<std::size_t>(MAXval);
    qx::check(nc_put_varm_float(ncid, DIMVID[j], start.data(), count.data(), stride.data(),
                                imap.data(), column),
              "QXscreate");
  }

  if (list_failed) {
    // What was written still reaches the disk: the stop closes files open for writing.
    textio::stop("QXscreate : Sorry, an error occured.", 1);
  }
}
