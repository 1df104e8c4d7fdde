// The free-form record reader, on small files written for each case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ncfix.h"
#include "testio.h"
#include "textio.h"

namespace {

using Target = textio::RecordReader::Target;
using namespace std::string_literals;

using testio::exactly;

// Text targets keep the length of their string, so expected texts are widened with blanks to the
// same width before comparing. For example, padded("Vostok") is "Vostok" followed by 74 blanks,
// and a text longer than the length is cut to it.
std::string padded(std::string text, std::size_t length = 80) {
  text.resize(length, ' ');
  return text;
}

// One observation record: the eleven values of a line of the observation table.
struct Obs {
  int num = 0;
  // Starting as 80 blanks fixes the stored width of the name at 80, because a text target keeps
  // the length of its string, as TextKeepsTargetLength checks.
  std::string name = std::string(80, ' ');
  float lat = 0, lon = 0, sh = 0, obs = 0;
  std::string method = std::string(80, ' ');
  int yr1 = 0, mm1 = 0, yr2 = 0, mm2 = 0;

  // The order here is the column order of the table. Each Target refers to a member of this
  // object, so the list is only valid while this Obs lives, and building it on a copy binds to the
  // copy.
  std::vector<Target> targets() {
    return {Target::integer(num), Target::text(name),   Target::real(lat),     Target::real(lon),
            Target::real(sh),     Target::real(obs),    Target::text(method),  Target::integer(yr1),
            Target::integer(mm1), Target::integer(yr2), Target::integer(mm2)};
  }
  // Returns what RecordReader::read returns: true when a whole record was stored and false at the
  // end of the file, as the tests below rely on.
  bool read(textio::RecordReader& r) {
    const auto t = targets();
    return r.read(t);
  }
};

// Each test gets a new temporary folder. Because dir_ is declared before file_, it is built first,
// so file_ can name data.csv inside it.
class Reader : public ::testing::Test {
 protected:
  // Replaces the whole file with the given text. Binary mode writes line ends and NUL bytes
  // exactly as given, and the stream closes at the end of the function, so the data is on disk
  // before a reader opens it.
  void write(const std::string& content) {
    std::ofstream out(file_, std::ios::binary);
    out << content;
  }
  ncfix::TempDir dir_;
  std::string file_ = dir_.file("data.csv");
};

// Five lines: a header, a record with double-quoted text holding a comma and a slash, one with
// only blanks as separators and doubled quotes, one with blanks around the commas, and one with a
// tab, an empty quoted text and values past the eleventh.
TEST_F(Reader, QuotedNamesSeparatorsAndHeader) {
  write("num,name,lat,lon,sh,smb,method,y1,m1,y2,m2\n"
        "1,\"Dome C, site 2/b\",-75.1,123.35,3233,25.5,'stake farm',1990,1,1995,12\n"
        "2 'O''Higgins' -63.3 -57.9 -9999 300. \"say \"\"hi\"\"\" 1987 -1 2015 -1\n"
        "  3 ,  Vostok ,-78.46, 106.84 , 3488 , 21 , core ,1987,  1,1987 ,12  \n"
        "4,\t'',-70,0,0,.5,x,2000,6,2001,5,these,values,are,ignored\n");
  textio::RecordReader r(file_);
  // Drops the header so that the first read starts on the first record.
  r.skip_line();
  Obs o;
  ASSERT_TRUE(o.read(r));
  EXPECT_EQ(o.num, 1);
  EXPECT_EQ(o.name, padded("Dome C, site 2/b"));
  EXPECT_EQ(o.lat, -75.1f);
  EXPECT_EQ(o.lon, 123.35f);
  EXPECT_EQ(o.sh, 3233.0f);
  EXPECT_EQ(o.obs, 25.5f);
  EXPECT_EQ(o.method, padded("stake farm"));
  EXPECT_EQ(o.yr1, 1990);
  EXPECT_EQ(o.mm1, 1);
  EXPECT_EQ(o.yr2, 1995);
  EXPECT_EQ(o.mm2, 12);
  ASSERT_TRUE(o.read(r));
  EXPECT_EQ(o.num, 2);
  // A doubled single quote inside single quotes gives one quote character.
  EXPECT_EQ(o.name, padded("O'Higgins"));
  EXPECT_EQ(o.sh, -9999.0f);
  EXPECT_EQ(o.obs, 300.0f);
  // Doubled double quotes inside double quotes likewise give one double quote.
  EXPECT_EQ(o.method, padded("say \"hi\""));
  EXPECT_EQ(o.mm1, -1);
  EXPECT_EQ(o.mm2, -1);
  ASSERT_TRUE(o.read(r));
  EXPECT_EQ(o.num, 3);
  EXPECT_EQ(o.name, padded("Vostok"));
  EXPECT_EQ(o.lat, -78.46f);
  EXPECT_EQ(o.method, padded("core"));
  EXPECT_EQ(o.yr2, 1987);
  EXPECT_EQ(o.mm2, 12);
  ASSERT_TRUE(o.read(r));
  EXPECT_EQ(o.num, 4);
  // An empty quoted text is a value, not a null, so the name is overwritten with blanks only.
  EXPECT_EQ(o.name, padded(""));
  EXPECT_EQ(o.obs, 0.5f);
  // The four extra values on this line are dropped; the next read finds the end of the file.
  EXPECT_EQ(o.mm2, 5);
  EXPECT_FALSE(o.read(r));
  EXPECT_FALSE(o.read(r));  // stays at the end
}

// Blank and blank-only lines are skipped, a record may continue on later lines, and the rest of
// the line that holds a record's last value is dropped.
TEST_F(Reader, RecordOverLinesBlankLinesAndRestIgnored) {
  write("header\n"
        "\n"
        "   \t \n"
        "1,A,1,2,3,4,m,1990,1,1991\n"
        "\n"
        "  2, 5 6 7 ignored\n"
        "2,B\n"
        "\n"
        ",3,4,5,6,m2,1992,3,1993,4\n"
        "\n\n");
  textio::RecordReader r(file_);
  r.skip_line();
  Obs o;
  // Record 1 has ten values on its own line, so its eleventh value, 2, comes from the line "  2, 5
  // 6 7 ignored" after a blank line.
  ASSERT_TRUE(o.read(r));
  EXPECT_EQ(o.num, 1);
  EXPECT_EQ(o.yr2, 1991);
  EXPECT_EQ(o.mm2, 2);  // eleventh value from the next line; "5 6 7 ignored" is not read
  ASSERT_TRUE(o.read(r));
  EXPECT_EQ(o.num, 2);
  EXPECT_EQ(o.name, padded("B"));
  // After a value, line ends and a comma make one separator, not a null value.
  EXPECT_EQ(o.lat, 3.0f);
  EXPECT_EQ(o.mm2, 4);
  EXPECT_FALSE(o.read(r));
}

// Sentinels a = -1, b = -2, c = -3, "###" and -4.0 make any target that is written show up.
TEST_F(Reader, NullValuesAndSlashLeaveTargetsUntouched) {
  write(",  ,4\n"
        "1,'x',/ 5,6\n"
        "7,y/z,8\n"
        "9 , , 10\n");
  textio::RecordReader r(file_);
  int a = -1, b = -2, c = -3;
  std::string t(3, '#');
  float f = -4.0f;
  const Target three[] = {Target::integer(a), Target::integer(b), Target::integer(c)};
  ASSERT_TRUE(r.read(three));  // leading comma, and two commas with blanks between: nulls
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 4);
  const Target mixed[] = {Target::integer(a), Target::text(t), Target::real(f)};
  // Here t has length 3, so "x" is stored as "x" plus two blanks.
  ASSERT_TRUE(r.read(mixed));  // the slash ends the record: f untouched, "5,6" not read
  EXPECT_EQ(a, 1);
  EXPECT_EQ(t, "x  ");
  EXPECT_EQ(f, -4.0f);
  ASSERT_TRUE(r.read(mixed));  // an unquoted text ends at a slash
  EXPECT_EQ(a, 7);
  EXPECT_EQ(t, "y  ");
  EXPECT_EQ(f, -4.0f);
  // The text "z,8" after the slash on the line before was dropped, so this record starts at "9 , ,
  // 10". The blank-only field between the commas is a null, which keeps b at -2.
  ASSERT_TRUE(r.read(three));
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 10);
}

