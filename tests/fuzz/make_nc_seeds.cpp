// Writes the seed corpus of the netCDF fuzz target into a folder: one small valid file per
// on-disk format (see fuzzcases::write_netcdf_seeds).
//
//   make_nc_seeds <folder>
#include <cstdio>

#include "fuzz_cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_nc_seeds <folder>\n");
    return 2;
  }
  fuzzcases::write_netcdf_seeds(argv[1]);
  return 0;
}
