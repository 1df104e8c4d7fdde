// Formatting speed of the text module: free-form reals and the one-value lines of the grid
// dumps (386 x 498 = 192,228 lines of (F8.2) per dump).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "textio.h"

namespace {

std::vector<float> sample_values(std::size_t n) {
  std::vector<float> v(n);
  unsigned state = 12345u;
  for (std::size_t k = 0; k < n; ++k) {
    state = state * 1664525u + 1013904223u;
    v[k] = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 2000.0f;  // -1000..1000
    if (k % 7 == 0) v[k] = -9999.0f;
    if (k % 11 == 0) v[k] *= 1.0e-6f;
  }
  return v;
}

void BM_FreeFormReal(benchmark::State& state) {
  const auto values = sample_values(4096);
  std::size_t k = 0;
  for (auto _ : state) {
    std::string line = textio::free_form({"Bias:        ", values[k % values.size()], "/", values[(k + 1) % values.size()]});
    benchmark::DoNotOptimize(line);
    ++k;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
  state.SetLabel("items = reals");
}
BENCHMARK(BM_FreeFormReal);

// One whole grid dump, built as the report writer builds it (argument 1: with the text's
// room reserved beforehand).
void BM_GridDumpF82(benchmark::State& state) {
  const auto values = sample_values(386 * 498);
  for (auto _ : state) {
    std::string text;
    if (state.range(0) != 0) text.reserve(values.size() * 9);
    for (float v : values) text += textio::fixed_form("(F8.2)", {v});
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  state.SetLabel("items = lines, one iteration = one dump");
}
BENCHMARK(BM_GridDumpF82)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same dump written line by line to a file (the null device).
void BM_GridDumpToFile(benchmark::State& state) {
  const auto values = sample_values(386 * 498);
  for (auto _ : state) {
    textio::OutputFile f("/dev/null");
    for (float v : values) f.fixed_line("(F8.2)", {v});
    f.close();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  state.SetLabel("items = lines, one iteration = one dump");
}
BENCHMARK(BM_GridDumpToFile)->Unit(benchmark::kMillisecond);

void BM_StationLine(benchmark::State& state) {
  for (auto _ : state) {
    std::string line = textio::fixed_form("(I4,A20,I2,3I6,5F8.2)",
                                          {17, "Dome C", 1, 64, 33, 10592, 12.3456f, 3233.0f, 10.0f, 0.025f, -0.375f});
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StationLine);

}  // namespace

BENCHMARK_MAIN();
