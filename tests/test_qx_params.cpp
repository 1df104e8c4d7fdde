// Significant length, parameter table, error exit, opening, closing and versions.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "libQX_fast.h"
#include "ncfix.h"

namespace {

using ncfix::error_exit_out;
using ncfix::line;
using ncfix::padded;

// What nc_open says for this file.
int open_status(const std::string& path) {
  int id = 0;
  const int status = nc_open(path.c_str(), NC_NOWRITE, &id);
  // Closes on success so the probe leaves nothing open. Only the status is returned.
  if (status == NC_NOERR) nc_close(id);
  return status;
}

// QXropen of the file ends the run with the open error of `status`.
void expect_ropen_stop(const std::string& name, int status) {
  ncfix::expect_stop(
      [&] {
        int id = 0;
        std::string title(10, ' ');
        // The title buffer is 10 blanks, but the run stops before it is used.
        QXropen(name, id, title);
      },
      1, line("Error opening file: " + name) + error_exit_out("QXropen", status), "Stopped\n");
}

class QXparamsTest : public testing::Test {
 protected:
  // Resets the library on both sides, so each test starts from the same table and with nothing
  // held.
  void SetUp() override { ncfix::fresh_library_state(); }
  void TearDown() override { ncfix::fresh_library_state(); }
  ncfix::TempDir dir;
};

// ---------------------------------------------------------------------------------------------
// Significant length
// ---------------------------------------------------------------------------------------------

TEST(Varsize, SignificantPartEndsAtFirstRunOfThreeBlanks) {
  // Counting stops before the first run of three blanks and never goes past 510. For example, "SMB
  // monthly   x" counts 3 + 2 + 7 = 12 characters. Leading blanks count only when there are fewer
  // than three.
  const struct {
    std::string text;
    int expected;
  } cases[] = {
      {"", 0},
      {"      ", 0},
      {"   abc", 0},            // three leading blanks: empty whatever follows
      {"abc", 3},
      {"abc      ", 3},
      {"A  B", 4},             // two blanks inside count
      {"A B   C", 3},
      {" A", 2},               // one leading blank counts
      {"  A   ", 3},           // two leading blanks count
      {"SMB  monthly   x", 12},
      {std::string(512, 'x'), 510},
      {std::string(511, 'x'), 510},
      {std::string(509, 'x'), 509},
      {std::string(508, 'x') + "   x", 508},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varsize(c.text), c.expected) << "text '" << c.text << "' (" << c.text.size() << ")";
  }
}

TEST(VarsizeDeath, TextLongerThan512EndsTheRun) {
  // Text over 512 characters stops the run instead of being cut.
  ncfix::expect_stop([] { varsize(std::string(513, 'x')); }, 1, "",
                     "varsize: text of 513 characters, more than the 512 allowed\n");
}

// ---------------------------------------------------------------------------------------------
// Parameter table
// ---------------------------------------------------------------------------------------------

TEST(QXparamFreshProcess, TableIsZeroAndFlagSetBeforeAnyReset) {
  // Re-executes the test program so the state is that of a new process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style re-executes the program, so the globals hold their first values. The
  // child exits with 7 only if every table word is zero, LSTART is set, the id is 0 and the name
  // is 200 NUL characters.
  EXPECT_EXIT(
      {
        const bool zero = QXparams.NOVAR_REPLACE == 0.0f && QXparams.NOVAR_WARNING == 0 &&
                          QXparams.read_check == 0 && QXparams.READ_MIN_WARN == 0.0f &&
                          QXparams.READ_MAX_WARN == 0.0f && QXparams.spare == 0.0f &&
                          QXparams.VALID_RANGE_MIN == 0.0f && QXparams.VALID_RANGE_MAX == 0.0f;
        const bool nothing_held =
            cf_file_creati.OPENid == 0 &&
            cf_file_creatc.OPENname.view() == std::string_view(std::string(200, '\0'));
        std::exit(zero && LSTART && nothing_held ? 7 : 8);
      },
      testing::ExitedWithCode(7), "");
  // Restores the fast style for the death tests that follow.
  GTEST_FLAG_SET(death_test_style, "fast");
}

TEST_F(QXparamsTest, FirstResetSetsEveryWordAndClearsTheFlag) {
  QXparam("RESET_PARAMS_", 0.0f);
  EXPECT_FALSE(LSTART);
  EXPECT_EQ(QXparams.NOVAR_REPLACE, 1.0E21f);
  EXPECT_EQ(QXparams.NOVAR_WARNING, 2);
  EXPECT_EQ(QXparams.read_check, 0);
  EXPECT_EQ(QXparams.READ_MIN_WARN, 0.0f);
  EXPECT_EQ(QXparams.READ_MAX_WARN, 0.0f);
  EXPECT_EQ(QXparams.spare, 1.0E21f);
  EXPECT_EQ(QXparams.VALID_RANGE_MIN, -1.0E20f);
  EXPECT_EQ(QXparams.VALID_RANGE_MAX, 1.0E20f);
}

