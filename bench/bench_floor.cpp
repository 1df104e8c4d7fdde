// bench_floor: the input floor of a whole run. It reads exactly the netCDF variables a run of
// varnok reads, in the same order and at the same time steps, with bare netCDF-C calls into
// buffers held until the end, and reads "data.csv" line by line. Nothing else: no checks beyond
// the status of each call, no conversion, no output files. A run cannot be faster than this.
//
//   bench_floor [--large-pages] <folder>
//
// Prints one line per input, "floor <input> <seconds>", then "floor total <seconds>".
// --large-pages asks the kernel for large pages for the buffers (madvise), as a program that
// knows it fills hundreds of MB at once may: on machines where the first touch of memory is
// dear, most of a bare read of the Bedmap2 grid is the faulting-in of its two buffers.
#include <netcdf.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void ok(int status, const std::string& what) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "bench_floor: %s: %s\n", what.c_str(), nc_strerror(status));
    std::exit(2);
  }
}

struct FreeDeleter {
  void operator()(float* p) const { std::free(p); }
};
// Every buffer stays alive until the end, as the grids of a run do.
std::vector<std::unique_ptr<float[], FreeDeleter>> held;
bool large_pages = false;

float* buffer(std::size_t n) {
  constexpr std::size_t LARGE = std::size_t{2} << 20;
  const std::size_t bytes = (n * sizeof(float) + LARGE - 1) / LARGE * LARGE;
  float* p = static_cast<float*>(large_pages ? std::aligned_alloc(LARGE, bytes) : std::malloc(n * sizeof(float)));
  if (p == nullptr) {
    std::fprintf(stderr, "bench_floor: out of memory\n");
    std::exit(2);
  }
  if (large_pages) madvise(p, bytes, MADV_HUGEPAGE);
  held.emplace_back(p);
  return p;
}

// Reads the variable's region: the whole of every dimension but time, which is given one step.
void read_var(int ncid, const char* name, int time_step = -1, float* into = nullptr) {
  int varid = 0, ndims = 0;
  ok(nc_inq_varid(ncid, name, &varid), name);
  ok(nc_inq_varndims(ncid, varid, &ndims), name);
  int dimids[NC_MAX_VAR_DIMS];
  ok(nc_inq_vardimid(ncid, varid, dimids), name);
  size_t start[NC_MAX_VAR_DIMS] = {}, count[NC_MAX_VAR_DIMS] = {};
  std::size_t n = 1;
  for (int d = 0; d < ndims; ++d) {
    ok(nc_inq_dimlen(ncid, dimids[d], &count[d]), name);
    if (d == 0 && time_step >= 0 && ndims == 3) {
      start[0] = static_cast<size_t>(time_step);
      count[0] = 1;
    }
    n *= count[d];
  }
  if (into == nullptr) into = buffer(n);
  ok(nc_get_vara_float(ncid, varid, start, count, into), name);
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (argc == 3 && std::string(argv[1]) == "--large-pages") large_pages = true, ++arg;
  if (argc - arg != 1) {
    std::fprintf(stderr, "usage: bench_floor [--large-pages] <folder>\n");
    return 2;
  }
  const std::string dir = std::string(argv[arg]) + "/";
  const auto t_start = Clock::now();
  int ncid = 0;

  auto t0 = Clock::now();
  ok(nc_open((dir + "bedmap2.nc").c_str(), NC_NOWRITE, &ncid), "bedmap2.nc");
  for (const char* v : {"x", "y", "sh", "icemask"}) read_var(ncid, v);
  ok(nc_close(ncid), "bedmap2.nc");
  std::printf("floor bedmap2.nc %.6f\n", seconds_since(t0));

  t0 = Clock::now();
  std::FILE* csv = std::fopen((dir + "data.csv").c_str(), "r");
  if (csv == nullptr) {
    std::perror("bench_floor: data.csv");
    return 2;
  }
  char* line = nullptr;
  size_t cap = 0;
  long lines = 0;
  while (getline(&line, &cap, csv) >= 0) ++lines;
  std::free(line);
  std::fclose(csv);
  std::printf("floor data.csv %.6f\n", seconds_since(t0));

  // The mask file is read for the selection grid (LON, LAT, GLM twice), then for the
  // statistics grid, through one open file.
  t0 = Clock::now();
  ok(nc_open((dir + "Dorvex_mask.nc").c_str(), NC_NOWRITE, &ncid), "Dorvex_mask.nc");
  for (const char* v : {"LON", "LAT", "GLM", "GLM", "LON", "LAT", "GLM"}) read_var(ncid, v);
  ok(nc_close(ncid), "Dorvex_mask.nc");
  std::printf("floor Dorvex_mask.nc %.6f\n", seconds_since(t0));

  t0 = Clock::now();
  ok(nc_open((dir + "TULcst-AN50km-126x98.cdf").c_str(), NC_NOWRITE, &ncid), "TULcst-AN50km-126x98.cdf");
  for (const char* v : {"LON", "LAT", "SOL", "ICE", "XX", "YY"}) read_var(ncid, v);
  ok(nc_close(ncid), "TULcst-AN50km-126x98.cdf");
  std::printf("floor TULcst-AN50km-126x98.cdf %.6f\n", seconds_since(t0));

  // One month at a time into one field, January 1987 (step 85 counted from 1) to December 2015.
  t0 = Clock::now();
  ok(nc_open((dir + "TUL_SMB.nc").c_str(), NC_NOWRITE, &ncid), "TUL_SMB.nc");
  float* month = buffer(126 * 98);
  for (int step = 85; step <= 432; ++step) read_var(ncid, "SMB", step - 1, month);
  ok(nc_close(ncid), "TUL_SMB.nc");
  std::printf("floor TUL_SMB.nc %.6f\n", seconds_since(t0));

  std::printf("floor total %.6f\n", seconds_since(t_start));
  std::printf("floor data.csv lines %ld\n", lines);
  return 0;
}