TEST_F(Reader, EndOfFileMidRecordIgnoresTheRecord) {
  // The last record has only four values before the end of the file.
  write("h\n1,A,1,2,3,4,m,1990,1,1991,2\n2,B,5,6\n\n");
  textio::RecordReader r(file_);
  r.skip_line();
  Obs o;
  ASSERT_TRUE(o.read(r));
  // A copy of the values stored by the first read, used to show that the failed read changes none
  // of them.
  Obs before = o;
  EXPECT_FALSE(o.read(r));
  EXPECT_EQ(o.num, before.num);  // nothing of the cut record is stored
  EXPECT_EQ(o.name, before.name);
  EXPECT_EQ(o.lat, before.lat);
}

// A header with no line end can still be skipped. A last record with no line end is still read
// whole.
TEST_F(Reader, HeaderOnlyAndLastLineWithoutLineEnd) {
  write("header only");
  {
    textio::RecordReader r(file_);
    r.skip_line();
    Obs o;
    EXPECT_FALSE(o.read(r));
  }
  write("h\n1,A,1,2,3,4,m,1990,1,1991,2");
  textio::RecordReader r(file_);
  r.skip_line();
  Obs o;
  ASSERT_TRUE(o.read(r));
  EXPECT_EQ(o.mm2, 2);
  EXPECT_FALSE(o.read(r));
}

