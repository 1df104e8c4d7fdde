// Full-size input sets for whole-run tests, made by the generator (tools/make_inputs).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace inputs {

// The folder holding the generator's default full set: "bedmap2.nc", "Dorvex_mask.nc",
// "TULcst-AN50km-126x98.cdf", "TUL_SMB.nc" and a "data.csv" of 400 stations. The set is made
// once (TEST_DATA_DIR/full) and reused; test programs that ask for it at the same time wait for
// the one that makes it. It is made again when the generator has been rebuilt since.
std::string full_size_inputs();

// A fresh folder TEST_DATA_DIR/runs/<name> (emptied if it exists) with links to the four
// netCDF files of the full set and a "data.csv" holding `data_csv`. Returns its path.
std::string make_run_dir(std::string_view name, std::string_view data_csv);

// Runs the generator with `args` (after the program name); returns its exit status.
int run_generator(const std::vector<std::string>& args);

// The whole text of a file; fails the calling test when it cannot be read.
std::string read_file(const std::string& path);

// One observation record of "data.csv". Texts are written as given, so a test can write a
// malformed value; a name is put in double quotes unless it already starts with a quote.
struct Record {
  std::string name;
  std::string lat, lon;  // degrees
  std::string elevation = "-9999";
  std::string value = "100.0";  // mm w.e. per year
  std::string method = "stake";
  std::string year1 = "1995", month1 = "1", year2 = "2000", month2 = "12";
};

// The text of a "data.csv": the header line, then one line per record, numbered from 1.
std::string data_csv(std::span<const Record> records);

// Places of the generated geography (degrees), for records that should land on a known kind of
// surface. The generator's test checks each of them against the grids of the full set.
struct Place {
  double lat, lon;
};
// A record named `name` at `place`, with the other values as Record gives them.
Record record_at(std::string_view name, Place place);
namespace places {
inline constexpr Place kDomeTop{-89.0, 0.0};     // grounded, about 3800 m
inline constexpr Place kPlateau{-80.0, 20.0};    // grounded, about 3050 m
inline constexpr Place kSlope{-74.0, 90.0};      // grounded, about 1590 m
inline constexpr Place kNearCoast{-73.0, 90.0};  // grounded, about 940 m, 37 km inside the ice edge
inline constexpr Place kShelf{-74.0, 180.0};     // floating ice, 260 km inside the ice edge
inline constexpr Place kOpenSea{-62.5, 100.0};   // no ice, over 1000 km from the ice, on the Bedmap2 grid
}  // namespace places

}  // namespace inputs
