// Classic-format files that netCDF opens without a word but that must not be read:
//  - a file cut short, whose missing data netCDF would read as zeros: refused when opened for
//    reading; complete files of every format, and files whose record dimension holds no record
//    yet, open as before;
//  - a header with a name longer than NC_MAX_NAME, which netCDF would copy whole into a buffer
//    of NC_MAX_NAME + 1 characters;
//  - a header that runs past the end of the file.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"

namespace {

constexpr int NX = 5, NY = 4;

using ncfix::error_exit_out;
using ncfix::line;

// Reading the variable stops at the open of the file with netCDF's `status`.
void expect_open_refused(const std::string& path, const std::string& var, int time, int ni, int nj, int status) {
  ncfix::expect_stop(
      [&] {
        std::vector<float> field(static_cast<std::size_t>(ni * nj));
        cf_read2d(path, var, time, ni, nj, 1, field);
      },
      1, line("Error opening file: " + path) + error_exit_out("QXropen", status), "Stopped\n");
}

void write_fixture(const std::string& path, ncfix::Format format, std::size_t records) {
  std::vector<double> values(static_cast<std::size_t>(NX * NY) * std::max<std::size_t>(records, 1));
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = 1.0 + static_cast<double>(k);
  ncfix::File f{format};
  f.dim("time", 0, records).dim("y", NY).dim("x", NX);
  f.coord("x").coord("y").coord("time");
  f.var("v2", NC_FLOAT, {"y", "x"}, std::vector<double>(values.begin(), values.begin() + NX * NY));
  f.var("v3", NC_FLOAT, {"time", "y", "x"}, records > 0 ? values : std::vector<double>{});
  f.write(path);
}

class Truncated : public testing::TestWithParam<ncfix::Format> {
 protected:
  void SetUp() override { ncfix::fresh_library_state(); }
  void TearDown() override { ncfix::fresh_library_state(); }
  ncfix::TempDir dir_;
};

TEST_P(Truncated, CompleteFilesOpen) {
  for (std::size_t records : {0, 3}) {
    const std::string path = dir_.file("complete" + std::to_string(records) + ".nc");
    write_fixture(path, GetParam(), records);
    std::vector<float> field(NX * NY, -1.0f);
    cf_read2d(path, "v2", 1, NX, NY, 1, field);
    EXPECT_EQ(field[0], 1.0f);
    EXPECT_EQ(field[NX * NY - 1], static_cast<float>(NX * NY));
    if (records > 0) {
      cf_read2d(path, "v3", 3, NX, NY, 1, field);
      EXPECT_EQ(field[NX * NY - 1], static_cast<float>(3 * NX * NY));
    }
  }
}

TEST_P(Truncated, FileCutShortIsRefused) {
  if (GetParam() == ncfix::Format::Netcdf4) GTEST_SKIP() << "HDF5 refuses a cut file itself";
  // Its last byte missing; the last record and a little of the one before missing.
  for (std::uintmax_t cut : {1, NX * NY * 4 + 8}) {
    const std::string path = dir_.file("cut" + std::to_string(cut) + ".nc");
    write_fixture(path, GetParam(), 3);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - cut);
    expect_open_refused(path, "v3", 3, NX, NY, NC_ETRUNC);
  }
}

// A classic-format file written byte by byte: one dimension whose name has `name_length`
// characters, one variable "v" of type `type` on it holding three values 1.0f (or bytes of them).
void write_classic(const std::string& path, std::size_t name_length, char version = 1, int type = NC_FLOAT) {
  std::string h = "CDF";
  h.push_back(version);
  auto word = [&](std::uint32_t v) {
    for (int k = 3; k >= 0; --k) h.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
  };
  auto name = [&](const std::string& n) {
    word(static_cast<std::uint32_t>(n.size()));
    h += n;
    h.append((4 - n.size() % 4) % 4, '\0');
  };
  word(0);                                                            // records
  word(0x0A), word(1), name(std::string(name_length, 'd')), word(3);  // dimensions
  word(0), word(0);                                                   // no global attributes
  word(0x0B), word(1), name("v"), word(1), word(0), word(0), word(0), word(static_cast<std::uint32_t>(type)), word(12);
  if (version != 1) word(0);                       // high word of the 64-bit start
  word(static_cast<std::uint32_t>(h.size() + 4));  // start of the data, just after this word
  for (int k = 0; k < 3; ++k) word(0x3F800000);    // 1.0f
  std::ofstream(path, std::ios::binary) << h;
}

void write_with_dimension_name(const std::string& path, std::size_t name_length) {
  write_classic(path, name_length);
}

TEST(OpenChecks, NameLongerThanNetcdfAllowsIsRefused) {
  ncfix::fresh_library_state();
  ncfix::TempDir dir;
  const std::string good = dir.file("good.nc"), bad = dir.file("bad.nc");
  write_with_dimension_name(good, NC_MAX_NAME);
  std::vector<float> field(3, 0.0f);
  cf_read2d(good, "v", 1, 3, 1, 1, field);
  EXPECT_EQ(field, std::vector<float>(3, 1.0f));

  write_with_dimension_name(bad, NC_MAX_NAME + 1000);
  expect_open_refused(bad, "v", 1, 3, 1, NC_EMAXNAME);
  ncfix::fresh_library_state();
}

// netCDF would believe the counts of a header cut short and ask for memory to match: here fifty
// million dimensions in a file of 24 bytes.
TEST(OpenChecks, HeaderPastTheEndOfTheFileIsRefused) {
  ncfix::fresh_library_state();
  ncfix::TempDir dir;
  const std::string bad = dir.file("bad.nc");
  std::ofstream(bad, std::ios::binary) << std::string("CDF\x01\0\0\0\0\0\0\0\x0A\x03\x00\x00\x00\0\0\0\x01x\0\0\0", 24);
  expect_open_refused(bad, "v", 1, 3, 1, NC_ETRUNC);
  ncfix::fresh_library_state();
}

// netCDF takes the string type of its newer format in a classic header, then divides by its
// size of 0 and the process dies.
TEST(OpenChecks, TypeTheFormatDoesNotHaveIsRefused) {
  ncfix::fresh_library_state();
  ncfix::TempDir dir;
  for (char version : {1, 2}) {
    const std::string bad = dir.file("string" + std::to_string(version) + ".nc");
    write_classic(bad, 1, version, NC_STRING);
    expect_open_refused(bad, "v", 1, 3, 1, NC_EBADTYPE);
  }
  const std::string good = dir.file("good2.nc");
  write_classic(good, 1, 2);
  std::vector<float> field(3, 0.0f);
  cf_read2d(good, "v", 1, 3, 1, 1, field);
  EXPECT_EQ(field, std::vector<float>(3, 1.0f));
  ncfix::fresh_library_state();
}

INSTANTIATE_TEST_SUITE_P(Formats, Truncated, testing::ValuesIn(ncfix::kAllFormats),
                         [](const testing::TestParamInfo<ncfix::Format>& i) { return ncfix::format_name(i.param); });

}  // namespace
