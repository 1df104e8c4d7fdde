// libFuzzer target: see fuzzcases::station_records.
#include <cstddef>
#include <cstdint>

#include "fuzz_cases.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzcases::prepare(true);
  return 0;
}

// The Outcome is dropped, so a caught stop counts as a normal end; only aborts and crashes report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcases::station_records(data, size);
  return 0;
}
