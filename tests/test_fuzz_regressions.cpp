// Replays every input the fuzzers once failed on (tests/fuzz/regressions/<target>/), and the
// seed inputs (the netCDF ones written afresh), through the same code as the fuzz targets. Each must end normally or with a stop
// of non-zero status (the cases abort on anything else); in the sanitizer build a read or write
// outside an array fails the test too. An input with a companion "<input>.expect" must end as
// that file says: "stop <status>: <message>" or "completed <n>", with the scratch input file's
// path written as <input>.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_cases.h"
#include "ncfix.h"

namespace fs = std::filesystem;

// A damaged header can make netCDF ask for gigabytes or terabytes; under the sanitizer it gets a
// null pointer at once and reports the error, as a run without sanitizers does, instead of the
// sanitizer stopping or spending minutes filling the memory.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

namespace {

const fs::path kFuzzDir = fs::path(__FILE__).parent_path() / "fuzz";

using Case = std::function<fuzzcases::Outcome(const std::uint8_t*, std::size_t)>;

struct Target {
  const char* name;
  Case run;
};
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

const Target kTargets[] = {
    {"record_reader", fuzzcases::station_records},
    {"description", fuzzcases::description_file},
    {"read2d", fuzzcases::netcdf_fields},
};

std::vector<fs::path> inputs_of(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() != ".expect") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The outcome in the words of an .expect file, the scratch folder's path replaced.
std::string describe(const fuzzcases::Outcome& o) {
  if (!o.stop) return "completed " + std::to_string(o.completed);
  std::string m = o.stop->message;
  const auto at = m.find("/varnok-fuzz-");
  if (at != std::string::npos) {
    auto begin = m.rfind('"', at);
    begin = begin == std::string::npos ? m.rfind(' ', at) + 1 : begin + 1;
    auto end = m.find_first_of("\" ", at);
    if (end == std::string::npos) end = m.size();
    m.replace(begin, end - begin, "<input>");
  }
  return "stop " + std::to_string(o.stop->status) + ": " + m;
}

class FuzzRegressions : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, EveryKeptInputEndsCleanly) {
  const Target& t = GetParam();
  std::vector<fs::path> files = inputs_of(kFuzzDir / "regressions" / t.name);
  const std::vector<fs::path> seeds = inputs_of(kFuzzDir / "seeds" / t.name);
  files.insert(files.end(), seeds.begin(), seeds.end());
  if (std::string(t.name) == "read2d") {
    const fs::path dir = fs::path(TEST_DATA_DIR) / "fuzz_seeds";
    fs::create_directories(dir);
    for (const std::string& p : fuzzcases::write_netcdf_seeds(dir.string())) files.emplace_back(p);
  }
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    const std::string bytes = ncfix::slurp(f.string());
    const auto outcome = t.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (outcome.stop) {
      EXPECT_NE(outcome.stop->status, 0);
    }
    fs::path expect = f;
    expect += ".expect";
    if (fs::exists(expect)) {
      std::string want = ncfix::slurp(expect.string());
      while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
      EXPECT_EQ(describe(outcome), want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

}  // namespace
