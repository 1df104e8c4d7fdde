// Reading by file name through the held-open file: cf_read2d, cf_read3d, cf_open, cf_close.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"

// Every open and close of netCDF files in this program goes through these counters.
namespace {
// Counts every call that reaches the nc_open wrapper below, failed opens included. Tests zero it
// with reset_counts or directly, so each check counts only the opens since that reset.
int g_opens = 0;
int g_closes = 0;
// Mode of the most recent nc_open. reset_counts leaves it alone, so a check reads the mode of
// whichever open came last.
int g_last_mode = -1;
}  // namespace

// A C-linkage definition of nc_open in the program comes ahead of the library's in symbol lookup,
// so calls by name reach this wrapper. dlsym with RTLD_NEXT then finds the next definition, the
// real netCDF one. The static local is set once, on the first call, and every later call reuses
// it.
extern "C" int nc_open(const char* path, int mode, int* ncidp) {
  using Fn = int (*)(const char*, int, int*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "nc_open"));
  ++g_opens;
  g_last_mode = mode;
  return real(path, mode, ncidp);
}

// Counts the close before calling the real nc_close, so a close that fails is still counted.
extern "C" int nc_close(int ncid) {
  using Fn = int (*)(int);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "nc_close"));
  ++g_closes;
  return real(ncid);
}

namespace {

using ncfix::Format;
using ncfix::error_exit_out;
using ncfix::line;
using ncfix::padded;

// Fixture sizes: x 4, y 3, lev 2, and 2 records on the time dimension. These small sizes keep
// every digit that value packs at a single decimal place.
constexpr int NX = 4, NY = 3, NLEV = 2, NT = 2;
// Marks entries that no read has written. value never returns a negative number, so it cannot
// collide with real data.
constexpr float kSentinel = -77.0f;

// Values that tell their file, time, level and position.
double value(int file, int i, int j, int l, int t) {
  // Each decimal digit holds one index, read left to right as file, time, level, y, x. Example:
  // value(1, 4, 3, 0, 0) = 10000 + 30 + 4 = 10034. With every index at 9 or less the values are
  // distinct and exact in float.
  return 10000 * file + 1000 * t + 100 * l + 10 * j + i;
}

// A file with a 1-D, a 2-D, a 3-D and a 4-D variable on (time, lev, y, x); `file` tags its values.
void write_fixture(Format format, const std::string& path, int file) {
  ncfix::File f(format);
  f.dim("time", 0, NT).dim("lev", NLEV).dim("y", NY).dim("x", NX);
  f.coord("x").coord("y").coord("lev").coord("time");
  std::vector<double> a1, a2, a3, a4;
  // Indices start at 1 to match the 1-based positions the read routines take. x is the innermost
  // loop, which matches netCDF's layout, where the last dimension varies fastest.
  for (int i = 1; i <= NX; ++i) a1.push_back(value(file, i, 0, 0, 0));
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) a2.push_back(value(file, i, j, 0, 0));
  for (int t = 1; t <= NT; ++t)
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i) a3.push_back(value(file, i, j, 0, t));
  for (int t = 1; t <= NT; ++t)
    for (int l = 1; l <= NLEV; ++l)
      for (int j = 1; j <= NY; ++j)
        for (int i = 1; i <= NX; ++i) a4.push_back(value(file, i, j, l, t));
  f.var("v1", NC_DOUBLE, {"x"}, a1);
  // v2 and v4 are integers while v1 and v3 are doubles, so the float reads convert from both
  // types.
  f.var("v2", NC_INT, {"y", "x"}, a2);
  f.var("v3", NC_DOUBLE, {"time", "y", "x"}, a3);
  f.var("v4", NC_INT, {"time", "lev", "y", "x"}, a4);
  f.write(path);
}

