// The bodies of the fuzz targets, shared by the libFuzzer programs (tests/fuzz/) and by the
// regression test that replays every input the fuzzers once failed on.
//
// Each case takes arbitrary bytes, puts them where the code under test reads them from (a file)
// and drives that code. A stop of the run (textio::stop) does not end the process here: the
// stop hook turns it into a FuzzStop exception that the case catches and returns, after putting
// the library's process-wide state back as it was (no held file, no description), so that one
// input cannot change how the next one is read. A crash, a sanitizer report, a hang or a broken
// invariant (the case aborts) is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzcases {

// A stop of the run, caught.
struct FuzzStop {
  std::string message;
  int status;
};

// What became of one input: the stop that ended it, if any, and how many units of work (records,
// variables, fields) were completed before.
struct Outcome {
  std::optional<FuzzStop> stop;
  int completed = 0;
};

// Installs the stop hook (once). With quiet set, standard output goes to /dev/null so that the
// library's messages do not flood a fuzzing run.
void prepare(bool quiet);

// "data.csv" text read with the eleven targets of a station record, header skipped, record by
// record to the end of the file.
Outcome station_records(const std::uint8_t* data, std::size_t size);

// A variable description file appended to a fresh description (time, x, y), then, when the
// reading succeeds, the file created from it in a scratch folder.
Outcome description_file(const std::uint8_t* data, std::size_t size);

// A netCDF file read through cf_read2d: the 1-D, 2-D, 3-D and 4-D variables of the seed files
// ("f1", "f2", "f3", "f4"), each in place and with requests larger than the file, and a
// variable that no seed holds.
Outcome netcdf_fields(const std::uint8_t* data, std::size_t size);

// Writes the seed files of netcdf_fields into the folder, one small valid file per on-disk format
// the library reads (classic, 64-bit offset, CDF-5, netCDF-4), each holding f1(x), f2(y, x),
// f3(time, y, x) and f4(time, lev, y, x) with their coordinate variables. Returns their paths.
std::vector<std::string> write_netcdf_seeds(const std::string& folder);

}  // namespace fuzzcases
