// Small netCDF fixture files for tests, written with the netCDF-C API in any on-disk format.
//
//   ncfix::File f{ncfix::Format::Classic};
//   f.dim("x", 3).dim("y", 2).dim("time", 0, 4);             // time: unlimited, 4 records
//   f.coord("x", {1, 2, 3}).coord("y", {10, 20});
//   f.var("T", NC_DOUBLE, {"y", "x"}, {1, 2, 3, 4, 5, 6}).text("T", "units", "K");
//   f.write(path);
//
// Dimension lists are netCDF's: slowest first. Values are given in netCDF's order (the last
// dimension fastest) and converted to the variable's type by netCDF.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ncfix {

enum class Format { Classic, Offset64, Cdf5, Netcdf4 };
inline constexpr Format kAllFormats[] = {Format::Classic, Format::Offset64, Format::Cdf5,
                                         Format::Netcdf4};
// "classic", "offset64", "cdf5", "netcdf4": usable in test names.
std::string format_name(Format format);
// Creation mode of nc_create for the format (NC_CLOBBER included).
int create_mode(Format format);

struct Dim {
  std::string name;
  std::size_t length;   // 0 = unlimited
  std::size_t records;  // records written along an unlimited dimension
};

struct Att {
  std::string var;  // "" = global
  std::string name;
  nc_type type;     // NC_CHAR: `text`; otherwise `values`
  std::string text;
  std::vector<double> values;
};

struct Var {
  std::string name;
  nc_type type;
  std::vector<std::string> dims;  // slowest first; empty = scalar
  std::vector<double> values;     // netCDF order; empty = nothing written
};

struct File {
  Format format = Format::Classic;
  std::vector<Dim> dims;
  std::vector<Var> vars;
  std::vector<Att> atts;

  explicit File(Format f = Format::Classic) : format(f) {}
  // A fixed dimension, or with length 0 an unlimited one holding `records` records.
  File& dim(std::string name, std::size_t length, std::size_t records = 0);
  File& var(std::string name, nc_type type, std::vector<std::string> dims,
            std::vector<double> values = {});
  // A float coordinate variable on the dimension of the same name.
  File& coord(const std::string& name, std::vector<double> values);
  // Coordinate variable 1, 2, ..., n on the dimension `name` (its length or record count).
  File& coord(const std::string& name);
  File& text(std::string var, std::string name, std::string value);  // var "" = global
  File& number(std::string var, std::string name, nc_type type, std::vector<double> values);

  // Writes the file (replacing any file of that name); a netCDF failure throws.
  void write(const std::string& path) const;
};

// A fresh empty directory under the system's temporary directory, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Reading back, for checks; a netCDF failure throws.
std::vector<float> read_floats(const std::string& path, const std::string& var);
std::string read_text(const std::string& path, const std::string& var, const std::string& att);
std::vector<float> read_att_floats(const std::string& path, const std::string& var,
                                   const std::string& att);
bool has_att(const std::string& path, const std::string& var, const std::string& att);
bool has_var(const std::string& path, const std::string& var);
std::size_t dim_length(const std::string& path, const std::string& dim);
// Names of the variable's dimensions, slowest first.
std::vector<std::string> var_dims(const std::string& path, const std::string& var);
// The file's format as nc_inq_format gives it (NC_FORMAT_CLASSIC, ...).
int file_format(const std::string& path);

// Number of netCDF files this process has open now (open ids probed), for checks that a layer
// does not leak handles.
int open_file_count();

// Death test of a stop: runs `body` in a child process and expects it to end with `status`,
// having written exactly `out` on standard output and exactly `err` on the error stream.
void expect_stop(const std::function<void()>& body, int status, std::string_view out,
                 std::string_view err);

// Puts the library's process-wide state back as at the start of a run: parameter table all zero,
// first-call flag set, nothing held (a held file is closed).
void fresh_library_state();

// The text of a whole file ("" when it cannot be read).
std::string slurp(const std::string& path);

// Expected console texts of the library.
// A console line: a blank, the text, the line end.
std::string line(std::string_view text);
// The text cut or blank-filled to n characters.
std::string padded(std::string_view text, std::size_t n);
// The two lines of the error exit for a routine label and a netCDF status.
std::string error_exit_out(std::string_view label, int status);
// The netCDF version text as a created file's "netcdf" attribute holds it: its first 80
// characters up to three blanks.
std::string libvers();

// The header of a file as `ncdump -h` prints it, the date of "history" masked as "DATE".
std::string ncdump_header(const std::string& path);

}  // namespace ncfix
