// The two whole-grid dumps (2 x 192,228 lines) and the pixel pass on a busy grid.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "quiet_stdout.h"
#include "read_obs.h"
#include "steps.h"
#include "testio.h"
#include "varnok_mod.h"


namespace {

using testio::InTempFolder;

// Every pixel holds a value, as after a run with stations everywhere.
void fill_grid() {
  reset_blocks();
  for (int j = 1; j <= NS2; ++j)
    for (int i = 1; i <= NS1; ++i) {
      para_stat.s_bias(i, j) = static_cast<float>(i - j) / 97.0f;
      para_stat.s_nb(i, j) = static_cast<float>((i + j) % 4);
    }
}

void BM_GridDumps(benchmark::State& state) {
  InTempFolder folder;
  fill_grid();
  for (auto _ : state) grid_dumps();
  state.SetItemsProcessed(state.iterations() * 2 * NS1 * NS2);
}
BENCHMARK(BM_GridDumps)->Unit(benchmark::kMillisecond);

// Station pass and pixel pass with the full 7136 stations spread over the grid.
void BM_StationAndPixelPass(benchmark::State& state) {
  InTempFolder folder;
  reset_blocks();
  auto& t = indic_25_5;
  t.nobs = NSTA;
  for (int k = 1; k <= NSTA; ++k) {
    t.i_stat(1, k) = 1 + (k * 7) % NS1;
    t.j_stat(1, k) = 1 + (k * 13) % NS2;
    t.a_obs(k) = 0.001f * static_cast<float>(k % 500);
    t.a_mod(k) = 0.002f * static_cast<float>(k % 300);
    t.a_sh(k) = static_cast<float>((k * 37) % 4200);
    t.shelf_flag(k) = k % 5 == 0 ? 1 : -1;
    para_stat.s_mask(t.i_stat(1, k), t.j_stat(1, k)) = 1.0f;
  }
  // The pass prints its pixel count: send it away while the benchmark runs.
  bench::QuietStdout quiet;
  for (auto _ : state) {
    count_log().open(COUNT_LOG);
    station_pass();
    pixel_pass();
  }
}
BENCHMARK(BM_StationAndPixelPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
