/*
 * Builds small netCDF files from a description held in File, and reads values, attributes,
 * dimensions and formats back out of netCDF files. The readers open the file read-only and close
 * it before returning when their calls succeed. File's builder methods only append to its dims,
 * vars and atts lists. write then replays those lists in the order netCDF's define mode needs:
 * dimensions, variables, attributes, nc_enddef, then the data. Each netCDF call checked by ok
 * turns a failing status into a std::runtime_error naming the step. The rest builds expected
 * console texts, resets the library's process-wide state and runs stop checks in a child process.
 */
#include "ncfix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "libQX_fast.h"

namespace ncfix {

namespace {

// The exception text is `what`, a colon and nc_strerror's message for the status, so a failing
// test names the step that failed.
void ok(int status, const std::string& what) {
  if (status != NC_NOERR) throw std::runtime_error(what + ": " + nc_strerror(status));
}

int open_read(const std::string& path) {
  int ncid = 0;
  ok(nc_open(path.c_str(), NC_NOWRITE, &ncid), "open " + path);
  return ncid;
}

int var_id(int ncid, const std::string& var) {
  // An empty name stands for the file's global attributes, as in Att::var.
  if (var.empty()) return NC_GLOBAL;
  int varid = 0;
  ok(nc_inq_varid(ncid, var.c_str(), &varid), "variable " + var);
  return varid;
}

// The dimension ids of a variable, slowest first.
std::vector<int> dim_ids(int ncid, int varid, const std::string& var) {
  // The rank comes first so the id vector can be sized before nc_inq_vardimid fills it; a scalar
  // gives an empty vector.
  int ndims = 0;
  ok(nc_inq_varndims(ncid, varid, &ndims), "rank of " + var);
  std::vector<int> ids(static_cast<std::size_t>(ndims));
  ok(nc_inq_vardimid(ncid, varid, ids.data()), "dimensions of " + var);
  return ids;
}

}  // namespace

std::string format_name(Format format) {
  switch (format) {
    case Format::Classic: return "classic";
    case Format::Offset64: return "offset64";
    case Format::Cdf5: return "cdf5";
    case Format::Netcdf4: return "netcdf4";
  }
  // Reached only for a value outside the four enumerators.
  return "unknown";
}

int create_mode(Format format) {
  switch (format) {
    // NC_CLOBBER in every case lets write replace an existing file of the same name.
    case Format::Classic: return NC_CLOBBER;
    case Format::Offset64: return NC_CLOBBER | NC_64BIT_OFFSET;
    case Format::Cdf5: return NC_CLOBBER | NC_64BIT_DATA;
    case Format::Netcdf4: return NC_CLOBBER | NC_NETCDF4;
  }
  return NC_CLOBBER;
}

File& File::dim(std::string name, std::size_t length, std::size_t records) {
  // Length 0 marks an unlimited dimension; `records` is then the length that write uses for the
  // data of variables on it.
  dims.push_back({std::move(name), length, records});
  return *this;
}

File& File::var(std::string name, nc_type type, std::vector<std::string> var_dims,
                std::vector<double> values) {
  vars.push_back({std::move(name), type, std::move(var_dims), std::move(values)});
  return *this;
}

File& File::coord(const std::string& name, std::vector<double> values) {
  // Coordinates made here are always NC_FLOAT, whatever the values.
  return var(name, NC_FLOAT, {name}, std::move(values));
}

File& File::coord(const std::string& name) {
  for (const Dim& d : dims) {
    if (d.name != name) continue;
    // For an unlimited dimension the record count stands in as the length, so dim("time", 0, 4)
    // then coord("time") gives 1, 2, 3, 4.
    const std::size_t n = d.length == 0 ? d.records : d.length;
    std::vector<double> values(n);
    for (std::size_t k = 0; k < n; ++k) values[k] = static_cast<double>(k + 1);
    return coord(name, std::move(values));
  }
  // The dimension must be declared with dim before its coordinate, or this throws.
  throw std::runtime_error("coord: no dimension " + name);
}

File& File::text(std::string v, std::string name, std::string value) {
  atts.push_back({std::move(v), std::move(name), NC_CHAR, std::move(value), {}});
  return *this;
}

File& File::number(std::string v, std::string name, nc_type type, std::vector<double> values) {
  atts.push_back({std::move(v), std::move(name), type, {}, std::move(values)});
  return *this;
}

// Attributes are put after all variables are defined, so text or number may name a variable added
// by a later var call.
void File::write(const std::string& path) const {
  int ncid = 0;
  ok(nc_create(path.c_str(), create_mode(format), &ncid), "create " + path);
  std::map<std::string, int> dimid;
  std::map<std::string, std::size_t> extent;
  for (const Dim& d : dims) {
    int id = 0;
    ok(nc_def_dim(ncid, d.name.c_str(), d.length == 0 ? NC_UNLIMITED : d.length, &id),
       "dimension " + d.name);
    dimid[d.name] = id;
    // Data is written with this length: the record count for an unlimited dimension, whose netCDF
    // length stays 0 until records are written.
    extent[d.name] = d.length == 0 ? d.records : d.length;
  }
  std::vector<int> varids;
  for (const Var& v : vars) {
    std::vector<int> ids;
    // dimid.at throws std::out_of_range for a dimension name never declared with dim.
    for (const std::string& n : v.dims) ids.push_back(dimid.at(n));
    int id = 0;
    ok(nc_def_var(ncid, v.name.c_str(), v.type, static_cast<int>(ids.size()), ids.data(), &id),
       "variable " + v.name);
    varids.push_back(id);
  }
  for (const Att& a : atts) {
    int varid = NC_GLOBAL;
    if (!a.var.empty()) {
      ok(nc_inq_varid(ncid, a.var.c_str(), &varid), "attribute's variable " + a.var);
    }
    if (a.type == NC_CHAR) {
      ok(nc_put_att_text(ncid, varid, a.name.c_str(), a.text.size(), a.text.data()),
         "attribute " + a.name);
    } else {
      // Numbers go in as doubles and netCDF converts them to a.type.
      ok(nc_put_att_double(ncid, varid, a.name.c_str(), a.type, a.values.size(),
                           a.values.data()),
         "attribute " + a.name);
    }
  }
  ok(nc_enddef(ncid), "enddef");
  for (std::size_t k = 0; k < vars.size(); ++k) {
    const Var& v = vars[k];
    // A variable without values is defined but left unwritten.
    if (v.values.empty()) continue;
    // The whole variable goes in one block from the origin, and along an unlimited dimension the
    // count creates the records: dims {"time", "x"} with 4 records and x of length 3 give count
    // {4, 3} and need 12 values; a scalar has no counts and needs 1.
    std::vector<std::size_t> start(v.dims.size(), 0), count;
    std::size_t total = 1;
    for (const std::string& n : v.dims) {
      count.push_back(extent.at(n));
      total *= extent.at(n);
    }
    // For example, 5 values for a 2 x 3 variable stop here; the file is closed before the throw.
    if (total != v.values.size()) {
      nc_close(ncid);
      throw std::runtime_error("variable " + v.name + ": " + std::to_string(v.values.size()) +
                               " values for " + std::to_string(total) + " positions");
    }
    ok(nc_put_vara_double(ncid, varids[k], start.data(), count.data(), v.values.data()),
       "values of " + v.name);
  }
  ok(nc_close(ncid), "close " + path);
}

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created folder's name.
  std::string pattern = (std::filesystem::temp_directory_path() / "qxtest.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<float> read_floats(const std::string& path, const std::string& var) {
  const int ncid = open_read(path);
  const int varid = var_id(ncid, var);
  const std::vector<int> ids = dim_ids(ncid, varid, var);
  // The total is the product of the dimension lengths: a scalar has none and reads 1 value, while
  // a variable on an unlimited dimension with no records gives 0 and reads nothing.
  std::size_t total = 1;
  for (int id : ids) {
    std::size_t n = 0;
    ok(nc_inq_dimlen(ncid, id, &n), "dimension length");
    total *= n;
  }
  std::vector<float> values(total);
  if (total > 0) ok(nc_get_var_float(ncid, varid, values.data()), "values of " + var);
  nc_close(ncid);
  return values;
}

std::string read_text(const std::string& path, const std::string& var, const std::string& att) {
  const int ncid = open_read(path);
  const int varid = var_id(ncid, var);
  std::size_t n = 0;
  // The length comes first so the string can be sized; it holds exactly n characters, with no
  // terminator added by netCDF.
  ok(nc_inq_attlen(ncid, varid, att.c_str(), &n), "attribute " + att);
  std::string value(n, '\0');
  if (n > 0) ok(nc_get_att_text(ncid, varid, att.c_str(), value.data()), "attribute " + att);
  nc_close(ncid);
  return value;
}

std::vector<float> read_att_floats(const std::string& path, const std::string& var,
                                   const std::string& att) {
  const int ncid = open_read(path);
  const int varid = var_id(ncid, var);
  std::size_t n = 0;
  ok(nc_inq_attlen(ncid, varid, att.c_str(), &n), "attribute " + att);
  std::vector<float> values(n);
  // netCDF converts the attribute's values to float whatever their stored type.
  if (n > 0) ok(nc_get_att_float(ncid, varid, att.c_str(), values.data()), "attribute " + att);
  nc_close(ncid);
  return values;
}

bool has_att(const std::string& path, const std::string& var, const std::string& att) {
  const int ncid = open_read(path);
  int varid = NC_GLOBAL;
  // A missing variable or attribute gives false instead of throwing; only a failing open throws.
  bool found = var.empty() || nc_inq_varid(ncid, var.c_str(), &varid) == NC_NOERR;
  if (found) found = nc_inq_attid(ncid, varid, att.c_str(), nullptr) == NC_NOERR;
  nc_close(ncid);
  return found;
}

bool has_var(const std::string& path, const std::string& var) {
  const int ncid = open_read(path);
  int varid = 0;
  const bool found = nc_inq_varid(ncid, var.c_str(), &varid) == NC_NOERR;
  nc_close(ncid);
  return found;
}

std::size_t dim_length(const std::string& path, const std::string& dim) {
  const int ncid = open_read(path);
  int id = 0;
  ok(nc_inq_dimid(ncid, dim.c_str(), &id), "dimension " + dim);
  std::size_t n = 0;
  ok(nc_inq_dimlen(ncid, id, &n), "dimension " + dim);
  nc_close(ncid);
  return n;
}

std::vector<std::string> var_dims(const std::string& path, const std::string& var) {
  const int ncid = open_read(path);
  const int varid = var_id(ncid, var);
  const std::vector<int> ids = dim_ids(ncid, varid, var);
  std::vector<std::string> names;
  for (int id : ids) {
    // Zero-filled and one longer than NC_MAX_NAME, so the longest name still ends in a terminator.
    char name[NC_MAX_NAME + 1] = {};
    ok(nc_inq_dimname(ncid, id, name), "dimension name");
    names.emplace_back(name);
  }
  nc_close(ncid);
  return names;
}

int file_format(const std::string& path) {
  const int ncid = open_read(path);
  int format = 0;
  ok(nc_inq_format(ncid, &format), "format of " + path);
  nc_close(ncid);
  return format;
}

int open_file_count() {
  int n = 0;
  // Each counter value shifted left by 16 bits is tried as a file id, and the ids nc_inq_format
  // accepts are counted.
  for (int ext = 1; ext < 0x8000; ++ext) {
    int format = 0;
    if (nc_inq_format(ext << 16, &format) == NC_NOERR) ++n;
  }
  return n;
}

void fresh_library_state() {
  // A held file (OPENid 1 or more) is closed, then the id and name are cleared so the library sees
  // nothing held.
  if (cf_file_creati.OPENid >= 1) nc_close(cf_file_creati.OPENid);
  cf_file_creati.OPENid = 0;
  cf_file_creatc.OPENname.c.fill('\0');
  // Value-initialisation resets the whole parameter table.
  QXparams = QXparams_t{};
  LSTART = true;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string line(std::string_view text) {
  // For example, line("abc") gives " abc\n".
  std::string s(1, ' ');
  s.append(text);
  s += '\n';
  return s;
}

std::string padded(std::string_view text, std::size_t n) {
  // For example, padded("abcdef", 3) gives "abc" and padded("ab", 4) gives "ab  ".
  std::string s(text.substr(0, std::min(n, text.size())));
  s.resize(n, ' ');
  return s;
}

std::string error_exit_out(std::string_view label, int status) {
  // The status message is padded to 80 characters.
  return line("IN ROUTINE " + std::string(label)) + line(padded(nc_strerror(status), 80));
}

std::string libvers() {
  std::string v(nc_inq_libvers());
  // Padding to 80 first makes the search for three blanks stop at the end of a shorter text: a
  // 30-character text with no run of three blanks comes back whole, and a longer one without such
  // a run comes back cut to 80.
  v.resize(80, ' ');
  return v.substr(0, v.find("   "));
}

std::string ncdump_header(const std::string& path) {
  std::string text;
  // Runs the ncdump tool through the shell and reads its output in 4096-byte chunks to the end; a
  // failed popen returns a text that makes the comparison fail.
  FILE* p = popen(("ncdump -h " + path).c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  pclose(p);
  // The timestamp in the history text changes with every run, so it is masked for headers to
  // compare equal; static so the regex is built once.
  static const std::regex date(
      R"(libQX \(2005\.04\.08\) - [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4})");
  return std::regex_replace(text, date, "libQX (2005.04.08) - DATE");
}

void expect_stop(const std::function<void()>& body, int status, std::string_view out,
                 std::string_view err) {
  // Made in the parent before the death test, so the child writes to paths the parent can still
  // read afterwards.
  TempDir dir;
  const std::string out_path = dir.file("stdout");
  const std::string err_path = dir.file("stderr");
  // In the child, flushing first keeps output buffered before the redirect out of the files;
  // descriptors 1 and 2 then point at them. Exit 99 marks a failed redirect and 98 a body that
  // returned. The empty matcher accepts any error-stream text.
  EXPECT_EXIT(
      {
        std::fflush(nullptr);
        const int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) std::_Exit(99);
        body();
        std::fflush(nullptr);
        std::_Exit(98);  // the body was expected to end the run
      },
      testing::ExitedWithCode(status), "");
  // Read only after the child has ended, so the files hold everything the body wrote.
  EXPECT_EQ(slurp(out_path), out);
  EXPECT_EQ(slurp(err_path), err);
}

}  // namespace ncfix
