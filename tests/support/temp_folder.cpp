// Apart from the rest of testio: the benchmarks use it without the test framework.
#include <stdlib.h>

#include <stdexcept>

#include "testio.h"

namespace testio {

InTempFolder::InTempFolder() : old_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnok_test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::filesystem::current_path(dir_);
}

InTempFolder::~InTempFolder() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace testio