class HeldOpenTest : public testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    // Clears the library state before and after each test, so a held file or parameter setting
    // does not carry over between tests.
    ncfix::fresh_library_state();
    a_ = dir_.file("a.nc");
    b_ = dir_.file("b.nc");
    // Its name differs from a.nc only in case, and tag 3 shows which file a read really came from.
    upper_a_ = dir_.file("A.nc");
    write_fixture(GetParam(), a_, 1);
    write_fixture(GetParam(), b_, 2);
    write_fixture(GetParam(), upper_a_, 3);
  }
  void TearDown() override { ncfix::fresh_library_state(); }

  // Reads v2 of the file, checks which file the values came from.
  void read_v2(const std::string& name, int file) {
    // Sentinel fill makes a corner that the read leaves untouched fail the checks that follow.
    std::vector<float> field(NX * NY, kSentinel);
    cf_read2d(name, "v2", 1, NX, NY, 1, field);
    // Checks the first and last corners. For file 1 these are 10011 and 10034.
    EXPECT_EQ(field[0], value(file, 1, 1, 0, 0)) << name;
    EXPECT_EQ(field[NX * NY - 1], value(file, NX, NY, 0, 0)) << name;
  }
  void reset_counts() { g_opens = g_closes = 0; }
  // The held name sits in a fixed 200-character entry. A held name compares equal to padded(name,
  // 200).
  std::string held_name() const { return std::string(cf_file_creatc.OPENname.view()); }

  ncfix::TempDir dir_;
  std::string a_, b_, upper_a_;
};

// Every test in the suite runs once per format in kAllFormats, named by format_name.
INSTANTIATE_TEST_SUITE_P(AllFormats, HeldOpenTest, testing::ValuesIn(ncfix::kAllFormats),
                         [](const auto& info) { return ncfix::format_name(info.param); });

TEST_P(HeldOpenTest, OneOpenPerRunOfReadsOfOneFile) {
  reset_counts();
  read_v2(a_, 1);
  read_v2(a_, 1);
  EXPECT_EQ(g_opens, 1);
  EXPECT_EQ(g_closes, 0);
  EXPECT_EQ(g_last_mode, NC_NOWRITE);

  // Switching to b closes a and opens b, and going back closes b and opens a. That gives 3 opens
  // and 2 closes in all, with a single file open at the end.
  read_v2(b_, 2);
  read_v2(a_, 1);
  EXPECT_EQ(g_opens, 3);
  EXPECT_EQ(g_closes, 2);
  EXPECT_EQ(held_name(), padded(a_, 200));
  // A held file has a nonzero id; an emptied entry shows 0.
  EXPECT_GE(cf_file_creati.OPENid, 1);
  EXPECT_EQ(ncfix::open_file_count(), 1);
}

TEST_P(HeldOpenTest, TrailingBlanksDoNotCountCaseDoes) {
  read_v2(a_, 1);
  reset_counts();
  // Both trailing-blank variants match the held a.nc, so neither opens anything. A.nc differs in
  // case, so it closes a.nc and opens once.
  read_v2(a_ + "      ", 1);
  EXPECT_EQ(g_opens, 0);
  read_v2(padded(a_, 200), 1);
  EXPECT_EQ(g_opens, 0);
  read_v2(upper_a_, 3);
  EXPECT_EQ(g_opens, 1);
  EXPECT_EQ(g_closes, 1);
}

TEST_P(HeldOpenTest, FieldFirstIndexFastestForEveryRank) {
  std::vector<float> field(NX * NY, kSentinel);
  // Time 5 and level 7 would be out of range, yet a variable without those dimensions ignores
  // them.
  cf_read2d(a_, "v1", 5, NX, 1, 7, field);  // rank 1: Nj = 1, time and level ignored
  for (int i = 1; i <= NX; ++i) EXPECT_EQ(field[i - 1], value(1, i, 0, 0, 0));

  // Time step 2 adds 2000 to each value. For example, field[0] is value(1, 1, 1, 0, 2) = 12011.
  cf_read2d(a_, "v3", 2, NX, NY, 9, field);  // rank 3: time step 2
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) EXPECT_EQ(field[(i - 1) + NX * (j - 1)], value(1, i, j, 0, 2));

  // Levels 0 and -1 both read level 1. For example, at i = 1, j = 1 and time 2 the read gives
  // 12111.
  for (int ilev : {0, -1, 1, 2}) {  // rank 4: 0 or less reads level 1
    cf_read2d(a_, "v4", 2, NX, NY, ilev, field);
    const int level = ilev <= 0 ? 1 : ilev;
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i)
        EXPECT_EQ(field[(i - 1) + NX * (j - 1)], value(1, i, j, level, 2)) << ilev;
  }
}