TEST_F(Reader, LineEnds) {
  // "\r\n" and a lone "\r" end a line; neither ends up in a value.
  write("h\r\n1,abc\r\n2,def\r3,ghi\n\r\n4,jkl");
  textio::RecordReader r(file_);
  r.skip_line();
  int n = 0;
  std::string t(4, ' ');
  const Target targets[] = {Target::integer(n), Target::text(t)};
  std::vector<std::string> seen;
  while (r.read(targets)) seen.push_back(std::to_string(n) + t);
  EXPECT_EQ(seen, (std::vector<std::string>{"1abc ", "2def ", "3ghi ", "4jkl "}));
}

TEST_F(Reader, LongLinesAndStrangeBytes) {
  // Lines longer than the read-ahead chunk, "\r\n" split across chunks, NUL and non-UTF-8
  // bytes inside a text.
  const std::string huge(10 * 1024 * 1024, 'n');
  std::string content = "h\n";
  // A quoted text of 10 MiB goes into an 80-byte target, so only its first 80 bytes are kept.
  content += "1,'" + huge + "',2\n";
  // An unquoted 10 MiB text, then 3, then a third 10 MiB value past the last target, which is
  // dropped.
  content += "2," + huge + ",3 " + huge + "\r\n";
  // Blanks so that the "\r" of the next line is the last byte of a read-ahead chunk.
  const std::size_t chunk = 1 << 16;
  // Pads so that content.size() % chunk becomes chunk - 6. The "\r" is byte 5 of "3,a,4\r\n", so
  // it then falls at offset chunk - 1 of its chunk. For example, with content.size() % chunk = 10
  // the pad is (131072 - 6 - 10) % 65536 = 65520 blanks.
  content += std::string((2 * chunk - 1 - 5 - content.size() % chunk) % chunk, ' ');
  content += "3,a,4\r\n";
  // The s suffix builds a std::string that keeps the NUL byte inside the literal and the bytes
  // after it.
  content += "4,'n\0\xff\xfe',5\n"s;
  write(content);
  textio::RecordReader r(file_);
  r.skip_line();
  int n = 0;
  std::string t(80, ' ');
  float f = 0;
  const Target targets[] = {Target::integer(n), Target::text(t), Target::real(f)};
  ASSERT_TRUE(r.read(targets));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(t, std::string(80, 'n'));
  EXPECT_EQ(f, 2.0f);
  ASSERT_TRUE(r.read(targets));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(f, 3.0f);
  ASSERT_TRUE(r.read(targets));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t, padded("a"));
  ASSERT_TRUE(r.read(targets));
  EXPECT_EQ(n, 4);
  // The bytes are kept as read, NUL included, and padded with blanks to 80.
  EXPECT_EQ(t, padded("n\0\xff\xfe"s));
  EXPECT_FALSE(r.read(targets));
}

