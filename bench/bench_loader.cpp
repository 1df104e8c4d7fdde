// The monthly loading (348 monthly fields into the daily archive) and the model value at 7136
// stations of 29-year periods.
#include <benchmark/benchmark.h>

#include <netcdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "calendar.h"
#include "quiet_stdout.h"
#include "smb_file.h"
#include "smb_loader.h"
#include "steps.h"
#include "varnok_mod.h"

namespace {

using bench::QuietStdout;

// A monthly file of 432 steps ("SMB"(time, y, x) with its coordinate variables), made once.
std::string monthly_file() {
  static const std::string path = [] {
    const std::string dir = "/tmp/varnok_bench_loader";
    mkdir(dir.c_str(), 0755);
    const std::string file = dir + "/TUL_SMB.nc";
    gridfix::write_smb_file(file, 432, [](int i, int j, int t) {
      const std::size_t c = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(NM1) * (j - 1);
      return 1.0e-5f * static_cast<float>((c * 7 + t) % 1000);
    });
    return file;
  }();
  return path;
}

// The first load also pays for the first touch of the archive's 524 MB (page faults); the
// following ones show the loading itself.
void BM_LoadMonths(benchmark::State& state) {
  const std::string file = monthly_file();
  allocate_daily_archive();
  run.fnamnc.assign(file);
  QuietStdout quiet;
  if (state.range(0) == 0) load_months();  // warm: archive already touched
  for (auto _ : state) {
    load_months();
    benchmark::DoNotOptimize(m_smb_y.data);
  }
  state.counters["months"] = 348;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(DailyArchive::count * sizeof(float)));
}
BENCHMARK(BM_LoadMonths)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();  // cold
BENCHMARK(BM_LoadMonths)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();                 // warm

void fill_archive() {
  static bool filled = false;
  allocate_daily_archive();
  if (filled) return;
  for (std::size_t c = 0; c < DailyArchive::count; ++c) m_smb_y.data[c] = 1.0e-3f * static_cast<float>(c % 4099);
  filled = true;
}

// Stations spread over the model grid, four pixels each within 5 cells, periods of `years`
// years ending in 2015.
void place_stations(int nobs, int years) {
  auto& st = indic_25_5;
  std::uint32_t r = 2024;
  auto next = [&](std::uint32_t n) {
    r = r * 1664525u + 1013904223u;
    return static_cast<int>((r >> 8) % n);
  };
  for (int k = 1; k <= nobs; ++k) {
    st.a_yr1(k) = 2015 - years + 1;
    st.a_yr2(k) = 2015;
    st.a_dj1(k) = 1;
    st.a_dj2(k) = 365;
    const int i0 = 1 + next(NM1), j0 = 1 + next(NM2);
    for (int n = 1; n <= 4; ++n) {
      st.i_pix(n, k) = std::clamp(i0 + next(11) - 5, 1, NM1);
      st.j_pix(n, k) = std::clamp(j0 + next(11) - 5, 1, NM2);
      st.d_pix(n, k) = 1.0f + static_cast<float>(next(50));
    }
    st.a_name(k).assign("station");
  }
  st.nobs = nobs;
  param_25.sh25.fill(10.0f);
}

void BM_Extrapol2(benchmark::State& state) {
  fill_archive();
  place_stations(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  QuietStdout quiet;
  for (auto _ : state) {
    extrapol2();
    benchmark::DoNotOptimize(indic_25_5.a_mod.v.data());
  }
  state.counters["stations"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Extrapol2)->Args({7136, 29})->Args({7136, 1})->Args({1000, 29})->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: the same sums one station and one pixel at a time, which reads one value per
// day plane of the archive.
void BM_PeriodSumsOneAtATime(benchmark::State& state) {
  fill_archive();
  const int nobs = static_cast<int>(state.range(0));
  place_stations(nobs, 29);
  const auto& st = indic_25_5;
  for (auto _ : state) {
    float total = 0.0f;
    for (int k = 1; k <= nobs; ++k)
      for (int n = 1; n <= 4; ++n) {
        float s = 0.0f;
        for (int y = st.a_yr1(k); y <= st.a_yr2(k); ++y)
          for (int d = 1; d <= 365 + leap(y); ++d) s = s + m_smb_y(st.i_pix(n, k), st.j_pix(n, k), d, y - 1986);
        total += s;
      }
    benchmark::DoNotOptimize(total);
  }
  state.counters["stations"] = static_cast<double>(nobs);
}
BENCHMARK(BM_PeriodSumsOneAtATime)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