TEST_P(HeldOpenTest, LargerRequestWarnsAndPacksTheFileAtTheStart) {
  // Asks for two more columns than x holds, so the read warns about x.
  const int Ni = NX + 2, Nj = NY;
  std::vector<float> field(Ni * Nj, kSentinel);
  testing::internal::CaptureStdout();
  cf_read2d(a_, "v2", 1, Ni, Nj, 1, field);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            line("QXread - WARNING : empty portion in field, ") +
                line("  requested region > file contents       ") +
                line("  (for the dimension:x                   )"));
  // The file's values are packed with stride NX, not the requested Ni. The 12 values fill
  // field[0..11], and the last 6 entries keep the sentinel.
  for (int j = 1; j <= NY; ++j)
    for (int i = 1; i <= NX; ++i) EXPECT_EQ(field[(i - 1) + NX * (j - 1)], value(1, i, j, 0, 0));
  for (std::size_t k = NX * NY; k < field.size(); ++k) EXPECT_EQ(field[k], kSentinel);

  // A smaller request reads the leading part without a word.
  std::vector<float> part(2 * 2, kSentinel);
  testing::internal::CaptureStdout();
  cf_read2d(a_, "v2", 1, 2, 2, 1, part);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Leading 2 by 2 corner packed with stride 2: x = 1 and 2 at y = 1 give 10011 and 10012, then at
  // y = 2 give 10021 and 10022.
  EXPECT_EQ(part, (std::vector<float>{10011, 10012, 10021, 10022}));
}

TEST_P(HeldOpenTest, Read3dGivesLevelsOneToNlev) {
  std::vector<float> field(NX * NY * NLEV, kSentinel);
  cf_read3d(a_, "v4", 2, NX, NY, NLEV, field);
  for (int l = 1; l <= NLEV; ++l)
    for (int j = 1; j <= NY; ++j)
      for (int i = 1; i <= NX; ++i)
        EXPECT_EQ(field[(i - 1) + NX * (j - 1) + NX * NY * (l - 1)], value(1, i, j, l, 2));

  std::fill(field.begin(), field.end(), kSentinel);
  cf_read3d(a_, "v3", 1, NX, NY, NLEV, field);  // rank 3 fills only the first level
  EXPECT_EQ(field[NX * NY - 1], value(1, NX, NY, 0, 1));
  for (std::size_t k = NX * NY; k < field.size(); ++k) EXPECT_EQ(field[k], kSentinel);
}

TEST_P(HeldOpenTest, CloseOfTheHeldNameEmptiesTheEntry) {
  read_v2(a_, 1);
  reset_counts();
  testing::internal::CaptureStdout();
  // Two trailing blanks still match the held name, so the close is silent.
  cf_close(a_ + "  ");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(g_closes, 1);
  EXPECT_EQ(cf_file_creati.OPENid, 0);
  // After a matching close, the entry is blank-filled and the id is zero. The next read has to
  // open again.
  EXPECT_EQ(held_name(), std::string(200, ' '));
  EXPECT_EQ(ncfix::open_file_count(), 0);
  read_v2(a_, 1);
  EXPECT_EQ(g_opens, 1);
}

TEST_P(HeldOpenTest, CloseOfAnotherNameWarnsAndStillClosesTheHeldFile) {
  read_v2(a_, 1);
  reset_counts();
  testing::internal::CaptureStdout();
  cf_close("abc.nc");
  // A name that is not held is reported with one leading blank, and the held file is closed
  // anyway.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " abc.nc not opened\n");
  EXPECT_EQ(g_closes, 1);
  EXPECT_EQ(cf_file_creati.OPENid, 0);
  EXPECT_EQ(held_name(), std::string(200, ' '));

  testing::internal::CaptureStdout();
  cf_close(a_ + " ");  // nothing held any more
  // With nothing held, the name is echoed as given, trailing blank included, ahead of " not
  // opened". Nothing is closed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line(a_ + "  not opened"));
  EXPECT_EQ(g_closes, 1);
}

