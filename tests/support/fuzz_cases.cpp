#include "fuzz_cases.h"

#include <dirent.h>
#include <netcdf.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libQX_fast.h"
#include "textio.h"

namespace fuzzcases {
namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "fuzz case: broken invariant: %s\n", what);
  std::abort();
}

void throw_stop(std::string_view message, int status) {
  // Every stop that the data can cause is a failure: it must not report success.
  if (status == 0) fault("a stop with exit status 0");
  throw FuzzStop{std::string(message), status};
}

// A folder of this process for the files the cases write, removed at exit.
const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path d = std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
                              ("varnok-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch(), ec);
    });
    return d;
  }();
  return dir;
}

std::string write_input(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const std::string path = (scratch() / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fault("cannot write the input file");
  if (size > 0 && std::fwrite(data, 1, size, f) != size) fault("cannot write the input file");
  if (std::fclose(f) != 0) fault("cannot write the input file");
  return path;
}

int anchor_id = -1;  // see keep_netcdf_warm

// The library's process-wide state back to "nothing held, nothing described". A stop can leave
// netCDF files open (the held file, a file being created): every netCDF id still open in this
// process is dropped, so that descriptors do not run out over millions of inputs.
void reset_library() {
  for (int k = 1; k <= 256; ++k)
    if ((k << 16) != anchor_id) nc_abort(k << 16);
  cf_file_creati.OPENid = 0;
  cf_file_creatc.OPENname.assign("");
  cf_ini_file("", "");
}

// The file descriptors open in this process (not counting the one that lists them).
std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != ::dirfd(dir)) fds.insert(fd);
  }
  ::closedir(dir);
  return fds;
}

// A stop ends the process in a real run, which closes every file; here the routine that stopped
// may have left one open (a stream of its own). Its descriptor is closed, so that a long fuzzing
// run does not run out of them.
void close_left_open(const std::set<int>& before) {
  for (int fd : open_descriptors())
    if (before.count(fd) == 0) ::close(fd);
}

template <class Body>
Outcome guarded(Body body) {
  Outcome outcome;
  const std::set<int> before = open_descriptors();
  try {
    body(outcome.completed);
  } catch (FuzzStop& s) {
    outcome.stop = std::move(s);
  }
  reset_library();
  if (outcome.stop) close_left_open(before);
  return outcome;
}

void ok(int status, const char* what) {
  if (status == NC_NOERR) return;
  std::fprintf(stderr, "netCDF seed: %s: %s\n", what, nc_strerror(status));
  fault("cannot write a netCDF seed");
}

