// Attribute writing on a file fresh from creation (data mode).
#include <gtest/gtest.h>
#include <netcdf.h>

#include <functional>
#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"
#include "testio.h"
#include "textio.h"

namespace {

using ncfix::error_exit_out;
using testio::output_of;

// Each test gets a fresh a.nc in its own folder, created by QXscreate with variable T and
// two-value valid_range and actual_range, and left open in data mode. TearDown closes id only when
// it is nonzero, so a test that closes the file itself sets id to 0.
class Attributes : public ::testing::Test {
 protected:
  // A file with the variable T and its "valid_range" and "actual_range", left open in data mode.
  void SetUp() override {
    QXparam("RESET_PARAMS_", 1.0f);
    file = dir.file("a.nc");
    std::vector<std::string> lna = {"temperature"};
    QXscreate(file, "title", 1, std::vector<int>{0, 2}, 2, std::vector<std::string>{"time", "x"},
              std::vector<std::string>{"d", "m"}, std::vector<float>{0, 0, 1, 2}, 1, 1,
              std::vector<std::string>{"T"}, std::vector<std::string>{"x", "time", "-", "-"},
              std::vector<std::string>{"K"}, lna, 2,
              std::vector<std::string>{"valid_range", "actual_range"}, std::vector<int>{2, 2}, id);
  }
  void TearDown() override {
    if (id != 0) QXclose(id);
  }
  ncfix::TempDir dir;
  std::string file;
  int id = 0;
};

TEST_F(Attributes, TextAttributes) {
  // Trailing blanks of the variable and attribute names are dropped. The stored text stops before
  // the run of blanks, so "ignored" is lost while the single blank inside "first text" stays.
  QXwcatt(id, "T     ", "comment   ", "first text   ignored");
  // GLOBAL_ATT puts the attribute on the file, not on a variable.
  QXwcatt(id, "GLOBAL_ATT   ", "source", "model run");
  // An all-blank value is stored as empty text.
  QXwcatt(id, "T", "empty", "     ");
  QXwcatt(id, "T", "units", "degrees Celsius");  // longer than the present value
  QXwcatt(id, "T", "long_name", "t");            // shorter
  QXclose(id);
  id = 0;
  EXPECT_EQ(ncfix::read_text(file, "T", "comment"), "first text");
  EXPECT_EQ(ncfix::read_text(file, "", "source"), "model run");
  EXPECT_FALSE(ncfix::has_att(file, "T", "source"));
  EXPECT_EQ(ncfix::read_text(file, "T", "empty"), "");
  EXPECT_EQ(ncfix::read_text(file, "T", "units"), "degrees Celsius");
  EXPECT_EQ(ncfix::read_text(file, "T", "long_name"), "t");
}

TEST_F(Attributes, PairRewrittenInDataMode) {
  // In data mode an existing attribute can be rewritten with as many or fewer values. The count,
  // not the vector length, decides how many are written: valid_range keeps −10 and 10 and drops
  // 99.
  QXwratt(id, "T", "actual_range  ", 2, std::vector<float>{-3, 4});
  QXwratt(id, "T", "valid_range", 2, std::vector<float>{-10, 10, 99});
  QXwratt(id, "T", "actual_range", 1, std::vector<float>{7});  // fewer values fit too
  QXclose(id);
  id = 0;
  EXPECT_EQ(ncfix::read_att_floats(file, "T", "valid_range"), (std::vector<float>{-10, 10}));
  EXPECT_EQ(ncfix::read_att_floats(file, "T", "actual_range"), (std::vector<float>{7}));
}

// An unknown or blank variable name, or a bad id, prints one message line and writes nothing.
// QXwratt does not take GLOBAL_ATT as the file.
TEST_F(Attributes, VariableNotFound) {
  const struct {
    std::function<void()> call;
    std::string line;
  } cases[] = {
      {[&] { QXwcatt(id, "W   ", "a", "b"); },
       " QXwcatt -ERROR : Variable W not found -> not written.\n"},
      {[&] { QXwcatt(id, "     ", "a", "b"); },
       " QXwcatt -ERROR : Variable  not found -> not written.\n"},
      {[&] { QXwcatt(-5, "T", "a", "b"); },
       " QXwcatt -ERROR : Variable T not found -> not written.\n"},
      {[&] { QXwcatt(id, std::string(70, 'v'), "a", "b"); },  // one line, however long
       " QXwcatt -ERROR : Variable " + std::string(70, 'v') + " not found -> not written.\n"},
      {[&] { QXwratt(id, "GLOBAL_ATT", "a", 1, std::vector<float>{1}); },
       " QXwratt -ERROR : Variable GLOBAL_ATT not found -> not written.\n"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(output_of(k.call), k.line);
  }
  QXclose(id);
  id = 0;
  EXPECT_FALSE(ncfix::has_att(file, "", "a"));
  EXPECT_FALSE(ncfix::has_att(file, "T", "a"));
}

// The file is rebuilt with a variable named GLOBAL_ATT, yet QXwcatt still writes the attribute on
// the file.
TEST_F(Attributes, VariableNamedGlobalAttGetsNoTextAttribute) {
  QXclose(id);
  ncfix::File f;
  f.dim("x", 1).var("GLOBAL_ATT", NC_FLOAT, {"x"});
  f.write(file);
  QXwopen(file, id);
  QXwcatt(id, "GLOBAL_ATT", "note", "on the file");
  QXclose(id);
  id = 0;
  EXPECT_EQ(ncfix::read_text(file, "", "note"), "on the file");
  EXPECT_FALSE(ncfix::has_att(file, "GLOBAL_ATT", "note"));
}

using AttributesDeath = Attributes;

// Growing an attribute, or adding a new value attribute, in data mode stops with NC_ENOTINDEFINE,
// status 1 and "Stopped" on the error stream. A text attribute can still be added in between, and
// the refusal holds after it.
TEST_F(AttributesDeath, DataModeRefusals) {
  // Three values do not fit where two were.
  ncfix::expect_stop(
      [&] {
        QXwratt(id, "T", "actual_range", 3, std::vector<float>{1, 2, 3});
      },
      1, error_exit_out("QXwratt", NC_ENOTINDEFINE), "Stopped\n");
  // A new attribute needs define mode, before and after a text attribute.
  ncfix::expect_stop([&] { QXwratt(id, "T", "scale", 1, std::vector<float>{1}); }, 1,
                     error_exit_out("QXwratt", NC_ENOTINDEFINE), "Stopped\n");
  QXwcatt(id, "T", "comment", "x");
  ncfix::expect_stop([&] { QXwratt(id, "T", "scale", 1, std::vector<float>{1}); }, 1,
                     error_exit_out("QXwratt", NC_ENOTINDEFINE), "Stopped\n");
}

// A blank attribute name stops with NC_EBADNAME, and writing through a read-only handle stops with
// NC_EPERM. The read-only handle goes into id so that TearDown closes it.
TEST_F(AttributesDeath, TextAttributeRefusals) {
  ncfix::expect_stop([&] { QXwcatt(id, "T", "   ", "x"); }, 1, error_exit_out("QXwcatt", NC_EBADNAME),
                     "Stopped\n");
  QXclose(id);
  int ro = 0;
  std::string title(10, ' ');
  QXropen(file, ro, title);
  ncfix::expect_stop([&] { QXwcatt(ro, "T", "a", "x"); }, 1, error_exit_out("QXwcatt", NC_EPERM),
                     "Stopped\n");
  id = ro;
}

// A count larger than the values given stops with QXwratt's own message and an empty error stream.
TEST_F(AttributesDeath, MoreValuesAskedThanGiven) {
  ncfix::expect_stop(
      [&] {
        QXwratt(id, "T", "actual_range", 3, std::vector<float>{1, 2});
      },
      1, " QXwratt -ERROR : number of values ?           3\n", "");
}

}  // namespace