TEST_P(HeldOpenTest, OpenForWritingReplacesTheReadHandle) {
  read_v2(a_, 1);
  reset_counts();
  int id = 0;
  // The read handle is closed and the same name reopened with NC_WRITE. The id handed back is the
  // held id, and nc_redef only succeeds on a writable handle.
  cf_open(a_, id);
  EXPECT_EQ(g_closes, 1);
  EXPECT_EQ(g_opens, 1);
  EXPECT_EQ(g_last_mode, NC_WRITE);
  EXPECT_EQ(id, cf_file_creati.OPENid);
  EXPECT_EQ(held_name(), padded(a_, 200));
  EXPECT_EQ(nc_redef(id), NC_NOERR);
  EXPECT_EQ(nc_enddef(id), NC_NOERR);

  read_v2(a_, 1);  // reads through the write handle
  EXPECT_EQ(g_opens, 1);

  // Unlike the reads, cf_open does not reuse the held handle when the name is the same.
  cf_open(a_, id);  // the same name again: closed and opened again
  EXPECT_EQ(g_closes, 2);
  EXPECT_EQ(g_opens, 2);
  cf_close(a_);
  EXPECT_EQ(ncfix::open_file_count(), 0);
}

TEST_P(HeldOpenTest, FirstOpenResetsTheTableLaterReadsDoNot) {
  QXparam("NOVAR_WARNING", 0.0f);  // before the first reset: replaced at the first open
  read_v2(a_, 1);
  EXPECT_EQ(QXparams.NOVAR_WARNING, 2);
  QXparam("NOVAR_WARNING", 0.0f);
  QXparam("NOVAR_REPLACE", 5.0f);
  std::vector<float> field(NX * NY, kSentinel);
  // Opening b is not a first open, so the earlier settings survive. With NOVAR_WARNING 0, the
  // missing variable fills the whole field with NOVAR_REPLACE instead of stopping.
  cf_read2d(b_, "missing", 1, NX, NY, 1, field);
  EXPECT_EQ(field, std::vector<float>(NX * NY, 5.0f));
}

// ---------------------------------------------------------------------------------------------
// Stops
// ---------------------------------------------------------------------------------------------

using HeldOpenDeathTest = HeldOpenTest;
// The death variants run once per format as well.
INSTANTIATE_TEST_SUITE_P(AllFormats, HeldOpenDeathTest, testing::ValuesIn(ncfix::kAllFormats),
                         [](const auto& info) { return ncfix::format_name(info.param); });

TEST_P(HeldOpenDeathTest, UnreadableFileStopsAfterClosingTheHeldOne) {
  const std::string missing = dir_.file("missing.nc");
  int status = 0;
  {
    int id = 0;
    // Asks netCDF directly for its status on the missing file, so the expected message carries
    // netCDF's own code.
    status = nc_open(missing.c_str(), NC_NOWRITE, &id);
  }
  ASSERT_NE(status, NC_NOERR);
  read_v2(a_, 1);
  ncfix::expect_stop(
      [&] {
        // At the exit, the held file must already be closed: status 1 only when nothing is open.
        std::atexit([] { std::_Exit(ncfix::open_file_count() == 0 ? 1 : 5); });
        std::vector<float> field(NX * NY);
        // The three trailing blanks are echoed in the message, yet the file is still looked up by
        // its name.
        cf_read2d(missing + "   ", "v2", 1, NX, NY, 1, field);
      },
      1, line("Error opening file: " + missing + "   ") + error_exit_out("QXropen", status),
      "Stopped\n");
  ncfix::expect_stop(
      [&] {
        // The same exit-code check covers cf_open, which stops under the label QXwopen.
        std::atexit([] { std::_Exit(ncfix::open_file_count() == 0 ? 1 : 5); });
        int id = 0;
        cf_open(missing, id);
      },
      1, line("Error opening file: " + missing) + error_exit_out("QXwopen", status), "Stopped\n");
}

