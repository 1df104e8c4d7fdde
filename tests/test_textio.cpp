// The text module: free-form lines, fixed-field lines, output files, stops.
// The record reader has its own test program (test_textio_reader.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ncfix.h"
#include "testio.h"
#include "textio.h"

namespace {

using testio::exactly;

// Gives each test its own temporary directory through ncfix::TempDir; path() names a file inside
// it.
class TempDir : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  ncfix::TempDir dir_;
};

// ---------------------------------------------------------------------------------------------
// Free-form reals: 15 columns each.

struct RealCase {
  // Real to format alone on a line.
  float value;
  // Exact 15-column text expected for value, without the newline.
  const char* field;
};

class FreeFormReal : public ::testing::TestWithParam<RealCase> {};

// Writes one real alone and expects exactly its 15-column field followed by a newline.
TEST_P(FreeFormReal, Field) {
  const RealCase& c = GetParam();
  EXPECT_EQ(textio::free_form({c.value}), std::string(c.field) + "\n") << "value " << c.value;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Fixed form covers magnitudes from 0.1 up to but not including 10^7, judged on the stored value.
// Zero of either sign falls outside that range and takes exponent form, keeping the minus of -0.0,
// and even the smallest denormal shows 8 digits.
INSTANTIATE_TEST_SUITE_P(
    Values, FreeFormReal,
    ::testing::Values(
        // Fixed form: 7 significant digits in 11 columns, then 4 blanks.
        RealCase{2.0f, "   2.000000    "}, RealCase{-2.0f, "  -2.000000    "},
        RealCase{0.5f, "  0.5000000    "}, RealCase{1.0f / 3.0f, "  0.3333333    "},
        RealCase{123.456f, "   123.4560    "}, RealCase{25.5f, "   25.50000    "},
        // Lower boundary 0.1: the float 0.1 is slightly above, its lower neighbour below.
        RealCase{0.1f, "  0.1000000    "}, RealCase{-0.1f, " -0.1000000    "},
        RealCase{std::nextafter(0.1f, 0.0f), "  9.9999994E-02"},
        RealCase{0.09999999f, "  9.9999987E-02"}, RealCase{-0.09999999f, " -9.9999987E-02"},
        // Upper boundary 10^7: 9999999.5 is stored as 10^7.
        RealCase{9999999.0f, "   9999999.    "}, RealCase{-9999999.0f, "  -9999999.    "},
        RealCase{9999999.5f, "  1.0000000E+07"}, RealCase{1.0e7f, "  1.0000000E+07"},
        RealCase{-1.0e7f, " -1.0000000E+07"},
        // Rounding to 7 digits: the exact binary value, halfway cases to even.
        RealCase{1234567.5f, "   1234568.    "}, RealCase{1234566.5f, "   1234566.    "},
        // Exponent form: 8 significant digits.
        RealCase{1.0e-6f, "  1.0000000E-06"}, RealCase{-1.0e-6f, " -1.0000000E-06"},
        RealCase{1.0e-6f * 1.2345679f, "  1.2345679E-06"}, RealCase{1.0e30f, "  1.0000000E+30"},
        RealCase{FLT_MAX, "  3.4028235E+38"}, RealCase{-FLT_MAX, " -3.4028235E+38"},
        RealCase{FLT_MIN, "  1.1754944E-38"},
        RealCase{std::numeric_limits<float>::denorm_min(), "  1.4012985E-45"},
        RealCase{0.0f, "  0.0000000E+00"}, RealCase{-0.0f, " -0.0000000E+00"},
        // Not a number without sign; infinities as words.
        RealCase{kNaN, "            NaN"}, RealCase{-kNaN, "            NaN"},
        RealCase{kInf, "       Infinity"}, RealCase{-kInf, "      -Infinity"}));

// A double is narrowed to float before formatting. So 0.1 prints as 0.1f does, and 1e300, beyond
// the float range, becomes Infinity.
TEST(FreeForm, DoubleIsWrittenAsNearestFloat) {
  EXPECT_EQ(textio::free_form({0.1}), textio::free_form({0.1f}));
  EXPECT_EQ(textio::free_form({1.0e300}), "       Infinity\n");
}

// ---------------------------------------------------------------------------------------------
// Free-form lines.

struct LineCase {
  // Test instance name.
  const char* name;
  // Mixed integers, reals and text making up one free-form line.
  std::vector<textio::Value> values;
  // Whole expected text, newline included.
  std::string text;
};

class FreeFormLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(FreeFormLine, Text) {
  const LineCase& c = GetParam();
  // free_form takes a span of Value, so one call builds a line mixing integers, reals and text.
  EXPECT_EQ(textio::free_form(std::span<const textio::Value>(c.values)), c.text);
}

// A 67-dash rule, a 100-character text longer than any line, and the model file name the summary
// prints.
const std::string kDashes(67, '-');
const std::string kLong(100, 'x');
const std::string kFileName = "TULcst-AN50km-126x98.cdf";

// Each integer takes 12 columns and each real 15, right-aligned, and text is written as given. A
// text at the start of a line gets one blank before it, as does a text after a number. A value
// that would pass column 80 starts a new line, and a text too long for any line is written whole
// on a line of its own. For example five reals end at column 75, so " abcd" still fits but "
// abcde" wraps.
INSTANTIATE_TEST_SUITE_P(
    Lines, FreeFormLine,
    ::testing::Values(
        LineCase{"Empty", {}, "\n"},
        LineCase{"Integers", {0, 5, -5}, "           0           5          -5\n"},
        LineCase{"IntegerLimits", {INT_MAX, INT_MIN}, "  2147483647 -2147483648\n"},
        LineCase{"TextStartsWithBlank", {"lecture ", "bedmap2.nc"}, " lecture bedmap2.nc\n"},
        LineCase{"TextAfterNumberGetsBlank",
                 {1, 17, "Dome C", -1},
                 "           1          17 Dome C          -1\n"},
        LineCase{"EmptyText", {""}, " \n"},
        LineCase{"Dashes", {kDashes}, std::string(" ").append(kDashes).append("\n")},
        // Console summary lines: labels, 12-column integers, 15-column reals.
        LineCase{"SummaryCount", {"nb obs      ", 42}, " nb obs                42\n"},
        LineCase{"SummaryOutside", {"nb obs  outside y    ", 0},
                 " nb obs  outside y               0\n"},
        LineCase{"SummaryModel", {"model:       ", kFileName}, std::string(" model:       ").append(kFileName).append("\n")},
        LineCase{"SummaryBias",
                 {"Bias:        ", -0.0125f, "/", 0.25f},
                 // label in 2-14, value in 15-29, blank in 30, "/" in 31, value in 32-46
                 " Bias:         -1.2500000E-02 /  0.2500000    \n"},
        LineCase{"SummaryStd",
                 {"std(mod):    ", 1.0e-6f, "vs std(obs) :", 1.0e-6f},
                 " std(mod):      1.0000000E-06 vs std(obs) :  1.0000000E-06\n"},
        LineCase{"SummaryPixelBias",
                 {"Bias:         ", 0.5f, "/", 2.0f},
                 // label in 2-15, value in 16-30, blank in 31, "/" in 32, value in 33-47
                 " Bias:           0.5000000     /   2.000000    \n"},
        LineCase{"SummaryNaN",
                 {"RMSE:         ", kNaN, "/", kNaN},
                 " RMSE:                     NaN /            NaN\n"},
        LineCase{"LogLine",
                 {"nbr obs apres lecture :", 12, "vs obs dep: ", 7136},
                 " nbr obs apres lecture :          12 vs obs dep:         7136\n"},
        // 80 columns: the value that does not fit starts a new line.
        LineCase{"SixIntegersFit",
                 {1, 2, 3, 4, 5, 6},
                 "           1           2           3           4           5           6\n"},
        LineCase{"SeventhIntegerWraps",
                 {1, 2, 3, 4, 5, 6, 7},
                 "           1           2           3           4           5           6\n"
                 "           7\n"},
        LineCase{"SixthRealWraps",
                 {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f},
                 "   1.000000       2.000000       3.000000       4.000000       5.000000    \n"
                 "   6.000000    \n"},
        LineCase{"TextEndsAtColumn80",
                 {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, "abcd"},
                 "   1.000000       2.000000       3.000000       4.000000       5.000000     "
                 "abcd\n"},
        LineCase{"TextBeyondColumn80Wraps",
                 {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, "abcde"},
                 "   1.000000       2.000000       3.000000       4.000000       5.000000    \n"
                 " abcde\n"},
        LineCase{"JoinedTextWrapsWithBlank",
                 {std::string_view(kLong).substr(0, 70), "012345678", "x"},
                 std::string(" ") + kLong.substr(0, 70) + "012345678\n x\n"},
        LineCase{"LongTextAtLineStartWhole",
                 {kLong, 5},
                 " " + kLong + "\n           5\n"},
        LineCase{"LongTextAfterNumberMovesAndStaysWhole",
                 {5, kLong},
                 "           5\n " + kLong + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Fixed-field lines.

struct FixedCase {
  // Test instance name.
  const char* name;
  // Layout string of fields such as I4, A20, F8.2, TR4 and 3X, with optional repeat counts and
  // groups.
  const char* layout;
  // Values filled into the layout's fields in order.
  std::vector<textio::Value> values;
  // Whole expected text, newline included.
  std::string text;
};

class FixedForm : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedForm, Text) {
  const FixedCase& c = GetParam();
  // Formats the values through the layout and compares the whole text, newline included.
  EXPECT_EQ(textio::fixed_form(c.layout, std::span<const textio::Value>(c.values)), c.text);
}

// Fifty characters, so an A40 field must keep only the first 40.
const std::string kName50 = "Station name of fifty characters, longer than 40.x";

// Fw.d rounds the stored binary value half to even into w columns, writing asterisks when the
// rounded number does not fit. It drops the leading zero only when there is no room for it. NaN
// and infinities are right-aligned words, with Infinity cut to Inf when it does not fit. Iw
// right-aligns or writes asterisks, and Aw right-aligns short text and keeps the first w
// characters of long text. TRn and nX skip columns, counts repeat fields or groups, and letter
// case and blanks in the layout do not matter.
INSTANTIATE_TEST_SUITE_P(
    Fields, FixedForm,
    ::testing::Values(
        // Fw.d: rounding of the stored binary value, halfway cases to even.
        FixedCase{"HalfwayDown", "(F8.2)", {0.125f}, "    0.12\n"},
        FixedCase{"HalfwayUp", "(F8.2)", {0.375f}, "    0.38\n"},
        FixedCase{"HalfwayNegative", "(F8.2)", {-0.125f}, "   -0.12\n"},
        FixedCase{"StoredBelowHalf", "(F8.2)", {2.675f}, "    2.67\n"},
        FixedCase{"StoredAboveHalf", "(F8.2)", {0.045f}, "    0.05\n"},
        FixedCase{"LeadingZero", "(F8.3)", {0.25f}, "   0.250\n"},
        FixedCase{"NegativeRoundsToZero", "(F8.3)", {-0.0001f}, "  -0.000\n"},
        FixedCase{"NegativeZero", "(F8.2)", {-0.0f}, "   -0.00\n"},
        FixedCase{"Zero", "(F8.2)", {0.0f}, "    0.00\n"},
        FixedCase{"Denormal", "(F8.2)", {-std::numeric_limits<float>::denorm_min()}, "   -0.00\n"},
        FixedCase{"FullWidth", "(F8.2)", {-1234.567f}, "-1234.57\n"},
        FixedCase{"Overflow", "(F8.2)", {123456.7f}, "********\n"},
        FixedCase{"OverflowByRounding", "(F4.1)", {99.96f}, "****\n"},
        FixedCase{"NegativeOverflow", "(F4.1)", {-9.96f}, "****\n"},
        FixedCase{"Narrow", "(F4.1)", {0.1f}, " 0.1\n"},
        FixedCase{"NarrowNegative", "(F4.1)", {-0.1f}, "-0.1\n"},
        FixedCase{"NarrowHalfway", "(F4.1)", {0.25f}, " 0.2\n"},
        FixedCase{"ZeroDroppedWhenNoRoom", "(F3.1)", {-0.25f}, "-.2\n"},
        FixedCase{"ZeroKeptWhenRoom", "(F3.1)", {0.25f}, "0.2\n"},
        FixedCase{"NoDecimals", "(F4.0)", {2.5f}, "  2.\n"},
        FixedCase{"LargeValue", "(F14.1)", {16777216.0f}, "    16777216.0\n"},
        FixedCase{"HugeValue", "(F8.2)", {FLT_MAX}, "********\n"},
        FixedCase{"ManyDecimals", "(F20.12)", {0.1f}, "      0.100000001490\n"},
        FixedCase{"NaN", "(F8.2)", {kNaN}, "     NaN\n"},
        FixedCase{"NaNTooNarrow", "(F2.0)", {kNaN}, "**\n"},
        FixedCase{"Infinity", "(F8.2)", {kInf}, "Infinity\n"},
        FixedCase{"InfinityShort", "(F4.1)", {kInf}, " Inf\n"},
        FixedCase{"MinusInfinity", "(F8.2)", {-kInf}, "    -Inf\n"},
        FixedCase{"MinusInfinityWide", "(F10.2)", {-kInf}, " -Infinity\n"},
        // Iw
        FixedCase{"Integer", "(I4)", {-999}, "-999\n"},
        FixedCase{"IntegerOverflow", "(I4)", {-1000}, "****\n"},
        FixedCase{"IntegerWide", "(I11)", {INT_MIN}, "-2147483648\n"},
        // Aw
        FixedCase{"TextShort", "(A6)", {"abc"}, "   abc\n"},
        FixedCase{"TextCut", "(A6)", {"abcdefgh"}, "abcdef\n"},
        FixedCase{"TextEmpty", "(A3)", {""}, "   \n"},
        // Layouts as the reports use them.
        FixedCase{"StationLine",
                  "(I4,A20,I2,3I6,5F8.2)",
                  {7, "Dome C", 1, 64, 33, 10592, 12.3456f, 3233.0f, 10.0f, 0.025f, -0.375f},
                  "   7              Dome C 1    64    33 10592   12.35 3233.00   10.00    0.03   -0.38\n"},
        FixedCase{"StationLineLongName",
                  "(I4,A20,I2,3I6,5F8.2)",
                  {10000, "A name longer than twenty", 1, 126, 98, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                  "****A name longer than t 1   126    98     0    0.00    0.00    0.00    0.00    0.00\n"},
        FixedCase{"Names", "(A40)", {kName50}, kName50.substr(0, 40) + "\n"},
        FixedCase{"ObsModel", "(I5,3F8.3)", {3, 0.25f, -0.0625f, 1.0f}, "    3   0.250  -0.062   1.000\n"},
        FixedCase{"Label",
                  "(A6,I6,A1,I6,A1,3(F4.1,A1),A6)",
                  {"label ", 12, ",", 34, ",", 0.5f, ",", 1.0f, ",", 0.05f, ",", "  end"},
                  "label     12,    34, 0.5, 1.0, 0.1,   end\n"},
        FixedCase{"ClassTable", "(I5,3F10.3)", {5, 0.1f, 0.2f, 2800.0f}, "    5     0.100     0.200  2800.000\n"},
        FixedCase{"PixelTable",
                  "(I5,I4,I4,6F8.3)",
                  {1, 120, 300, 0.1f, 0.2f, 1.0f, 0.0f, 0.0f, 2.0f},
                  "    1 120 300   0.100   0.200   1.000   0.000   0.000   2.000\n"},
        FixedCase{"PixelBias",
                  "(F8.3,F8.3,I4,I6,I6)",
                  {-75.1f, 123.4f, 3, 120, 300},
                  " -75.100 123.400   3   120   300\n"},
        FixedCase{"PixelClass",
                  "(I5,2F8.3,I1,I3,F10.3)",
                  {2, 0.1f, 0.2f, 1, 12, 3400.0f},
                  "    2   0.100   0.2001 12  3400.000\n"},
        FixedCase{"IntegerField1Overflow", "(I5,2F8.3,I1,I3,F10.3)",
                  {2, 0.1f, 0.2f, 10, 1000, 3400.0f},
                  "    2   0.100   0.200****  3400.000\n"},
        FixedCase{"Wide", "(A120)", {"x"}, std::string(119, ' ') + "x\n"},
        FixedCase{"Header",
                  "(TR4,5A9,A12,A50)",
                  {"a", "b", "c", "d", "e", "f", "g"},
                  "            a        b        c        d        e           f" +
                      std::string(49, ' ') + "g\n"},
        // More values than fields: the whole layout again on a new line.
        FixedCase{"GridDump", "(F8.2)", {1.0f, -2.0f, 3.5f}, "    1.00\n   -2.00\n    3.50\n"},
        FixedCase{"Repeat", "(I5,3F8.3)", {1, 1.0f, 2.0f, 3.0f, 2, 4.0f},
                  "    1   1.000   2.000   3.000\n    2   4.000\n"},
        FixedCase{"RepeatSkipAgain", "(TR2,I2)", {1, 2}, "   1\n   2\n"},
        // Fewer values than fields: the line ends before the first field without a value,
        // and positions skipped after the last value leave no blanks.
        FixedCase{"FewerValues", "(TR4,5A9,A12,A50)", {"a", "b"}, "            a        b\n"},
        FixedCase{"TrailingSkip", "(I2,3X)", {1}, " 1\n"},
        FixedCase{"NoValues", "(I2)", {}, "\n"},
        FixedCase{"LowerCaseAndBlanks", " ( i3 , 2x , 2( f6.2 ) ) ", {1, 0.5f, 1.5f}, "  1    0.50  1.50\n"},
        FixedCase{"NestedGroups", "(2(A1,2(I1)))", {"a", 1, 2, "b", 3, 4}, "a12b34\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Alternates two layouts three times, so each is formatted both fresh and after the other has been
// used.
TEST(FixedForm, SameLayoutManyTimes) {
  // The cached layout must give the same text as a fresh one.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(textio::fixed_form("(F8.2)", {0.375f}), "    0.38\n");
    EXPECT_EQ(textio::fixed_form("(I4)", {12}), "  12\n");
  }
}

// The integer rounding of the common fields against the C library's exact conversion, which
// also rounds the exact binary value half to even and keeps the sign of a negative zero.
TEST(FixedForm, AgreesWithExactConversion) {
  // Fixed seed, so every run checks the same sequence of values.
  unsigned state = 2024u;
  auto next = [&state] {
    // Unsigned arithmetic wraps modulo 2^32, giving a repeatable pseudo-random sequence.
    state = state * 1664525u + 1013904223u;
    return state;
  };
  // Room for the 60 columns, the newline and the terminating null.
  char expected[64];
  for (int k = 0; k < 200000; ++k) {
    float x;
    // Every third value is an arbitrary 32-bit pattern read as a float, reaching every exponent,
    // with infinities and NaNs skipped. The rest are integers from -1000000 to 1000000 divided by
    // 1000 or by 8. Division by 8 is exact in binary, so values such as 0.125 sit exactly on
    // halfway cases.
    if (k % 3 == 0) {
      const std::uint32_t bits = next();
      std::memcpy(&x, &bits, sizeof x);
      if (!std::isfinite(x)) continue;
    } else {
      // Values on a fine decimal grid, with their halfway cases.
      x = static_cast<float>(static_cast<int>(next() % 2000001u) - 1000000) / (k % 2 == 0 ? 1000.0f : 8.0f);
    }
    const int d = static_cast<int>(next() % 12u);  // 10 and 11: the wide path
    // Sixty columns hold any finite float with up to 11 decimals, so the comparison is always with
    // digits and never with asterisks.
    const std::string layout = "(F60." + std::to_string(d) + ")";
    // The '#' flag keeps the decimal point when d is 0, as the F field does with its trailing '.'.
    std::snprintf(expected, sizeof expected, "%#60.*f\n", d, static_cast<double>(x));
    ASSERT_EQ(textio::fixed_form(layout, {x}), expected) << "x = " << x << ", decimals " << d;
  }
}

using FixedFormDeathTest = ::testing::Test;

// Each case runs in a child process. A value of the wrong kind for its field, an unknown field
// letter, an F field without decimals, an unclosed group or a layout with no value field must each
// abort with exactly the message shown.
TEST(FixedFormDeathTest, WrongKindOrBadLayoutAborts) {
  struct Case {
    const char* layout;
    textio::Value value;
    const char* message;
  };
  const Case cases[] = {
      {"(F8.2)", 1, "textio: layout \"(F8.2)\": an integer given to an F field\n"},
      {"(I5)", 1.0f, "textio: layout \"(I5)\": a real given to an I field\n"},
      {"(A5)", 1, "textio: layout \"(A5)\": an integer given to an A field\n"},
      {"(I5)", "x", "textio: layout \"(I5)\": a text given to an I field\n"},
      {"(Q5)", 1, "textio: bad layout \"(Q5)\": unknown field\n"},
      {"(F8)", 1.0f, "textio: bad layout \"(F8)\": expected '.'\n"},
      {"(I5", 1, "textio: bad layout \"(I5\": expected ')'\n"},
      {"(3X)", 1, "textio: layout \"(3X)\" has no field for a value\n"},
  };
  for (const Case& c : cases) {
    // Flushes pending standard output before the death test forks, so the child cannot write the
    // parent's buffered text a second time.
    std::fflush(stdout);
    // These layout errors end by SIGABRT, unlike stop and the file errors, which exit with a
    // status code.
    EXPECT_EXIT(textio::fixed_form(c.layout, {c.value}), ::testing::KilledBySignal(SIGABRT),
                exactly(c.message))
        << c.layout;
  }
}

// ---------------------------------------------------------------------------------------------
// Standard output and stops.

TEST(Console, PrintWritesFreeFixedAndRaw) {
  ::testing::internal::CaptureStdout();
  // print writes a free-form line with its leading blank, print_fixed a layout line, and print_raw
  // its text as given with no newline. flush pushes it all out before the capture ends.
  textio::print({"end extrapol"});
  textio::print_fixed("(I4,F8.2)", {3, 0.5f});
  textio::print_raw("prompt> ");
  textio::flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " end extrapol\n   3    0.50\nprompt> ");
}

// trim_right removes trailing blanks only, keeping leading and inner ones, and turns an all-blank
// string into an empty one.
TEST(Console, TrimRight) {
  EXPECT_EQ(textio::trim_right("bedmap2.nc   "), "bedmap2.nc");
  EXPECT_EQ(textio::trim_right("  a b  "), "  a b");
  EXPECT_EQ(textio::trim_right("    "), "");
  EXPECT_EQ(textio::trim_right(""), "");
}

// Standard output is sent to the error stream inside the child so that one regex checks both
// texts and their order: buffered output must come out before the stop message.
void print_then_stop(std::string_view message, int status) {
  dup2(2, 1);
  textio::print({"before the stop", 1});
  textio::stop(message, status);
}

// An empty message adds nothing after the buffered line, and the exit status is always the one
// passed to stop, 0 and 41 included.
TEST(ConsoleDeathTest, StopFlushesOutputThenWritesMessage) {
  std::fflush(stdout);
  EXPECT_EXIT(print_then_stop("Stopped", 1), ::testing::ExitedWithCode(1),
              exactly(" before the stop           1\nStopped\n"));
  EXPECT_EXIT(print_then_stop("", 1), ::testing::ExitedWithCode(1),
              exactly(" before the stop           1\n"));
  EXPECT_EXIT(print_then_stop("insufficient virtual memory", 41), ::testing::ExitedWithCode(41),
              exactly(" before the stop           1\ninsufficient virtual memory\n"));
  EXPECT_EXIT(print_then_stop("", 0), ::testing::ExitedWithCode(0),
              exactly(" before the stop           1\n"));
}

void write_to_full_stdout(bool end_by_stop) {
  // Sends standard output to /dev/full, where every write fails for lack of space. Status 99 marks
  // a failed reopen, so it cannot pass for the status under test.
  if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(99);
  textio::print({"lost"});
  // Ends either through stop or through a normal exit; both paths must find the failed write.
  if (end_by_stop) textio::stop("", 0);
  std::exit(0);  // as when the program returns normally
}

// Whichever way the program ends, the failed write must turn the status into 1 and print the
// system's error text.
TEST(ConsoleDeathTest, FailedWriteToStandardOutputEndsWithStatus1) {
  // The check needs the /dev/full device and is skipped where it is absent.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::fflush(stdout);
  EXPECT_EXIT(write_to_full_stdout(false), ::testing::ExitedWithCode(1),
              exactly("cannot write standard output: No space left on device\n"));
  EXPECT_EXIT(write_to_full_stdout(true), ::testing::ExitedWithCode(1),
              exactly("cannot write standard output: No space left on device\n"));
}

// ---------------------------------------------------------------------------------------------
// Output files.

using OutputFileTest = TempDir;

TEST_F(OutputFileTest, CreatesOrEmptiesAndWrites) {
  const std::string name = path("nbsta.dat");
  {
    // Leaves old text in the file, so the expected content shows that opening an OutputFile
    // truncates it.
    std::ofstream old(name);
    old << "old content that must go\n";
  }
  {
    // Trailing blanks are dropped from the name, as name() shows, so the file opened is the padded
    // name's trimmed form.
    textio::OutputFile f(name + "   ");  // blank-padded name
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(f.name(), name);
    // free_line and fixed_line use the free_form and fixed_form formats, each ending with a
    // newline; write adds its text exactly as given.
    f.free_line({"nbr obs apres lecture :", 2, "vs obs dep: ", 7136});
    f.fixed_line("(F8.2)", {0.375f});
    f.write("raw\n");
  }
  // Read after the block has ended, once the destructor has closed the file and written out its
  // buffer.
  EXPECT_EQ(ncfix::slurp(name), " nbr obs apres lecture :           2 vs obs dep:         7136\n    0.38\nraw\n");
}

// Moving hands over the open file: the source then reports closed, while b and then c keep
// appending to a.dat.
TEST_F(OutputFileTest, MoveAndReopen) {
  textio::OutputFile a(path("a.dat"));
  a.write("a\n");
  textio::OutputFile b(std::move(a));
  EXPECT_FALSE(a.is_open());
  b.write("b\n");
  textio::OutputFile c;
  EXPECT_FALSE(c.is_open());
  c = std::move(b);
  c.write("c\n");
  c.open(path("d.dat"));  // closes a.dat first
  EXPECT_EQ(ncfix::slurp(path("a.dat")), "a\nb\nc\n");
  c.write("d\n");
  c.close();
  EXPECT_FALSE(c.is_open());
  c.close();  // closing twice is harmless
  EXPECT_EQ(ncfix::slurp(path("d.dat")), "d\n");
}

using OutputFileDeathTest = TempDir;

// Opening a path under a missing directory, or a directory itself, exits with status 1 and a
// message naming the file and the system's reason.
TEST_F(OutputFileDeathTest, FailuresNameTheFile) {
  // Flushes pending output before the death tests fork, so the child does not repeat it.
  std::fflush(stdout);
  const std::string missing = path("no/such/dir/out.dat");
  EXPECT_EXIT(textio::OutputFile f(missing), ::testing::ExitedWithCode(1),
              exactly("cannot create \"" + missing + "\": No such file or directory\n"));
  EXPECT_EXIT(textio::OutputFile f(dir_.path()), ::testing::ExitedWithCode(1),
              exactly("cannot create \"" + dir_.path() + "\": Is a directory\n"));
  if (std::filesystem::exists("/dev/full")) {
    // Small writes stay in the buffer: the failure shows when the file is closed.
    auto small = [] {
      textio::OutputFile f("/dev/full");
      f.write("x\n");
      f.close();
      std::exit(0);
    };
    EXPECT_EXIT(small(), ::testing::ExitedWithCode(1),
                exactly("cannot write \"/dev/full\": No space left on device\n"));
    // std::exit does not run the destructors of automatic objects. So the status 1 here must come
    // from the 1 MiB write itself, which does not fit the buffer.
    auto large = [] {
      textio::OutputFile f("/dev/full");
      f.write(std::string(1 << 20, 'x'));
      std::exit(0);
    };
    EXPECT_EXIT(large(), ::testing::ExitedWithCode(1),
                exactly("cannot write \"/dev/full\": No space left on device\n"));
    // Leaving the block destroys f, and the destructor reports the failed write just as an
    // explicit close does.
    auto by_destructor = [] {
      {
        textio::OutputFile f("/dev/full");
        f.write("x\n");
      }
      std::exit(0);
    };
    EXPECT_EXIT(by_destructor(), ::testing::ExitedWithCode(1),
                exactly("cannot write \"/dev/full\": No space left on device\n"));
  }
}

}  // namespace
