// The monthly SMB loader: month lines, the daily archive and its 366th days, the pauses and the
// stops of the step.
#include <gtest/gtest.h>

#include <netcdf.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ncfix.h"
#include "runner.h"
#include "smb_file.h"
#include "smb_loader.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

using testrun::Input;

// The monthly value of cell (i, j) at time step t.
float smb_value(int i, int j, int t) { return 0.001f * static_cast<float>(t) + 0.01f * i - 0.0001f * j; }

// A free-form line of the month loop, laid out by hand: integers in 12 columns, reals with 7
// significant digits in 11 columns and 4 blanks.
std::string month_line(int year, int itime, const char* month, const char* days, int next, int count) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%12d%12d%11s    %11s    %12d%12d\n", year, itime, month, days, next, count);
  return buf;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
  return lines;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The daily value that every day of month m of year y gets in cell (i, j).
float daily(int i, int j, int y, int m) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const float days = static_cast<float>(m == 2 && is_leap(y) ? 29 : lengths[m - 1]);
  const float v = smb_value(i, j, (y - 1980) * 12 + m);
  return (v * (86400.0f * days)) / (1000.0f * days);
}

// Compares the archive of cell (i, j) with the expected days; writes the first mismatches on
// the error stream and returns their number.
int archive_mismatches(int i, int j) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int bad = 0;
  for (int y = 1987; y <= 2015; ++y) {
    int d = 0;
    for (int m = 1; m <= 12; ++m) {
      const int len = m == 2 && is_leap(y) ? 29 : lengths[m - 1];
      for (int k = 1; k <= len; ++k) {
        ++d;
        const float got = m_smb_y(i, j, d, y - 1986), want = daily(i, j, y, m);
        if (got != want && bad++ < 5)
          std::fprintf(stderr, "cell %d %d day %d of %d: %.9g instead of %.9g\n", i, j, d, y, got, want);
      }
    }
    if (!is_leap(y)) {
      // Day 366: 31 December of the latest leap year before, or 0.0 before the first one.
      int ly = y - 1;
      while (ly >= 1987 && !is_leap(ly)) --ly;
      const float want = ly >= 1987 ? daily(i, j, ly, 12) : 0.0f;
      const float got = m_smb_y(i, j, 366, y - 1986);
      if (got != want && bad++ < 5)
        std::fprintf(stderr, "cell %d %d day 366 of %d: %.9g instead of %.9g\n", i, j, y, got, want);
    }
  }
  return bad;
}

class SmbLoader : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ncfix::TempDir;
    gridfix::write_smb_file(dir_->file("TUL_SMB.nc"), 432, smb_value);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Runs body in a child, in the folder of the monthly file, on fresh blocks.
  static testrun::Result in_child(const std::function<int()>& body, Input input = Input::Null,
                                  std::string_view text = {}) {
    return testrun::run_in_child(
        [&]() -> int {
          if (chdir(dir_->path().c_str()) != 0) return 125;
          reset_blocks();
          run.fnamnc.assign(SMB_FILE);
          return body();
        },
        input, text);
  }
  static ncfix::TempDir* dir_;
};
ncfix::TempDir* SmbLoader::dir_ = nullptr;

