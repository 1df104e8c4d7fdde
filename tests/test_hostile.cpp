// Whole varnok runs on hostile inputs: missing files, damaged netCDF files, odd variables,
// values that are not numbers, and observation tables assembled by hand. Every run must end
// with its message and exit status: no crash, no hang, no failure reported as success, and a run
// that ends with status 0 has written every report whole.
#include <gtest/gtest.h>
#include <grp.h>
#include <netcdf.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "inputs.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGridLines = 386 * 498;
const std::string kMask = "Dorvex_mask.nc", kBedmap = "bedmap2.nc", kModel = "TULcst-AN50km-126x98.cdf",
                  kSmb = "TUL_SMB.nc", kTable = "data.csv";
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------------------------
// Making hostile inputs in a run folder
// ---------------------------------------------------------------------------------------------

void ok(int status, const std::string& what) {
  if (status != NC_NOERR) throw std::runtime_error(what + ": " + nc_strerror(status));
}

// The folder's file as a copy of its own (the folder holds links to the shared full set).
std::string own_copy(const std::string& dir, const std::string& file) {
  const std::string path = dir + "/" + file;
  if (fs::is_symlink(path)) {
    const fs::path target = fs::read_symlink(path);
    fs::remove(path);
    fs::copy_file(target, path);
  }
  return path;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Sets the values of a region of a variable (netCDF order: slowest dimension first).
void put_region(const std::string& path, const std::string& var, std::vector<std::size_t> start,
                std::vector<std::size_t> count, float value) {
  int nc = 0, id = 0;
  ok(nc_open(path.c_str(), NC_WRITE, &nc), "open " + path);
  ok(nc_inq_varid(nc, var.c_str(), &id), "variable " + var);
  std::size_t n = 1;
  for (std::size_t c : count) n *= c;
  const std::vector<float> values(n, value);
  ok(nc_put_vara_float(nc, id, start.data(), count.data(), values.data()), "write " + var);
  ok(nc_close(nc), "close " + path);
}

void rename_variable(const std::string& path, const std::string& from, const std::string& to) {
  int nc = 0, id = 0;
  ok(nc_open(path.c_str(), NC_WRITE, &nc), "open " + path);
  ok(nc_redef(nc), "redef");
  ok(nc_inq_varid(nc, from.c_str(), &id), "variable " + from);
  ok(nc_rename_var(nc, id, to.c_str()), "rename " + from);
  ok(nc_close(nc), "close " + path);
}

// Puts a variable of the given rank in place of `var` (the old one renamed away): rank 0 is a
// scalar, rank 5 adds three dimensions of length 1 before the variable's own two.
void replace_with_rank(const std::string& path, const std::string& var, int rank) {
  rename_variable(path, var, var + "_old");
  int nc = 0, id = 0, x = 0, y = 0;
  ok(nc_open(path.c_str(), NC_WRITE, &nc), "open " + path);
  ok(nc_redef(nc), "redef");
  ok(nc_inq_dimid(nc, "x", &x), "x");
  ok(nc_inq_dimid(nc, "y", &y), "y");
  std::vector<int> dims;
  for (int k = 2; k < rank; ++k) {
    int d = 0;
    ok(nc_def_dim(nc, ("extra" + std::to_string(k)).c_str(), 1, &d), "extra dimension");
    dims.push_back(d);
  }
  if (rank >= 2) dims.insert(dims.end(), {y, x});
  ok(nc_def_var(nc, var.c_str(), NC_FLOAT, rank, dims.data(), &id), "define " + var);
  ok(nc_close(nc), "close " + path);
}

// A copy of the file with every dimension named in `sizes` cut to that length: every variable
// keeps its leading part along it.
void shrink(const std::string& path, const std::vector<std::pair<std::string, std::size_t>>& sizes) {
  const std::string from = path + ".orig";
  fs::rename(path, from);
  int src = 0, dst = 0, format = 0;
  ok(nc_open(from.c_str(), NC_NOWRITE, &src), "open " + from);
  ok(nc_inq_format(src, &format), "format");
  const int mode = format == NC_FORMAT_64BIT_OFFSET ? NC_64BIT_OFFSET
                   : format == NC_FORMAT_NETCDF4   ? NC_NETCDF4
                                                   : 0;
  ok(nc_create(path.c_str(), mode | NC_CLOBBER, &dst), "create " + path);
  int ndims = 0, nvars = 0, unlim = -1;
  ok(nc_inq(src, &ndims, &nvars, nullptr, &unlim), "inquire");
  std::vector<std::size_t> length(static_cast<std::size_t>(ndims));
  for (int d = 0; d < ndims; ++d) {
    char name[NC_MAX_NAME + 1] = {};
    ok(nc_inq_dim(src, d, name, &length[d]), "dimension");
    for (const auto& [n, size] : sizes)
      if (n == name) length[d] = size;
    int id = 0;
    ok(nc_def_dim(dst, name, d == unlim ? NC_UNLIMITED : length[d], &id), "define dimension");
  }
  for (int v = 0; v < nvars; ++v) {
    char name[NC_MAX_NAME + 1] = {};
    int nd = 0, dims[NC_MAX_VAR_DIMS] = {}, id = 0;
    ok(nc_inq_var(src, v, name, nullptr, &nd, dims, nullptr), "variable");
    ok(nc_def_var(dst, name, NC_FLOAT, nd, dims, &id), "define variable");
  }
  ok(nc_enddef(dst), "enddef");
  for (int v = 0; v < nvars; ++v) {
    int nd = 0, dims[NC_MAX_VAR_DIMS] = {};
    ok(nc_inq_var(src, v, nullptr, nullptr, &nd, dims, nullptr), "variable");
    std::vector<std::size_t> start(static_cast<std::size_t>(nd), 0), count(static_cast<std::size_t>(nd));
    std::size_t n = 1;
    for (int k = 0; k < nd; ++k) n *= (count[k] = length[dims[k]]);
    std::vector<float> values(n);
    ok(nc_get_vara_float(src, v, start.data(), count.data(), values.data()), "read");
    ok(nc_put_vara_float(dst, v, start.data(), count.data(), values.data()), "write");
  }
  ok(nc_close(src), "close");
  ok(nc_close(dst), "close");
  fs::remove(from);
}

// Overwrites `size` bytes from byte `at` with a pattern that is not netCDF.
void damage(const std::string& path, std::size_t at, std::size_t size) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  const std::string junk(size, '\xA5');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  if (!f) throw std::runtime_error("cannot damage " + path);
}

