// libFuzzer target: see fuzzcases::netcdf_fields.
#include <cstddef>
#include <cstdint>

#include "fuzz_cases.h"

// A damaged header can make netCDF ask for gigabytes or terabytes; under the sanitizer it gets a
// null pointer at once and reports the error, as a run without sanitizers does, instead of the
// sanitizer stopping or spending minutes filling the memory.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzcases::prepare(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcases::netcdf_fields(data, size);
  return 0;
}