TEST_F(SmbLoader, WritesOneLineAMonthWithTheAdvancedYearAndMonth) {
  const auto r = in_child([] {
    allocate_daily_archive();
    load_months();
    return 0;
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 348u);
  EXPECT_EQ(lines[0], month_line(1987, 85, "2.000000", "31.00000", 32, 31));    // January 1987
  EXPECT_EQ(lines[1], month_line(1987, 86, "3.000000", "28.00000", 60, 59));    // February 1987
  EXPECT_EQ(lines[11], month_line(1988, 96, "1.000000", "31.00000", 366, 0));   // December 1987
  EXPECT_EQ(lines[13], month_line(1988, 98, "3.000000", "29.00000", 61, 60));   // February 1988
  EXPECT_EQ(lines[23], month_line(1989, 108, "1.000000", "31.00000", 367, 0));  // December 1988
  EXPECT_EQ(lines[347], month_line(2016, 432, "1.000000", "31.00000", 366, 0)); // December 2015
  // February has 29 days in 1988, 1992, ..., 2012 (2000 included), 28 in the other years.
  for (int y = 1987; y <= 2015; ++y) {
    const auto& feb = lines[static_cast<std::size_t>((y - 1987) * 12 + 1)];
    EXPECT_EQ(feb.substr(39, 15), y % 4 == 0 ? "   29.00000    " : "   28.00000    ") << y;
  }
}

TEST_F(SmbLoader, FillsEveryDayOfEveryYearFromItsMonth) {
  const auto r = in_child([] {
    allocate_daily_archive();
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    if (quiet == nullptr) return 125;
    load_months();
    int bad = 0;
    for (auto [i, j] : {std::pair{1, 1}, {126, 98}, {126, 1}, {1, 98}, {61, 40}}) bad += archive_mismatches(i, j);
    // One whole day plane: first index along the file's fastest dimension.
    for (int j = 1; j <= NM2; ++j)
      for (int i = 1; i <= NM1; ++i)
        if (m_smb_y(i, j, 45, 2000 - 1986) != daily(i, j, 2000, 2) && bad++ < 5)
          std::fprintf(stderr, "cell %d %d of 14 February 2000 differs\n", i, j);
    // The year buffer ends with 2015 and, in slot 366, 31 December 2012.
    if (param_25.smbd(7, 8, 365) != daily(7, 8, 2015, 12) || param_25.smbd(7, 8, 366) != daily(7, 8, 2012, 12))
      ++bad;
    return bad == 0 ? 0 : 1;
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(SmbLoader, TheWholeStepPausesTwiceBeforeLoading) {
  const std::string pause = " PAUSE: the run waits for the operator\nPAUSE prompt> ";
  const std::string first = " monthly\n" + pause;
  const std::string file_line = " TUL_SMB.nc          85        1980        1987\n";
  {
    const auto r = in_child(
        [] {
          load_monthly_smb();
          return 0;
        },
        Input::Socket, "c\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, first.size() + file_line.size() + pause.size()), first + file_line + pause);
    EXPECT_EQ(lines_of(r.out).size(), 4u + 348u);
  }
  // Declined at the first or the second pause: the run ends there, status 0.
  for (const auto& [answer, out] : {std::pair<std::string, std::string>{"q\n", first}, {"c\nno\n", first + file_line + pause}}) {
    const auto r = in_child(
        [] {
          load_monthly_smb();
          return 5;
        },
        Input::Socket, answer);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(SmbLoader, AShortMonthlyFileStopsAtTheFirstMissingTimeStep) {
  ncfix::TempDir short_dir;
  gridfix::write_smb_file(short_dir.file("TUL_SMB.nc"), 100, smb_value);  // up to April 1988
  const auto r = testrun::run_in_child([&] {
    if (chdir(short_dir.path().c_str()) != 0) return 125;
    reset_blocks();
    run.fnamnc.assign(SMB_FILE);
    allocate_daily_archive();
    load_months();
    return 0;
  });
  EXPECT_EQ(r.status, 1);
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 16u + 3u) << r.out;
  EXPECT_EQ(lines[15], month_line(1988, 100, "5.000000", "30.00000", 122, 121));
  EXPECT_EQ(lines[16], " QXread - ERROR   : requested area out      \n");
  EXPECT_EQ(lines[17], "                    of file area.          \n");
  EXPECT_EQ(lines[18], "   (for the dimension:time                )\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(SmbLoader, AnArchiveThatCannotBeAllocatedEndsTheRunWithStatus41) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
#endif
  const auto r = in_child([] {
    // Room for what the process has now, not for half a gigabyte more.
    rlimit limit{};
    std::FILE* status = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (status == nullptr || std::fscanf(status, "%ld", &pages) != 1) return 125;
    std::fclose(status);
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 125;
    load_monthly_smb();
    return 0;
  });
  EXPECT_EQ(r.status, 41);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error 41: insufficient virtual memory\n");
}

}  // namespace