TEST_F(QXparamsTest, LaterResetOnlyAboveOneHalf) {
  QXparam("RESET_PARAMS_", 0.0f);
  QXparam("NOVAR_REPLACE", -7.0f);
  // After the first reset, only values above 0.5 reset again. A NaN compares false, so it resets
  // nothing, while 0.6 restores the defaults.
  QXparam("RESET_PARAMS_", 0.5f);
  EXPECT_EQ(QXparams.NOVAR_REPLACE, -7.0f);
  QXparam("RESET_PARAMS_", std::nanf(""));
  EXPECT_EQ(QXparams.NOVAR_REPLACE, -7.0f);
  QXparam("RESET_PARAMS_", 0.6f);
  EXPECT_EQ(QXparams.NOVAR_REPLACE, 1.0E21f);
}

TEST_F(QXparamsTest, KeysSetTheirWords) {
  QXparam("RESET_PARAMS_", 0.0f);
  const struct {
    float value;
    int expected;
  } rounding[] = {{1.5f, 2}, {0.5f, 1}, {-0.5f, -1}, {-1.5f, -2}, {0.49f, 0}, {2.7f, 3}};
  for (const auto& c : rounding) {
    QXparam("NOVAR_WARNING", c.value);
    EXPECT_EQ(QXparams.NOVAR_WARNING, c.expected) << c.value;
  }
  QXparam("NOVAR_WARNING    ", 0.0f);  // trailing blanks do not count
  EXPECT_EQ(QXparams.NOVAR_WARNING, 0);

  QXparam("NOVAR_REPLACE", -999.0f);
  QXparam("VALID_RANGE_MIN", -3.0f);
  QXparam("VALID_RANGE_MAX", 4.0f);
  EXPECT_EQ(QXparams.NOVAR_REPLACE, -999.0f);
  EXPECT_EQ(QXparams.VALID_RANGE_MIN, -3.0f);
  EXPECT_EQ(QXparams.VALID_RANGE_MAX, 4.0f);
  // No key sets spare, so it keeps its reset value of 1.0E21.
  EXPECT_EQ(QXparams.spare, 1.0E21f);
}

TEST_F(QXparamsTest, ReadBoundsKeysTurnTheWarningOn) {
  QXparam("RESET_PARAMS_", 0.0f);
  QXparam("READ_MIN_WARN", -2.0f);
  EXPECT_EQ(QXparams.read_check, 1);
  EXPECT_EQ(QXparams.READ_MIN_WARN, -2.0f);
  EXPECT_EQ(QXparams.READ_MAX_WARN, 0.0f);

  // A reset with 1.0 clears both bounds back to 0 before READ_MAX_WARN sets one of them.
  // READOVER_WARN 5 sets -5 and 5 at once.
  QXparam("RESET_PARAMS_", 1.0f);
  QXparam("READ_MAX_WARN", 3.0f);
  EXPECT_EQ(QXparams.read_check, 1);
  EXPECT_EQ(QXparams.READ_MIN_WARN, 0.0f);
  EXPECT_EQ(QXparams.READ_MAX_WARN, 3.0f);

  QXparam("RESET_PARAMS_", 1.0f);
  QXparam("READOVER_WARN", 5.0f);
  EXPECT_EQ(QXparams.read_check, 1);
  EXPECT_EQ(QXparams.READ_MIN_WARN, -5.0f);
  EXPECT_EQ(QXparams.READ_MAX_WARN, 5.0f);
}

TEST_F(QXparamsTest, UnknownKeyPrintsTwoLinesAndChangesNothing) {
  QXparam("RESET_PARAMS_", 0.0f);
  const QXparams_t before = QXparams;
  // Keys match exactly and by case, and a leading blank is not trimmed. The memcmp shows that no
  // byte of the table changed.
  for (std::string_view key : {"novar_warning", "NOVAR_WARNINGX", " NOVAR_WARNING"}) {
    testing::internal::CaptureStdout();
    QXparam(key, 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              line("QXparam (libQX) Error: ") + line("  parameter undefined:" + std::string(key)));
    EXPECT_EQ(std::memcmp(&before, &QXparams, sizeof before), 0) << key;
  }
  testing::internal::CaptureStdout();
  QXparam("NOSUCHKEY  ", 1.0f);  // the key is echoed with its trailing blanks
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            line("QXparam (libQX) Error: ") + line("  parameter undefined:NOSUCHKEY  "));
}

// ---------------------------------------------------------------------------------------------
// The first-call reset at opening
// ---------------------------------------------------------------------------------------------

TEST_F(QXparamsTest, SettingsBeforeTheFirstOpenAreReplacedLaterOnesSurvive) {
  const std::string path = dir.file("a.nc");
  ncfix::File(ncfix::Format::Classic).dim("x", 2).coord("x").write(path);
  std::string title(10, '?');
  int id = 0;

  QXparam("NOVAR_WARNING", 0.0f);  // before any reset: replaced by the first open
  // This first open applies the pending reset, replacing the earlier setting.
  QXropen(path, id, title);
  QXclose(id);
  EXPECT_EQ(QXparams.NOVAR_WARNING, 2);

  QXparam("NOVAR_WARNING", 0.0f);  // after the first reset: survives every later open
  QXropen(path, id, title);
  QXclose(id);
  QXwopen(path, id);
  QXclose(id);
  EXPECT_EQ(QXparams.NOVAR_WARNING, 0);
}

