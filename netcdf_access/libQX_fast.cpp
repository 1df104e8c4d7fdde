// Significant length, parameter table, error exit, opening, closing and versions.
#include "libQX_fast.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qx_internal.h"
#include "textio.h"

namespace {

// varsize accepts at most 512 characters and reports at most 510.
constexpr std::size_t kMaxTextLength = 512;
constexpr int kMaxSignificant = 510;

// Reset values of the parameter table, in single precision.
void reset_params() {
  // The reset writes every word of the table and clears LSTART, so a later reset with value 0.5 or
  // less does nothing.
  QXparams.NOVAR_REPLACE = 1.0E21f;
  QXparams.NOVAR_WARNING = 2;
  QXparams.read_check = 0;
  QXparams.READ_MIN_WARN = 0.0f;
  QXparams.READ_MAX_WARN = 0.0f;
  QXparams.spare = 1.0E21f;
  QXparams.VALID_RANGE_MIN = -1.0E20f;
  QXparams.VALID_RANGE_MAX = 1.0E20f;
  LSTART = false;
}

// Nearest integer, halves away from zero, held within the range of an int.
int nearest_int(float value) {
  // Example: 2.5 gives 3 and -2.5 gives -3; a value at or past either end of the int range,
  // infinity included, is clamped to that end.
  const double v = std::round(static_cast<double>(value));
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------------------------

namespace qx {

// A value of 0 resets the table only while LSTART is true, so only the first open resets it.
void request_reset() { QXparam("RESET_PARAMS_", 0.0f); }

bool same_padded(std::string_view a, std::string_view b) {
  // The shorter text moves to b; the two match when b is a prefix of a and the rest of a is blank.
  // Example: "abc  " matches "abc", "abcd" does not, and an empty text matches an all-blank one. A
  // NUL character is not a blank.
  if (a.size() < b.size()) std::swap(a, b);
  if (a.substr(0, b.size()) != b) return false;
  return a.find_first_not_of(' ', b.size()) == std::string_view::npos;
}

bool is_held(std::string_view fname) { return same_padded(fname, cf_file_creatc.OPENname.view()); }

void check_holdable_name(std::string_view routine, std::string_view fname) {
  const std::string_view name = textio::trim_right(fname);
  // The name is measured without trailing blanks; one longer than kHeldNameLength ends the run.
  if (name.size() <= kHeldNameLength) return;
  textio::stop(std::string(routine) + ": file name longer than " + std::to_string(kHeldNameLength) +
                   " characters: " + std::string(name),
               1);
}

void error_exit(std::string_view label, int status) {
  textio::print({"IN ROUTINE " + std::string(label)});
  std::string message(80, ' ');
  fill_text(message, nc_strerror(status));
  textio::print({message});
  textio::stop("Stopped", 1);
}

void fill_text(std::string& text, std::string_view value) {
  // The text keeps its length: it is blanked, then receives as much of the value as fits. Example:
  // a 5-character text given "2005.03.31" becomes "2005.".
  const std::size_t n = std::min(text.size(), value.size());
  std::fill(text.begin(), text.end(), ' ');
  std::copy_n(value.begin(), n, text.begin());
}

namespace {

int open_file(std::string_view fname, int mode, std::string_view label) {
  request_reset();
  const std::string path(textio::trim_right(fname));
  int ncid = 0;
  // The header check must give 0 before nc_open is tried. A read-only open then checks the length
  // and, when that fails, closes the file before the error exit.
  int status = check_header(path);
  if (status == 0) status = nc_open(path.c_str(), mode, &ncid);
  if (status == 0 && mode == NC_NOWRITE) {
    status = check_length(ncid, path);
    if (status != 0) nc_close(ncid);
  }
  if (status != 0) {
    textio::print({"Error opening file: " + std::string(fname)});
    error_exit(label, status);
  }
  return ncid;
}

}  // namespace

int open_for_writing(std::string_view fname) {
  const int ncid = open_file(fname, NC_WRITE, "QXwopen");
  remember_written(ncid);
  return ncid;
}

int open_for_reading(std::string_view fname, std::string& title) {
  const int ncid = open_file(fname, NC_NOWRITE, "QXropen");
  read_text_attribute(ncid, NC_GLOBAL, "title", title);  // a file without a title is no error
  return ncid;
}

void close_file(int ncid) {
  forget_written(ncid);
  check(nc_close(ncid), "QXclose");
}

int read_text_attribute(int ncid, int varid, const char* name, std::string& text) {
  // The text is blanked first, so a missing attribute or a failed read leaves it all blanks and
  // returns the netCDF status.
  std::fill(text.begin(), text.end(), ' ');
  std::size_t length = 0;
  int status = nc_inq_attlen(ncid, varid, name, &length);
  if (status != 0) return status;
  std::vector<char> value(length + 1, ' ');
  status = nc_get_att_text(ncid, varid, name, value.data());
  if (status != 0) return status;
  // Only what fits: the rest of a longer attribute is dropped.
  fill_text(text, std::string_view(value.data(), length));
  return 0;
}

}  // namespace qx

// ---------------------------------------------------------------------------------------------
// Public routines
// ---------------------------------------------------------------------------------------------

int varsize(std::string_view text) {
  if (text.size() > kMaxTextLength) {
    textio::stop("varsize: text of " + std::to_string(text.size()) +
                     " characters, more than the 512 allowed",
                 1);
  }
  // The text counts as blank-filled to 512 characters.
  auto at = [&](std::size_t k) { return k < text.size() ? text[k] : ' '; };
  auto blank3 = [&](std::size_t first) {  // 0-based position of the first of three characters
    return at(first) == ' ' && at(first + 1) == ' ' && at(first + 2) == ' ';
  };
  // Example: "ab   x" gives 2, because the window at 2 is blank; "abc" gives 3, since the blanks
  // past its end form a run.
  if (blank3(0)) return 0;
  // Windows start at 1 to 509; the last covers positions 509-511, the end of a 512-character text,
  // so a text with no run counts as 510.
  for (int i = 1; i <= kMaxSignificant - 1; ++i) {
    if (blank3(static_cast<std::size_t>(i))) return i;  // characters i+1..i+3 (1-based)
  }
  return kMaxSignificant;
}

void QXparam(std::string_view key, float value) {
  using qx::same_padded;
  if (same_padded(key, "RESET_PARAMS_")) {
    // A reset acts when the table has never been reset or when value exceeds 0.5, so RESET_PARAMS_
    // with 1.0 forces one.
    if (LSTART || value > 0.5f) reset_params();
  } else if (same_padded(key, "NOVAR_REPLACE")) {
    QXparams.NOVAR_REPLACE = value;
  } else if (same_padded(key, "NOVAR_WARNING")) {
    // A value that is not a number has no nearest integer: the policy stays as it is.
    if (!std::isnan(value)) QXparams.NOVAR_WARNING = nearest_int(value);
  } else if (same_padded(key, "VALID_RANGE_MIN")) {
    QXparams.VALID_RANGE_MIN = value;
  } else if (same_padded(key, "VALID_RANGE_MAX")) {
    QXparams.VALID_RANGE_MAX = value;
  } else if (same_padded(key, "READOVER_WARN")) {
    // One value sets a symmetric window: 5.0 gives -5.0 to 5.0. This key and the two below switch
    // read checking on; only a reset switches it off.
    QXparams.READ_MIN_WARN = -value;
    QXparams.READ_MAX_WARN = value;
    QXparams.read_check = 1;
  } else if (same_padded(key, "READ_MIN_WARN")) {
    QXparams.READ_MIN_WARN = value;
    QXparams.read_check = 1;
  } else if (same_padded(key, "READ_MAX_WARN")) {
    QXparams.READ_MAX_WARN = value;
    QXparams.read_check = 1;
  } else {
    // An unknown key changes nothing, and the run goes on.
    textio::print({"QXparam (libQX) Error: "});
    textio::print({std::string("  parameter undefined:") + std::string(key)});
  }
}

void handle_err(std::string_view label, int status) { qx::check(status, label); }

void QXwopen(std::string_view fname, int& fileid) { fileid = qx::open_for_writing(fname); }

void QXropen(std::string_view fname, int& fileid, std::string& title) {
  fileid = qx::open_for_reading(fname, title);
}

void QXclose(int fileid) { qx::close_file(fileid); }

void QXversion(std::string& libver, std::string& ncver) {
  // Each text is filled to its own length, so a short caller text gets a cut version string.
  qx::fill_text(libver, "2005.03.31");
  qx::fill_text(ncver, nc_inq_libvers());
}