// ---------------------------------------------------------------------------------------------
// Observation tables
// ---------------------------------------------------------------------------------------------

const std::string kHeader = "num,name,lat,lon,elevation,smb,method,year1,month1,year2,month2\n";

// Four good stations on the ice sheet.
std::vector<inputs::Record> good_records() {
  using namespace inputs::places;
  return {inputs::record_at("plateau", kPlateau), inputs::record_at("slope", kSlope),
          inputs::record_at("shelf", kShelf), inputs::record_at("dome", kDomeTop)};
}
std::string good_table() { return inputs::data_csv(good_records()); }

// The good table with one more record line, written as given, after the first record.
std::string table_with(const std::string& line) {
  std::string t = good_table();
  const auto second = t.find('\n', kHeader.size()) + 1;
  return t.insert(second, line);
}

std::string many_records(int n) {
  std::string t = kHeader;
  t.reserve(static_cast<std::size_t>(n) * 80);
  for (int k = 1; k <= n; ++k)
    t += std::to_string(k) + ",\"s" + std::to_string(k) + "\",-80.0,20.0,3000,100.0,stake,1995,1,2000,12\n";
  return t;
}

// ---------------------------------------------------------------------------------------------
// The cases
// ---------------------------------------------------------------------------------------------

struct Case {
  std::string name;
  std::string table;                                // "data.csv"
  std::function<void(const std::string& dir)> harm;  // applied to the run folder
  int status;
  std::vector<std::string> out;  // fragments expected on standard output, in this order
  std::string err;               // the error stream, exactly
  std::function<void(const std::string& dir)> after = nullptr;  // checks of the folder after the run
};

