// A stop while files are open for writing must not lose what was written before it.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"

namespace {

// Reads record itime of T, 2 x 3 values, through netCDF directly, so the check does not depend on
// the library.
std::vector<float> read_field(const std::string& path, int itime) {
  int nc = 0, var = 0;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &nc), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(nc, "T", &var), NC_NOERR);
  std::vector<float> v(6);
  const std::size_t start[3] = {static_cast<std::size_t>(itime - 1), 0, 0};
  const std::size_t count[3] = {1, 2, 3};
  EXPECT_EQ(nc_get_vara_float(nc, var, start, count, v.data()), NC_NOERR);
  nc_close(nc);
  return v;
}

class StopKeepsData : public testing::TestWithParam<ncfix::Format> {};

TEST_P(StopKeepsData, FieldWrittenBeforeAFailingWriteIsOnDisk) {
  ncfix::TempDir dir;
  const std::string path = dir.path() + "/t.nc";
  ncfix::File f{GetParam()};
  f.dim("time", 2).dim("y", 2).dim("x", 3);
  f.coord("time", {1, 2}).coord("y", {10, 20}).coord("x", {1, 2, 3});
  f.var("T", NC_FLOAT, {"time", "y", "x"}, std::vector<double>(12, -1.0));
  f.write(path);

  const std::vector<float> field{1, 2, 3, 4, 5, 6};
  // The writes run in a child process. Record 1 is written, then time 9 lies beyond the fixed time
  // length of 2 and stops with status 1.
  EXPECT_EXIT(
      {
        int id = 0;
        QXwopen(path, id);
        QXwrite(id, "T", 1, 3, 2, 1, field);
        QXwrite(id, "T", 9, 3, 2, 1, field);  // beyond the fixed time dimension: stops
      },
      testing::ExitedWithCode(1), "");
  // The parent reopens the file, and record 1 must hold the field even though the process ended in
  // a stop without a close.
  EXPECT_EQ(read_field(path, 1), field);
}

INSTANTIATE_TEST_SUITE_P(Formats, StopKeepsData, testing::ValuesIn(ncfix::kAllFormats),
                         [](const auto& info) { return ncfix::format_name(info.param); });

}  // namespace