TEST_P(HeldOpenDeathTest, MissingVariableUnderTheResetPolicy) {
  QXparam("NOVAR_WARNING", 0.0f);  // replaced by the reset of the first open
  ncfix::expect_stop(
      [&] {
        std::vector<float> field(NX * NY);
        // The first open resets NOVAR_WARNING to 2, and under that value a missing variable stops
        // the run.
        cf_read2d(a_, "SMB", 1, NX, NY, 1, field);
      },
      1, line("Error reading variable: SMB") + error_exit_out("QXsread", NC_ENOTVAR),
      "Stopped\n");
}

TEST_P(HeldOpenDeathTest, TimeIndexBeyondTheFile) {
  ncfix::expect_stop(
      [&] {
        std::vector<float> field(NX * NY);
        // Asks for time step 3 of a variable with 2 records, which is past the end of time.
        cf_read2d(a_, "v3", NT + 1, NX, NY, 1, field);
      },
      1,
      line("QXread - ERROR   : requested area out      ") +
          line("                   of file area.          ") +
          line("  (for the dimension:time                )"),
      "");
}

TEST(HeldOpenNames, NameLongerThanTheEntryIsRefused) {
  ncfix::fresh_library_state();
  // "/tmp/" is 5 characters, plus 196 gives 201, one more than the entry holds.
  const std::string name = "/tmp/" + std::string(196, 'n');  // 201 characters
  for (int routine = 0; routine < 3; ++routine) {
    const char* label = routine == 0 ? "cf_read2d" : routine == 1 ? "cf_read3d" : "cf_open";
    ncfix::expect_stop(
        [&] {
          std::vector<float> field(4);
          int id = 0;
          // The two trailing blanks do not save the name. The message echoes it without them.
          if (routine == 0) cf_read2d(name + "  ", "v", 1, 2, 2, 1, field);
          if (routine == 1) cf_read3d(name, "v", 1, 2, 2, 1, field);
          if (routine == 2) cf_open(name, id);
        },
        1, "", std::string(label) + ": file name longer than 200 characters: " + name + "\n");
  }
}

TEST(HeldOpenNames, NameOfExactlyTwoHundredCharactersIsHeld) {
  ncfix::fresh_library_state();
  ncfix::TempDir dir;
  // Builds the name as the directory, a separator and enough 'f's to reach 200 characters.
  const std::string name = dir.file(std::string(200 - dir.path().size() - 1, 'f'));
  ASSERT_EQ(name.size(), 200u);
  ncfix::File(Format::Classic).dim("x", 2).var("v", NC_FLOAT, {"x"}, {1, 2}).write(name);
  std::vector<float> field(2);
  g_opens = 0;
  cf_read2d(name + "    ", "v", 1, 2, 1, 1, field);
  cf_read2d(name, "v", 1, 2, 1, 1, field);
  EXPECT_EQ(g_opens, 1);
  // At exactly 200 characters the name fills the entry, so no padding follows it.
  EXPECT_EQ(cf_file_creatc.OPENname.view(), name);
  EXPECT_EQ(field, (std::vector<float>{1, 2}));
  ncfix::fresh_library_state();
}

TEST(HeldOpenNames, NothingHeldAtTheStartMatchesNoName) {
  ncfix::fresh_library_state();
  g_closes = 0;
  testing::internal::CaptureStdout();
  // The entry at the start does not match an all-blank name. The message is printed and nothing is
  // closed.
  cf_close(std::string(200, ' '));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line(std::string(200, ' ') + " not opened"));
  EXPECT_EQ(g_closes, 0);
  // After the close the entry is blank: a blank name is the held one, but nothing is held.
  testing::internal::CaptureStdout();
  cf_close("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(g_closes, 0);
}

}  // namespace
