// libFuzzer target: see fuzzcases::description_file.
#include <cstddef>
#include <cstdint>

#include "fuzz_cases.h"

// Called once before any input; prepare(true) installs the stop hook and silences standard output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzcases::prepare(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcases::description_file(data, size);
  return 0;
}