std::string missing(const std::string& file) {
  return "Error opening file: " + file + std::string(200 - file.size(), ' ') + "\n IN ROUTINE QXropen\n";
}
const std::string kStopped = "Stopped\n";
std::string cut_short(const std::string& file) {
  return "Error opening file: " + file + std::string(200 - file.size(), ' ') +
         "\n IN ROUTINE QXropen\n NetCDF: File likely truncated or possibly corrupted";
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Each of the five inputs missing.
      {"NoTable", good_table(), [](const std::string& d) { fs::remove(d + "/" + kTable); }, 1, {" lecture bedmap2.nc\n"},
       "cannot open \"data.csv\": No such file or directory\n",
       [](const std::string& d) { EXPECT_EQ(inputs::read_file(d + "/nbsta.dat"), ""); }},
      {"NoBedmap", good_table(), [](const std::string& d) { fs::remove(d + "/" + kBedmap); }, 1,
       {missing(kBedmap), " No such file or directory"}, kStopped},
      {"NoMask", good_table(), [](const std::string& d) { fs::remove(d + "/" + kMask); }, 1,
       {missing(kMask), " No such file or directory"}, kStopped},
      {"NoModelGrid", good_table(), [](const std::string& d) { fs::remove(d + "/" + kModel); }, 1,
       {missing(kModel), " No such file or directory"}, kStopped},
      {"NoSmb", good_table(), [](const std::string& d) { fs::remove(d + "/" + kSmb); }, 1,
       {missing(kSmb), " No such file or directory"}, kStopped},
      {"TableIsAFolder", good_table(),
       [](const std::string& d) {
         fs::remove(d + "/" + kTable);
         fs::create_directory(d + "/" + kTable);
       },
       1, {}, "cannot read \"data.csv\": Is a directory\n"},

      // Damaged netCDF files.
      // netCDF would read the missing part of a classic-format file as zeros.
      {"TruncatedMask", good_table(),
       [](const std::string& d) { fs::resize_file(own_copy(d, kMask), 1000000); }, 1,
       {" nbr obs :", cut_short(kMask)}, kStopped},
      {"TruncatedSmb", good_table(),
       [](const std::string& d) { fs::resize_file(own_copy(d, kSmb), 4000000); }, 1,
       {" TUL_SMB.nc          85        1980        1987\n", cut_short(kSmb)}, kStopped},
      {"SmbMissingItsLastBytes", good_table(),
       [](const std::string& d) {
         const std::string p = own_copy(d, kSmb);
         fs::resize_file(p, fs::file_size(p) - 1000);
       },
       1, {cut_short(kSmb)}, kStopped},
      {"ModelGridNotNetcdf", good_table(),
       [](const std::string& d) { write_text(own_copy(d, kModel), "LON LAT SOL ICE\n1 2 3 4\n"); }, 1,
       {missing(kModel), " NetCDF: Unknown file format"}, kStopped},
      {"BedmapDamagedInside", good_table(),
       [](const std::string& d) { damage(own_copy(d, kBedmap), 8000000, 65536); }, 1, {" IN ROUTINE QXread    \n"},
       kStopped},

      // Variables missing, of the wrong rank, or smaller than the fixed grid.
      {"MaskVariableMissing", good_table(), [](const std::string& d) { rename_variable(own_copy(d, kMask), "GLM", "glm"); },
       1, {" Error reading variable: GLM\n IN ROUTINE QXsread\n NetCDF: Variable not found"}, kStopped},
      {"SmbVariableMissing", good_table(), [](const std::string& d) { rename_variable(own_copy(d, kSmb), "SMB", "smb"); },
       1, {" Error reading variable: SMB\n IN ROUTINE QXsread\n NetCDF: Variable not found"}, kStopped},
      {"MaskCoordinateMissing", good_table(), [](const std::string& d) { rename_variable(own_copy(d, kMask), "x", "xx"); },
       1, {" Coordinate values not found:x                   \n IN ROUTINE QXread    \n"}, kStopped},
      {"MaskScalar", good_table(), [](const std::string& d) { replace_with_rank(own_copy(d, kMask), "GLM", 0); }, 1,
       {" QXread ERROR : data field dimension ?\n"}, ""},
      {"MaskOfFiveDimensions", good_table(), [](const std::string& d) { replace_with_rank(own_copy(d, kMask), "GLM", 5); },
       1, {" QXread ERROR : data field dimension ?\n"}, ""},
      {"SmbShorterThanTheYears", good_table(), [](const std::string& d) { shrink(own_copy(d, kSmb), {{"time", 100}}); }, 1,
       {" QXread - ERROR   : requested area out      \n                    of file area.          \n"
        "   (for the dimension:time                )\n"},
       ""},
      {"MaskSmallerThanTheGrid", good_table(), [](const std::string& d) { shrink(own_copy(d, kMask), {{"x", 380}}); }, 0,
       {" QXread - WARNING : empty portion in field, \n   requested region > file contents       \n"
        "   (for the dimension:x                   )\n"},
       ""},
      {"ModelGridSmallerThanTheGrid", good_table(),
       [](const std::string& d) { shrink(own_copy(d, kModel), {{"y", 90}}); }, 0,
       {" QXread - WARNING : empty portion in field, \n   requested region > file contents       \n"
        "   (for the dimension:y                   )\n"},
       ""},

      // Values that are not numbers in the grids and in the SMB.
      {"NaNInTheMask", good_table(),
       [](const std::string& d) {
         const std::string p = own_copy(d, kMask);
         put_region(p, "GLM", {200, 150}, {100, 100}, kNaN);
         put_region(p, "LAT", {100, 100}, {50, 50}, kNaN);
         put_region(p, "LON", {300, 200}, {50, 50}, kInf);
       },
       0, {}, ""},
      {"NaNInTheModelGrid", good_table(),
       [](const std::string& d) {
         const std::string p = own_copy(d, kModel);
         put_region(p, "LAT", {40, 50}, {20, 20}, kNaN);
         put_region(p, "ICE", {10, 10}, {30, 30}, kNaN);
         put_region(p, "SOL", {60, 60}, {10, 10}, kInf);
       },
       0, {}, ""},
      {"NaNAndInfinityInTheSmb", good_table(),
       [](const std::string& d) {
         const std::string p = own_copy(d, kSmb);
         put_region(p, "SMB", {200, 0, 0}, {3, 98, 126}, kNaN);
         put_region(p, "SMB", {250, 0, 0}, {1, 98, 126}, kInf);
       },
       0, {"NaN"}, ""},
      {"NaNInTheBedmap", inputs::data_csv(std::vector<inputs::Record>{
                             inputs::record_at("nan elevation", inputs::places::kPlateau)}),
       [](const std::string& d) {
         // The elevation and mask of the whole neighbourhood of the station.
         const std::string p = own_copy(d, kBedmap);
         put_region(p, "sh", {0, 0}, {6667, 6667}, kNaN);
         put_region(p, "icemask", {0, 0}, {6667, 6667}, kNaN);
       },
       0, {"           1           1 nan elevation           0\n"}, ""},

      // Observation tables assembled by hand.
      // A null name, longitude, elevation, value and method: the record is read with blanks and
      // zeros in their place.
      {"NullValues", table_with("5,,-80.0,,,,,1995,1,2000,12\n"), nullptr, 0,
       {"           2           5           -1\n", " nbr obs :           5 vs obs dep:         7136\n"}, ""},
      // Without its years the record is dropped.
      {"EarlySlash", table_with("5,\"cut short\",-80.0,20.0/ 3000,100.0,stake,1995,1,2000,12\n"), nullptr, 0,
       {"           1           1 plateau          -1\n           2           2 slope          -1\n",
        " nbr obs :           4 vs obs dep:         7136\n"},
       ""},
      {"QuoteLeftOpen", table_with("5,\"open name,-80.0,20.0,3000,100.0,stake,1995,1,2000,12\n"), nullptr, 1, {},
       "\"data.csv\", line 3: quoted text not closed on its line\n"},
      {"YearWithAPoint", table_with("5,\"pointed\",-80.0,20.0,3000,100.0,stake,1995.0,1,2000,12\n"), nullptr, 1, {},
       "\"data.csv\", line 3: cannot read \"1995.0\" as an integer\n"},
      {"BytesThatAreNotText", table_with(std::string("5,\"ok\",\x01\x02\xff\xfe") + '\0' + "\x7f,20.0,3000,100,stake,1995,1,2000,12\n"),
       nullptr, 1, {}, "\"data.csv\", line 3: cannot read \"??\xff\xfe??\" as a real\n"},
      {"LineOfTenMegabytes",
       table_with("5,\"" + std::string(10 << 20, 'N') + "\",-80.0,20.0,3000,100.0,stake,1995,1,2000,12" +
                  std::string(100, ',') + "\n"),
       nullptr, 0, {"           2           5\n " + std::string(80, 'N') + "\n          -1\n"}, ""},
      // Numbers at the ends of single precision: the position lies on no grid, so the station
      // is read and then left out by the selection.
      {"ExtremeNumbers", table_with("5,\"far away\",1e30,-1e30,3.4e38,-3.4e38,stake,1995,1,2000,12\n"), nullptr, 0,
       {" nbr obs :           5 vs obs dep:         7136\n", " nb_aws apres selec           4\n"}, ""},
      {"MoreRecordsThanSlots", many_records(7137), nullptr, 1, {},
       "\"data.csv\": more than 7136 observation records to keep, the capacity of the station table\n",
       [](const std::string& d) { EXPECT_EQ(inputs::read_file(d + "/nbsta.dat"), ""); }},
      {"AsManyRecordsAsSlots", many_records(7136), nullptr, 0, {}, ""},
      {"NoHeader", "", nullptr, 1, {}, "\"data.csv\", line 1: unexpected end of file\n"},

      // Outputs that cannot be written.
      // The files before it stay whole; the run ends before the next one.
      {"ReportOnAFullDisk", good_table(),
       [](const std::string& d) { fs::create_symlink("/dev/full", d + "/ZORdata_u.dat2"); }, 1, {},
       "cannot write \"ZORdata_u.dat2\": No space left on device\n",
       [](const std::string& d) {
         const std::string first = inputs::read_file(d + "/ZORdata_u.dat1");
         EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 4);
         EXPECT_FALSE(fs::exists(d + "/ZORdata_u.jnl"));
       }},
  };
  return all;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Hostile : public testing::TestWithParam<Case> {};

