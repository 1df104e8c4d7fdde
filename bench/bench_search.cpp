// Nearest-pixel search on both mask grids for a full station table (7136 stations): the plain
// scan against the indexed search, in one run, with the speed-up and a check that every
// station gets the same pixel and distance from both.
//
//   bench_search            (about 80 s in a release build: the plain scans are that slow)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "search.h"
#include "varnok_mod.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Found {
  float d;
  int i, j;
};

// A mask grid like the program's: 386 x 498 pixels of 12.5 km around the pole, an ice sheet
// of about 2300 km radius with a ragged edge, a few GLM 2 pixels.
void fill_grids() {
  reset_blocks();
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int j = 1; j <= NS2; ++j) {
    for (int i = 1; i <= NS1; ++i) {
      const double x = (i - 193.5) * 12.5, y = (j - 249.5) * 12.5;
      const double r = std::hypot(x, y), az = std::atan2(y, x);
      const float lon = static_cast<float>(az * 180.0 / kPi);
      const float lat = static_cast<float>(-90.0 + r / 6371.0 * 180.0 / kPi);
      const double edge = 2300.0 + 300.0 * std::sin(3.0 * az) + 120.0 * std::sin(11.0 * az);
      float glm = r < edge ? 1.0f : 0.0f;
      if (glm == 1.0f && u(rng) < 0.01) glm = 2.0f;
      param_10km.lon10(i, j) = para_stat.s_lon(i, j) = to_radians(lon);
      param_10km.lat10(i, j) = para_stat.s_lat(i, j) = to_radians(lat);
      const bool cap = lat <= -89.5f;
      param_10km.glm1(i, j) = param_10km.glm2(i, j) = cap ? 1.0f : glm;
      param_10km.mask10(i, j) = (cap || glm == 1.0f) ? 1.0f : 0.0f;
      para_stat.s_glm(i, j) = glm;
      para_stat.s_mask(i, j) = glm >= 1.0f ? 1.0f : 0.0f;
    }
  }
  // Stations: most on the ice, some near its edge or out at sea.
  auto& t = indic_25_5;
  t.nobs = NSTA;
  for (int k = 1; k <= NSTA; ++k) {
    const double lat = k % 10 == 0 ? -75.0 + 20.0 * u(rng) : -90.0 + 25.0 * u(rng);
    t.a_lon(k) = to_radians(static_cast<float>(-180.0 + 360.0 * u(rng)));
    t.a_lat(k) = to_radians(static_cast<float>(lat));
  }
}

using search::view_10km;
using search::view_stat;

std::vector<Found> scan_10km, scan_stat;
double scan_seconds = 0.0, indexed_seconds = 0.0, build_seconds = 0.0;  // wall clock
double scan_cpu = 0.0, indexed_cpu = 0.0;                             // processor time
long mismatches = -1;

// Processor time of this process: steadier than the wall clock on a shared machine.
double cpu_now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_FullScanBothMaskGrids(benchmark::State& state) {
  fill_grids();
  const auto g10 = view_10km(), gs = view_stat();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    scan_10km.assign(NSTA + 1, {});
    scan_stat.assign(NSTA + 1, {});
    for (int k = 1; k <= NSTA; ++k) {
      const float lon = indic_25_5.a_lon(k), lat = indic_25_5.a_lat(k);
      Found a{5000.0f, 0, 0}, b{5000.0f, 0, 0};
      search::full_scan(g10, lon, lat, a.d, a.i, a.j);
      search::full_scan(gs, lon, lat, b.d, b.i, b.j);
      scan_10km[k] = a;
      scan_stat[k] = b;
    }
    scan_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    scan_cpu = cpu_now() - c0;
  }
  state.counters["ms_per_station_and_grid"] = 1e3 * scan_seconds / (2.0 * NSTA);
}

void BM_IndexedBothMaskGrids(benchmark::State& state) {
  fill_grids();
  auto& t = indic_25_5;
  double total = 0.0, total_cpu = 0.0, total_build = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    index_10km_grid();  // building the index is part of the cost
    index_stat_grid();
    total_build += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (int k = 1; k <= NSTA; ++k) {
      t.d_pix(1, k) = 5000.0f;
      nearste_pixel_10km(1, k);
      t.d_stat(1, k) = 5000.0f;
      nearste_pixel_s(1, k);
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total_cpu += cpu_now() - c0;
  }
  indexed_seconds = total / static_cast<double>(state.iterations());
  indexed_cpu = total_cpu / static_cast<double>(state.iterations());
  build_seconds = total_build / static_cast<double>(state.iterations());
  if (!scan_10km.empty()) {
    mismatches = 0;
    for (int k = 1; k <= NSTA; ++k) {
      const Found& a = scan_10km[k];
      const Found& b = scan_stat[k];
      if (a.d != t.d_pix(1, k) || a.i != t.i_pix(1, k) || a.j != t.j_pix(1, k)) ++mismatches;
      if (b.d != t.d_stat(1, k) || b.i != t.i_stat(1, k) || b.j != t.j_stat(1, k)) ++mismatches;
    }
    state.counters["speedup"] = scan_seconds / indexed_seconds;
    state.counters["mismatches"] = static_cast<double>(mismatches);
  }
  state.counters["us_per_station_and_grid"] = 1e6 * indexed_seconds / (2.0 * NSTA);
}

// First model pixel of every station (126 x 98 cells of 50 km): the plain scan against the index.
void fill_model_grid() {
  for (int j = 1; j <= NM2; ++j) {
    for (int i = 1; i <= NM1; ++i) {
      const double x = (i - 63.5) * 50.0, y = (j - 49.5) * 50.0;
      const double r = std::hypot(x, y);
      param_25.lon25(i, j) = to_radians(static_cast<float>(std::atan2(y, x) * 180.0 / kPi));
      param_25.lat25(i, j) = to_radians(static_cast<float>(-90.0 + r / 6371.0 * 180.0 / kPi));
      param_25.sol25(i, j) = r < 2600.0 ? 1.0f : 0.0f;
      param_25.msk25(i, j) = r < 2500.0 ? 1.0f : 0.0f;
    }
  }
}

void BM_ModelRankOne(benchmark::State& state) {
  fill_grids();
  fill_model_grid();
  const bool indexed = state.range(0) == 1;
  const search::GridView g = search::view_model();
  auto& t = indic_25_5;
  for (auto _ : state) {
    if (indexed) index_model_grid();
    for (int k = 1; k <= NSTA; ++k) {
      t.d_pix(1, k) = 5000.0f;
      if (indexed)
        nearste_pixel(1, k);
      else
        search::full_scan(g, t.a_lon(k), t.a_lat(k), t.d_pix(1, k), t.i_pix(1, k), t.j_pix(1, k));
    }
  }
  state.SetLabel(indexed ? "indexed" : "full scan");
}

BENCHMARK(BM_ModelRankOne)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScanBothMaskGrids)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IndexedBothMaskGrids)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (scan_seconds > 0.0 && indexed_seconds > 0.0) {
    std::printf("7136 stations x 2 mask grids: full scan %.2f s, indexed %.3f s (of which index build %.3f s); "
                "speed-up %.0fx wall clock, %.0fx processor time; stations with a different result: %ld\n",
                scan_seconds, indexed_seconds, build_seconds, scan_seconds / indexed_seconds,
                scan_cpu / indexed_cpu, mismatches);
  }
  return mismatches > 0 ? 1 : 0;
}