// Accepted forms of numbers.
TEST_F(Reader, NumberForms) {
  struct RealCase {
    const char* text;
    float value;
  };
  // These cover D exponents, values with no digits before or after the point, a result below the
  // normal single-precision range (1e-40), and one that rounds to zero (1e-60).
  const RealCase reals[] = {
      {"5", 5.0f},          {"-5.", -5.0f},       {".5", 0.5f},          {"+2.5", 2.5f},
      {"1e3", 1000.0f},     {"1.0E+03", 1000.0f}, {"1d3", 1000.0f},      {"-2.5D-1", -0.25f},
      {"-9999", -9999.0f},  {"0.1", 0.1f},        {"3.4028235e38", FLT_MAX},
      {"1.e5", 1.0e5f},     {"-.5e-1", -0.05f},   {"1e-40", 1e-40f},    {"1e-60", 0.0f},      {"007.50", 7.5f},
      // One rounding, straight to single precision (through a double it would give 1.0).
      {"1.00000005960464477550", 1.0000001f},
  };
  // Each case rewrites the file and opens a new reader, so the cases do not depend on each other.
  for (const RealCase& c : reals) {
    write(std::string(c.text) + "\n");
    textio::RecordReader r(file_);
    float v = -1.0f;
    const Target t[] = {Target::real(v)};
    ASSERT_TRUE(r.read(t)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  struct IntCase {
    const char* text;
    int value;
  };
  const IntCase ints[] = {{"0", 0}, {"+7", 7}, {"-12", -12}, {"007", 7},
                          {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}};
  for (const IntCase& c : ints) {
    write(std::string(c.text) + "\n");
    textio::RecordReader r(file_);
    int v = -1;
    const Target t[] = {Target::integer(v)};
    ASSERT_TRUE(r.read(t)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// A target's length is the stored width: "abcdef" is cut to 3 bytes, "ab" is padded to 4, and a
// target of length 0 stays empty whatever is read.
TEST_F(Reader, TextKeepsTargetLength) {
  write("abcdef 'ab' '' x\n");
  textio::RecordReader r(file_);
  std::string cut(3, '#'), pad(4, '#'), empty_quoted(2, '#'), none;
  const Target t[] = {Target::text(cut), Target::text(pad), Target::text(empty_quoted), Target::text(none)};
  ASSERT_TRUE(r.read(t));
  EXPECT_EQ(cut, "abc");
  EXPECT_EQ(pad, "ab  ");
  EXPECT_EQ(empty_quoted, "  ");
  EXPECT_EQ(none, "");
}

// ---------------------------------------------------------------------------------------------
// Values that cannot be read end the run, naming the file and the line.

using ReaderDeathTest = Reader;

TEST_F(ReaderDeathTest, BadValues) {
  struct Case {
    const char* name;
    std::string line;  // the eleven values of a record, on line 3 after a header and a blank
    std::string message;
  };
  // Seven valid values, so each case adds four more to make eleven.
  const std::string ok = "1,A,1,2,3,4,m,";
  const Case cases[] = {
      {"point in a year", ok + "1990.,1,1991,2", "cannot read \"1990.\" as an integer"},
      {"exponent in a month", ok + "1990,1e1,1991,2", "cannot read \"1e1\" as an integer"},
      {"letter in an integer", ok + "1990,1,19x1,2", "cannot read \"19x1\" as an integer"},
      {"integer overflow", ok + "1990,1,1991,2147483648", "integer \"2147483648\" out of range"},
      {"quoted integer", ok + "1990,1,1991,'2'", "cannot read \"'2'\" as an integer"},
      {"letter in a real", "1,A,-75.1x,2,3,4,m,1990,1,1991,2", "cannot read \"-75.1x\" as a real"},
      {"lone point", "1,A,.,2,3,4,m,1990,1,1991,2", "cannot read \".\" as a real"},
      {"exponent without digits", "1,A,1e,2,3,4,m,1990,1,1991,2", "cannot read \"1e\" as a real"},
      {"two signs", "1,A,--1,2,3,4,m,1990,1,1991,2", "cannot read \"--1\" as a real"},
      {"nan", "1,A,nan,2,3,4,m,1990,1,1991,2", "cannot read \"nan\" as a real"},
      {"real overflow", "1,A,1e39,2,3,4,m,1990,1,1991,2", "real \"1e39\" out of range"},
      {"name with a blank", "1,Dome C,-75,123,3233,25,m,1990,1,1991,2", "cannot read \"C\" as a real"},
      {"quote not closed", "1,'Dome C,-75,123,3233,25,m,1990,1,1991,2", "quoted text not closed on its line"},
      {"text after quote", "1,'Dome'C,-75,123,3233,25,m,1990,1,1991,2",
       "no separator after the quoted text \"'Dome'\""},
      {"control bytes shown as ?", "1,A,1\0\x01,2,3,4,m,1990,1,1991,2"s,
       "cannot read \"1??\" as a real"},
      {"long value cut", "1,A," + std::string(100, '9') + "x,2,3,4,m,1990,1,1991,2",
       "cannot read \"" + std::string(40, '9') + "...\" as a real"},
  };
  for (const Case& c : cases) {
    write("header\n\n" + c.line + "\n");
    // Exits with 0 if reading returns, so a value that is wrongly accepted shows up as the wrong
    // exit code rather than a pass.
    auto run = [this] {
      textio::RecordReader r(file_);
      r.skip_line();
      Obs o;
      o.read(r);
      std::exit(0);
    };
    // Flushes before the death test starts its child, so that output still in the buffer is not
    // written twice.
    std::fflush(stdout);
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                exactly("\"" + file_ + "\", line 3: " + c.message + "\n"))
        << c.name;
  }
}

TEST_F(ReaderDeathTest, FileErrors) {
  std::fflush(stdout);
  const std::string missing = dir_.file("missing.csv");
  // Opening a missing file stops the run inside the constructor, with the system's reason in the
  // message.
  EXPECT_EXIT(textio::RecordReader r(missing), ::testing::ExitedWithCode(1),
              exactly("cannot open \"" + missing + "\": No such file or directory\n"));
  // A directory opens without error. The failure comes when it is first read, with a "cannot read"
  // message.
  auto read_dir = [this] {
    textio::RecordReader r(dir_.path());
    r.skip_line();
  };
  EXPECT_EXIT(read_dir(), ::testing::ExitedWithCode(1),
              exactly("cannot read \"" + dir_.path() + "\": Is a directory\n"));
  write("");
  auto skip_empty = [this] {
    textio::RecordReader r(file_);
    r.skip_line();
  };
  EXPECT_EXIT(skip_empty(), ::testing::ExitedWithCode(1),
              exactly("\"" + file_ + "\", line 1: unexpected end of file\n"));
  write("one\r\ntwo");
  auto skip_past_end = [this] {
    textio::RecordReader r(file_);
    r.skip_line();
    r.skip_line();
    r.skip_line();
  };
  EXPECT_EXIT(skip_past_end(), ::testing::ExitedWithCode(1),
              exactly("\"" + file_ + "\", line 3: unexpected end of file\n"));
}

}  // namespace