TEST_P(Hostile, EndsWithItsMessageAndStatus) {
  const Case& c = GetParam();
  const std::string dir = inputs::make_run_dir("hostile-" + c.name, c.table);
  if (c.harm) c.harm(dir);
  const testrun::Result r = testrun::run_varnok(dir);

  ASSERT_FALSE(r.signaled) << "signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.err);
  std::size_t from = 0;
  for (const std::string& fragment : c.out) {
    const auto at = r.out.find(fragment, from);
    EXPECT_NE(at, std::string::npos) << "missing on standard output: " << fragment << "\nits end:\n"
                                     << r.out.substr(r.out.size() > 800 ? r.out.size() - 800 : 0);
    if (at != std::string::npos) from = at + fragment.size();
  }
  if (r.status == 0) {
    // A run reported as complete has written its last report and its summary whole.
    const std::string dump = inputs::read_file(dir + "/nbobs_u.dat");
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), kGridLines);
    ASSERT_GE(r.out.size(), 69u);
    EXPECT_EQ(r.out.substr(r.out.size() - 69),
              " -------------------------------------------------------------------\n");
  }
  if (c.after) c.after(dir);
  if (!HasFailure()) fs::remove_all(dir);  // kept for a look when the case fails
}

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// The user a test becomes to meet file permissions: root passes over them. Null when the
// test does not run as root.
struct Unprivileged {
  uid_t uid;
  gid_t gid;
};
std::optional<Unprivileged> unprivileged_user() {
  if (geteuid() != 0) return std::nullopt;
  if (const passwd* pw = getpwnam("nobody"); pw != nullptr && pw->pw_uid != 0) return Unprivileged{pw->pw_uid, pw->pw_gid};
  return Unprivileged{65534, 65534};
}