void write_seed(const std::string& path, int mode, bool netcdf4) {
  int nc = 0;
  ok(nc_create(path.c_str(), mode | NC_CLOBBER, &nc), "create");
  int time = 0, lev = 0, y = 0, x = 0;
  ok(nc_def_dim(nc, "time", NC_UNLIMITED, &time), "time");
  ok(nc_def_dim(nc, "lev", 2, &lev), "lev");
  ok(nc_def_dim(nc, "y", 3, &y), "y");
  ok(nc_def_dim(nc, "x", 4, &x), "x");
  const std::string title = "seed";
  ok(nc_put_att_text(nc, NC_GLOBAL, "title", title.size(), title.c_str()), "title");

  int vt = 0, vl = 0, vy = 0, vx = 0, f1 = 0, f2 = 0, f3 = 0, f4 = 0;
  ok(nc_def_var(nc, "time", NC_FLOAT, 1, &time, &vt), "def time");
  ok(nc_def_var(nc, "lev", NC_FLOAT, 1, &lev, &vl), "def lev");
  ok(nc_def_var(nc, "y", NC_FLOAT, 1, &y, &vy), "def y");
  ok(nc_def_var(nc, "x", NC_DOUBLE, 1, &x, &vx), "def x");
  ok(nc_def_var(nc, "f1", NC_FLOAT, 1, &x, &f1), "def f1");
  const int d2[] = {y, x};
  ok(nc_def_var(nc, "f2", NC_DOUBLE, 2, d2, &f2), "def f2");
  const int d3[] = {time, y, x};
  ok(nc_def_var(nc, "f3", NC_SHORT, 3, d3, &f3), "def f3");
  const int d4[] = {time, lev, y, x};
  ok(nc_def_var(nc, "f4", NC_FLOAT, 4, d4, &f4), "def f4");
  const std::string units = "kg m-2";
  ok(nc_put_att_text(nc, f2, "units", units.size(), units.c_str()), "units");
  if (netcdf4) {
    ok(nc_def_var_deflate(nc, f3, 1, 1, 4), "deflate");
    const size_t chunks[] = {1, 1, 3, 2};
    ok(nc_def_var_chunking(nc, f4, NC_CHUNKED, chunks), "chunking");
  }
  ok(nc_enddef(nc), "enddef");

  const float tv[] = {0.5f, 1.5f}, lv[] = {1, 2}, yv[] = {-1, 0, 1};
  const double xv[] = {10, 20, 30, 40};
  const size_t start0[] = {0}, two[] = {2};
  ok(nc_put_vara_float(nc, vt, start0, two, tv), "put time");
  ok(nc_put_var_float(nc, vl, lv), "put lev");
  ok(nc_put_var_float(nc, vy, yv), "put y");
  ok(nc_put_var_double(nc, vx, xv), "put x");
  std::vector<float> v(2 * 2 * 3 * 4);
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<float>(k) * 0.25f - 3.0f;
  ok(nc_put_var_float(nc, f1, v.data()), "put f1");
  ok(nc_put_var_float(nc, f2, v.data()), "put f2");
  const size_t s3[] = {0, 0, 0}, c3[] = {2, 3, 4};
  ok(nc_put_vara_float(nc, f3, s3, c3, v.data()), "put f3");
  const size_t s4[] = {0, 0, 0, 0}, c4[] = {2, 2, 3, 4};
  ok(nc_put_vara_float(nc, f4, s4, c4, v.data()), "put f4");
  ok(nc_close(nc), "close");
}

}  // namespace

std::vector<std::string> write_netcdf_seeds(const std::string& folder) {
  const std::vector<std::string> paths = {folder + "/classic.nc", folder + "/offset64.nc",
                                          folder + "/cdf5.nc", folder + "/netcdf4.nc"};
  write_seed(paths[0], 0, false);
  write_seed(paths[1], NC_64BIT_OFFSET, false);
  write_seed(paths[2], NC_64BIT_DATA, false);
  write_seed(paths[3], NC_NETCDF4, true);
  return paths;
}

void prepare(bool quiet) {
  static const bool done = [quiet] {
    textio::set_stop_hook(throw_stop);
    if (quiet && std::freopen("/dev/null", "w", stdout) == nullptr) fault("cannot silence stdout");
    return true;
  }();
  (void)done;
}

Outcome station_records(const std::uint8_t* data, std::size_t size) {
  prepare(false);
  const std::string path = write_input("data.csv", data, size);
  Outcome outcome = guarded([&](int& completed) {
    int num = 0, yr1 = 0, mm1 = 0, yr2 = 0, mm2 = 0;
    float lat = 0, lon = 0, sh = 0, obs = 0;
    std::string name(80, ' '), method(80, ' ');
    using T = textio::RecordReader::Target;
    const std::array<T, 11> targets = {T::integer(num), T::text(name),   T::real(lat),
                                       T::real(lon),    T::real(sh),     T::real(obs),
                                       T::text(method), T::integer(yr1), T::integer(mm1),
                                       T::integer(yr2), T::integer(mm2)};
    textio::RecordReader reader(path);
    reader.skip_line();
    while (reader.read(targets)) {
      if (name.size() != 80 || method.size() != 80) fault("a text target changed its length");
      ++completed;
    }
  });
  // A diagnostic of the reader names the file it was reading.
  if (outcome.stop && outcome.stop->message.find(path) == std::string::npos)
    fault("a stop of the record reader without the file name");
  return outcome;
}