TEST_F(QXparamsTest, ExplicitResetBeforeTheFirstOpenKeepsLaterSettings) {
  const std::string path = dir.file("a.nc");
  ncfix::File(ncfix::Format::Classic).dim("x", 2).coord("x").write(path);
  // An explicit reset before any open clears LSTART, so the first open does not reset again and
  // the setting made after it survives.
  QXparam("RESET_PARAMS_", 0.0f);
  QXparam("NOVAR_WARNING", 0.0f);
  int id = 0;
  QXwopen(path, id);
  QXclose(id);
  EXPECT_EQ(QXparams.NOVAR_WARNING, 0);
}

// ---------------------------------------------------------------------------------------------
// Error exit
// ---------------------------------------------------------------------------------------------

TEST(HandleErr, StatusZeroWritesNothingAndReturns) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Status 0 returns without writing to either stream.
  handle_err("QXread", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(HandleErrDeath, FailureWritesLabelAndMessageThenStops) {
  for (std::string_view label : {"QXread    ", "QXscreate (field)", "QXgindex"}) {
    SCOPED_TRACE(label);
    // The label is echoed as given, trailing blanks included.
    ncfix::expect_stop([&] { handle_err(label, NC_EBADID); }, 1, error_exit_out(label, NC_EBADID),
                       "Stopped\n");
  }
}

// ---------------------------------------------------------------------------------------------
// Opening, closing, versions
// ---------------------------------------------------------------------------------------------

TEST_F(QXparamsTest, OpenInEveryFormatWithAndWithoutTitle) {
  for (ncfix::Format format : ncfix::kAllFormats) {
    SCOPED_TRACE(ncfix::format_name(format));
    const std::string with = dir.file("with_" + ncfix::format_name(format) + ".nc");
    const std::string without = dir.file("without_" + ncfix::format_name(format) + ".nc");
    ncfix::File(format).dim("x", 2).coord("x").text("", "title", "Surface mass balance").write(with);
    ncfix::File(format).dim("x", 2).coord("x").write(without);

    int id = 0;
    std::string title(31, 'z');
    testing::internal::CaptureStdout();
    QXropen(without, id, title);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With no title attribute, the whole 31-character buffer is blank-filled.
    EXPECT_EQ(title, std::string(31, ' '));
    // NC_EPERM shows the handle is read-only; the handle from QXwopen accepts nc_redef.
    EXPECT_EQ(nc_redef(id), NC_EPERM);  // read-only
    QXclose(id);

    QXropen(with + "   ", id, title);  // trailing blanks are not part of the name
    EXPECT_EQ(title, padded("Surface mass balance", 31));
    QXclose(id);

    std::string short_title(7, 'z');  // a longer title never writes past the text
    QXropen(with, id, short_title);
    // A 7-character buffer takes the first 7 characters of the title.
    EXPECT_EQ(short_title, "Surface");
    QXclose(id);

    QXwopen(with, id);
    EXPECT_EQ(nc_redef(id), NC_NOERR);  // writable
    EXPECT_EQ(nc_enddef(id), NC_NOERR);
    QXclose(id);
  }
}

TEST(QXopenDeath, MissingFileStopsWithTheOpenMessage) {
  ncfix::TempDir dir;
  // The expected status comes from netCDF for the name without its blanks, and both open routines
  // echo the name with them.
  const std::string name = dir.file("missing.nc") + "  ";  // echoed with its trailing blanks
  const int status = open_status(dir.file("missing.nc"));
  ASSERT_NE(status, NC_NOERR);
  ncfix::expect_stop(
      [&] {
        int id = 0;
        QXwopen(name, id);
      },
      1, line("Error opening file: " + name) + error_exit_out("QXwopen", status), "Stopped\n");
  expect_ropen_stop(name, status);
}

TEST(QXopenDeath, NotANetcdfFileStops) {
  ncfix::TempDir dir;
  const std::string name = dir.file("text.nc");
  { std::ofstream(name) << "not a netCDF file\n"; }
  const int status = open_status(name);
  ASSERT_NE(status, NC_NOERR);
  expect_ropen_stop(name, status);
}

TEST(QXcloseDeath, BadIdTakesTheErrorExit) {
  // An id that no open returned stops with NC_EBADID under the label QXclose.
  ncfix::expect_stop([] { QXclose(12345); }, 1, error_exit_out("QXclose", NC_EBADID),
                     "Stopped\n");
}

TEST(QXversion, LibraryAndNetcdfTexts) {
  std::string libver(80, '?'), ncver(80, '?');
  QXversion(libver, ncver);
  EXPECT_EQ(libver, "2005.03.31" + std::string(70, ' '));
  // The netCDF text is nc_inq_libvers blank-padded to the 80-character buffer, and the library
  // text is padded to 80 in the same way.
  EXPECT_EQ(ncver, padded(nc_inq_libvers(), 80));
}

}  // namespace