constexpr int kCannotDropPrivileges = 124;

// A working folder that cannot be written: the first report cannot be created. The program
// runs from a copy inside the folder, entered before any privilege is dropped, so that an
// unprivileged user can run it wherever the build lies. Its pauses are answered on a terminal
// should it ever get that far.
TEST(HostileFolder, Unwritable) {
  const fs::path dir = inputs::make_run_dir("hostile-unwritable", good_table());
  fs::copy_file(VARNOK_BIN, dir / "varnok");
  fs::permissions(dir / "varnok", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  const std::optional<Unprivileged> user = unprivileged_user();
  if (user && chown(dir.c_str(), user->uid, user->gid) != 0) {
    const int error = errno;
    fs::remove_all(dir);
    GTEST_SKIP() << "running as root and no unprivileged user id can be had here: chown to " << user->uid << ": "
                 << std::strerror(error);
  }
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  const testrun::Result r = testrun::run_in_child(
      [&]() -> int {
        if (chdir(dir.c_str()) != 0) return 125;
        if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
          std::fprintf(stderr, "cannot become user %u: %s\n", static_cast<unsigned>(user->uid), std::strerror(errno));
          return kCannotDropPrivileges;
        }
        char program[] = "./varnok";
        char* argv[] = {program, nullptr};
        execv(program, argv);
        return 125;
      },
      testrun::Input::Terminal, "c\nc\n");
  fs::permissions(dir, fs::perms::owner_all);
  if (user && r.status == kCannotDropPrivileges) {
    fs::remove_all(dir);
    GTEST_SKIP() << "running as root and no unprivileged user id can be had here: " << r.err;
  }
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot create \"nbsta.dat\": Permission denied\n");
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