Outcome description_file(const std::uint8_t* data, std::size_t size) {
  prepare(false);
  const std::string path = write_input("vars.txt", data, size);
  const std::string created = (scratch() / "described.nc").string();
  return guarded([&](int& completed) {
    std::string fname = path;
    fname.resize(200, ' ');
    cf_ini_file(created, "fuzz");
    const std::array<float, 3> xs = {1, 2, 3};
    const std::array<float, 2> ys = {1, 2};
    cf_create_dim("time", "days", 0, {});
    cf_create_dim("x", "km", 3, xs);
    cf_create_dim("y", "km", 2, ys);
    cf_create_var_via_file(fname);
    const int n = cf_file_creati.NUMvar;
    if (n < 0 || n > CF_MAXVAR) fault("variable count outside the tables");
    completed = n;
    cf_create_file(created);
  });
}

// netCDF allocates (and the sanitizer fills) its table of open files whenever the first file
// opens, and frees it when the last one closes; one file held open for the whole process spares
// that work on every input.
void keep_netcdf_warm() {
  if (anchor_id != -1) return;
  const std::string anchor = scratch().string() + "/classic.nc";
  write_seed(anchor, 0, false);
  if (nc_open(anchor.c_str(), NC_NOWRITE, &anchor_id) != NC_NOERR) fault("cannot open a seed file");
}

Outcome netcdf_fields(const std::uint8_t* data, std::size_t size) {
  prepare(false);
  keep_netcdf_warm();
  const std::string path = write_input("field.nc", data, size);
  struct Read {
    const char* var;
    int itime, Ni, Nj, ilev;
  };
  static constexpr Read kReads[] = {
      {"f1", 1, 4, 1, 1},  {"f2", 1, 4, 3, 1}, {"f3", 2, 4, 3, 1}, {"f4", 2, 4, 3, 2},
      {"f4", 1, 4, 3, 0},  {"f2", 1, 6, 5, 1}, {"f3", 1, 7, 2, 1}, {"f1", 1, 9, 1, 1},
      {"none", 1, 4, 3, 1}};
  Outcome outcome;
  for (const Read& r : kReads) {
    // Each read on its own: a stop in one leaves the file held, as a later read would find it.
    try {
      constexpr float kUntouched = -12345.0f;
      std::vector<float> field(static_cast<std::size_t>(r.Ni) * static_cast<std::size_t>(r.Nj),
                               kUntouched);
      cf_read2d(path, r.var, r.itime, r.Ni, r.Nj, r.ilev, field);
      ++outcome.completed;
    } catch (FuzzStop& s) {
      outcome.stop = std::move(s);
      if (cf_file_creati.OPENid == 0) break;  // the file does not open: every read would stop there
    }
  }
  // The fuzzer sees coverage of this code only, not of netCDF's: one branch per on-disk format
  // keeps an input of each format in its corpus.
  int format = 0;
  if (cf_file_creati.OPENid >= 1 && nc_inq_format(cf_file_creati.OPENid, &format) == NC_NOERR) {
    static volatile int seen[8];
    switch (format) {
      case NC_FORMAT_CLASSIC: seen[1] = seen[1] + 1; break;
      case NC_FORMAT_64BIT_OFFSET: seen[2] = seen[2] + 1; break;
      case NC_FORMAT_CDF5: seen[3] = seen[3] + 1; break;
      case NC_FORMAT_NETCDF4: seen[4] = seen[4] + 1; break;
      case NC_FORMAT_NETCDF4_CLASSIC: seen[5] = seen[5] + 1; break;
      default: seen[0] = seen[0] + 1; break;
    }
  }
  reset_library();
  return outcome;
}

}  // namespace fuzzcases
