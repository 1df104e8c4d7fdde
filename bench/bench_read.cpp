// Reading a 6667 x 6667 float field through cf_read2d against a bare nc_get_vara_float of the
// same region into the same kind of buffer. The ratio of the two is printed at the end of the run:
// cf_read2d should cost one region read into the caller's field, nothing per value, no copy.
#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "libQX_fast.h"

namespace {

constexpr int N = 6667;
const std::string kPath = "/tmp/varnok_bench_read_" + std::to_string(getpid()) + ".nc";

void ok(int status, const char* what) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "%s: %s\n", what, nc_strerror(status));
    std::exit(2);
  }
}

// A 64-bit offset file with x, y and a float field sh(y, x), like the elevation grid.
void make_file() {
  int ncid = 0, dx = 0, dy = 0, vx = 0, vy = 0, vsh = 0;
  ok(nc_create(kPath.c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &ncid), "create");
  ok(nc_def_dim(ncid, "x", N, &dx), "def x");
  ok(nc_def_dim(ncid, "y", N, &dy), "def y");
  ok(nc_def_var(ncid, "x", NC_FLOAT, 1, &dx, &vx), "var x");
  ok(nc_def_var(ncid, "y", NC_FLOAT, 1, &dy, &vy), "var y");
  const int dims[2] = {dy, dx};
  ok(nc_def_var(ncid, "sh", NC_FLOAT, 2, dims, &vsh), "var sh");
  ok(nc_enddef(ncid), "enddef");
  std::vector<float> axis(N);
  for (int k = 0; k < N; ++k) axis[k] = -3333.0f + static_cast<float>(k);
  ok(nc_put_var_float(ncid, vx, axis.data()), "put x");
  ok(nc_put_var_float(ncid, vy, axis.data()), "put y");
  std::vector<float> field(static_cast<std::size_t>(N) * N);
  for (std::size_t k = 0; k < field.size(); ++k) field[k] = static_cast<float>(k % 4001);
  ok(nc_put_var_float(ncid, vsh, field.data()), "put sh");
  ok(nc_close(ncid), "close");
}

std::vector<float>& field() {
  static std::vector<float> f(static_cast<std::size_t>(N) * N);
  return f;
}

void BM_bare_nc_get_vara_float(benchmark::State& state) {
  int ncid = 0, varid = 0;
  ok(nc_open(kPath.c_str(), NC_NOWRITE, &ncid), "open");
  ok(nc_inq_varid(ncid, "sh", &varid), "varid");
  const std::size_t start[2] = {0, 0}, count[2] = {N, N};
  for (auto _ : state) {
    ok(nc_get_vara_float(ncid, varid, start, count, field().data()), "get");
    benchmark::DoNotOptimize(field().data());
    benchmark::ClobberMemory();
  }
  nc_close(ncid);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(N) * N * 4);
}

void BM_cf_read2d(benchmark::State& state) {
  cf_read2d(kPath, "sh", 1, N, N, 1, field());  // the first read opens and holds the file
  for (auto _ : state) {
    cf_read2d(kPath, "sh", 1, N, N, 1, field());
    benchmark::DoNotOptimize(field().data());
    benchmark::ClobberMemory();
  }
  cf_close(kPath);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(N) * N * 4);
}

// Both reads in turn, each timed, so that a change of load on the machine hits both alike.
void BM_interleaved(benchmark::State& state) {
  int ncid = 0, varid = 0;
  ok(nc_open(kPath.c_str(), NC_NOWRITE, &ncid), "open");
  ok(nc_inq_varid(ncid, "sh", &varid), "varid");
  const std::size_t start[2] = {0, 0}, count[2] = {N, N};
  cf_read2d(kPath, "sh", 1, N, N, 1, field());
  double bare = 0.0, cf = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ok(nc_get_vara_float(ncid, varid, start, count, field().data()), "get");
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    cf_read2d(kPath, "sh", 1, N, N, 1, field());
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    bare += std::chrono::duration<double>(t1 - t0).count();
    cf += std::chrono::duration<double>(t2 - t1).count();
  }
  cf_close(kPath);
  nc_close(ncid);
  state.counters["cf_over_bare"] = bare > 0 ? cf / bare : 0.0;
}

BENCHMARK(BM_bare_nc_get_vara_float)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_cf_read2d)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_interleaved)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();

// Console output plus the ratio of the two mean times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      const auto ratio = run.counters.find("cf_over_bare");
      if (ratio != run.counters.end()) interleaved_ = ratio->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto bare = times_.find("BM_bare_nc_get_vara_float");
    const auto cf = times_.find("BM_cf_read2d");
    if (bare != times_.end() && cf != times_.end() && bare->second > 0) {
      std::printf("cf_read2d / nc_get_vara_float (6667 x 6667 floats), separate runs: %.3f\n",
                  cf->second / bare->second);
    }
    if (interleaved_ > 0) {
      std::printf("cf_read2d / nc_get_vara_float (6667 x 6667 floats), interleaved:   %.3f\n",
                  interleaved_);
    }
  }

 private:
  std::map<std::string, double> times_;
  double interleaved_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  make_file();
  {  // one read first, so that both measurements start from a warm page cache
    int ncid = 0, varid = 0;
    const std::size_t start[2] = {0, 0}, count[2] = {N, N};
    ok(nc_open(kPath.c_str(), NC_NOWRITE, &ncid), "open");
    ok(nc_inq_varid(ncid, "sh", &varid), "varid");
    ok(nc_get_vara_float(ncid, varid, start, count, field().data()), "get");
    nc_close(ncid);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::remove(kPath.c_str());
  return 0;
}
