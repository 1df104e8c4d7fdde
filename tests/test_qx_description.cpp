// File description tables: describing a file piece by piece, reading a variable description
// file, creating the file, and a whole round trip through writing and reading by file name.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"
#include "textio.h"

namespace {

using ncfix::libvers;
using ncfix::ncdump_header;
using ncfix::padded;

// A line of a variable description file: columns 1-4 blank, then the fixed-width fields.
std::string var_line(const std::string& name, const std::string& d1, const std::string& d2,
                     const std::string& d3, const std::string& d4, const std::string& units,
                     const std::string& lname) {
  // With short fields the line is 111 characters: the name in columns 5-13, four dimensions of
  // nine columns in 14-49, units in 50-61 and the long name in 62-111. Text past column 111 is
  // ignored, as the LONG line shows.
  return "    " + padded(name, 9) + padded(d1, 9) + padded(d2, 9) + padded(d3, 9) + padded(d4, 9) +
         padded(units, 12) + padded(lname, 50);
}

void write_text(const std::string& path, const std::vector<std::string>& lines) {
  // The stream closes when out goes out of scope, so the file is complete before the caller reads
  // it.
  std::ofstream out(path);
  for (const auto& l : lines) out << l << "\n";
}

// The 200-character name that cf_create_var_via_file takes.
std::string name200(const std::string& path) { return padded(path, 200); }

class Description : public ::testing::Test {
 protected:
  // Parameters are reset before each test. The description tables are emptied by the cf_ini_file
  // call at the start of each test.
  void SetUp() override { QXparam("RESET_PARAMS_", 1.0f); }
  ncfix::TempDir dir;
};

TEST_F(Description, DimensionsStartAtTimeAfterIni) {
  // cf_ini_file sets LASTdim to -1 and NUMvar to 0, and leaves one list attribute, actual_range,
  // with two values, so the first cf_create_dim lands at index 0.
  cf_ini_file("f.nc", "t");
  EXPECT_EQ(cf_file_creati.LASTdim, -1);
  EXPECT_EQ(cf_file_creati.NUMvar, 0);
  EXPECT_EQ(cf_file_creati.NVALatt, 2);
  EXPECT_EQ(cf_file_creatc.ATTnam.view(), "actual_range ");
  // Size 0 with no values makes time the unlimited dimension.
  cf_create_dim("time", "days", 0, {});
  EXPECT_EQ(cf_file_creati.LASTdim, 0);
  EXPECT_EQ(cf_file_creati.SIZdim[0], 0);
  // Names are cut to 13 characters and units to 31, giving "a_dimension_n" and "units of more than
  // thirty-one c".
  cf_create_dim("a_dimension_name_too_long", "units of more than thirty-one characters", 3,
                std::vector<float>{7, 8, 9});
  EXPECT_EQ(cf_file_creati.LASTdim, 1);
  EXPECT_EQ(cf_file_creati.SIZdim[1], 3);
  EXPECT_EQ(cf_file_creatc.NAMdim[1].view(), "a_dimension_n");
  EXPECT_EQ(cf_file_creatc.UNIdim[1].view(), "units of more than thirty-one c");
  EXPECT_EQ(cf_file_creatc.NAMdim[0].view(), padded("time", 13));
  // Dimension j's values start at j*CF_MAXVAL in VALdim, so dimension 1's three values sit at
  // CF_MAXVAL to CF_MAXVAL+2.
  EXPECT_EQ(cf_file_creatr.VALdim[CF_MAXVAL + 0], 7.0f);
  EXPECT_EQ(cf_file_creatr.VALdim[CF_MAXVAL + 2], 9.0f);
}

TEST_F(Description, VariableArgumentsPutTheFourthDimensionFirst) {
  cf_ini_file("f.nc", "t");
  // After the units come the fourth, first, second and third dimensions. The table stores them in
  // slots 0 to 3 in the order first, second, third, fourth.
  cf_create_var("T", std::string(60, 'L'), "K", "time", "x", "y", "level");
  EXPECT_EQ(cf_file_creati.NUMvar, 1);
  EXPECT_EQ(cf_file_creatc.NAMvar[0].view(), padded("T", 13));
  EXPECT_EQ(cf_file_creatc.DIMvar[0].view(), padded("x", 13));
  EXPECT_EQ(cf_file_creatc.DIMvar[1].view(), padded("y", 13));
  EXPECT_EQ(cf_file_creatc.DIMvar[2].view(), padded("level", 13));
  EXPECT_EQ(cf_file_creatc.DIMvar[3].view(), padded("time", 13));
  EXPECT_EQ(cf_file_creatc.UNIvar[0].view(), padded("K", 31));
  // The 60-character long name is cut to 50.
  EXPECT_EQ(cf_file_creatc.LNAvar[0].view(), std::string(50, 'L'));
}

TEST_F(Description, DescriptionFileColumns) {
  const std::string path = dir.file("vars.txt");
  write_text(
      path,
      {
          "# a comment line is skipped",
          "   x" + var_line("NO", "x", "", "", "", "", "").substr(4),  // column 4 not blank
          var_line("SMB", "x", "y", "time", "", "kg/m2", "surface mass balance (kg/m2)"),
          var_line(" LEAD", " x", "y", "-", "time", " m", "  leading blanks kept"),
          "",                // adds a blank variable
          "    SHORT    x",  // a short line is blank-filled
          var_line("LONG", "x", "", "", "", "m", std::string(50, 'n')) + "IGNOREDIGNOREDIGNORED",
      });
  cf_ini_file("f.nc", "t");
  // Variables from the file are appended between those described before and after, so the order is
  // FIRST, the file's five, LAST.
  cf_create_var("FIRST", "first", "1", "-", "x", "", "");
  cf_create_var_via_file(name200(path));
  cf_create_var("LAST", "last", "1", "-", "x", "", "");
  ASSERT_EQ(cf_file_creati.NUMvar, 7);
  const auto& c = cf_file_creatc;
  const std::vector<std::string> names = {"FIRST", "SMB", " LEAD", "", "SHORT", "LONG", "LAST"};
  for (std::size_t v = 0; v < names.size(); ++v) {
    EXPECT_EQ(c.NAMvar[v].view(), padded(names[v], 13)) << v;
  }
  // Variable v uses DIMvar slots 4v to 4v+3. SMB, at v=1, sits at 4 to 7 with an empty fourth
  // slot.
  EXPECT_EQ(c.DIMvar[4].view(), padded("x", 13));
  EXPECT_EQ(c.DIMvar[5].view(), padded("y", 13));
  EXPECT_EQ(c.DIMvar[6].view(), padded("time", 13));
  EXPECT_EQ(c.DIMvar[7].view(), padded("", 13));
  EXPECT_EQ(c.UNIvar[1].view(), padded("kg/m2", 31));
  EXPECT_EQ(c.LNAvar[1].view(), padded("surface mass balance (kg/m2)", 50));
  // A field that starts with a blank keeps it.
  EXPECT_EQ(c.DIMvar[8].view(), padded(" x", 13));
  // LEAD, at v=2, uses slots 8 to 11: " x", y, "-", time.
  EXPECT_EQ(c.DIMvar[10].view(), padded("-", 13));
  EXPECT_EQ(c.UNIvar[2].view(), padded(" m", 31));
  EXPECT_EQ(c.LNAvar[2].view(), padded("  leading blanks kept", 50));
  // The empty line gives a variable that is blank throughout.
  for (std::size_t s = 12; s < 16; ++s) EXPECT_EQ(c.DIMvar[s].view(), padded("", 13));
  EXPECT_EQ(c.UNIvar[3].view(), padded("", 31));
  EXPECT_EQ(c.LNAvar[3].view(), padded("", 50));
  // SHORT is v=4, so its first slot is 16. The missing rest of its line reads as blanks.
  EXPECT_EQ(c.DIMvar[16].view(), padded("x", 13));
  // LONG's text after column 111 is dropped, leaving exactly the 50 n's.
  EXPECT_EQ(c.LNAvar[5].view(), std::string(50, 'n'));
}

TEST_F(Description, DescriptionFileCanBeReadAgain) {
  const std::string path = dir.file("vars.txt");
  write_text(path, {var_line("A", "x", "", "", "", "m", "a")});
  cf_ini_file("f.nc", "t");
  cf_create_var_via_file(name200(path));
  // Names are not checked for repeats: reading the file twice adds A twice.
  cf_create_var_via_file(name200(path));
  EXPECT_EQ(cf_file_creati.NUMvar, 2);
}

// Describes a small file: time (unlimited), x (3), y (2), level (2).
void describe(const std::string& file) {
  // cf_create_file later requires this same name, as CreateAnotherName shows.
  cf_ini_file(file, "Round trip");
  cf_create_dim("time", "days since 2000-01-01", 0, {});
  cf_create_dim("x", "km", 3, std::vector<float>{100, 200, 300});
  cf_create_dim("y", "km", 2, std::vector<float>{-50, 50});
  cf_create_dim("level", "[sigma]", 2, std::vector<float>{0.5, 1});
}

TEST_F(Description, CreateFileClosesItAndLeavesTheHeldFileAlone) {
  const std::string file = dir.file("c.nc");
  // The file is created and closed, while OPENid and OPENname keep the values they held before.
  describe(file);
  // A blank fourth slot and "-" in the third give H only y and x.
  cf_create_var("H", "height", "m", " ", "x", "y", "-");
  // The held name and id are saved to show that creation leaves them untouched.
  const FixedText<200> held_name = cf_file_creatc.OPENname;
  const int held_id = cf_file_creati.OPENid;
  const int open_before = ncfix::open_file_count();
  cf_create_file(file + "     ");  // trailing blanks do not count
  EXPECT_EQ(ncfix::open_file_count(), open_before);
  EXPECT_EQ(cf_file_creati.OPENid, held_id);
  EXPECT_EQ(cf_file_creatc.OPENname.view(), held_name.view());
  EXPECT_EQ(ncfix::var_dims(file, "H"), (std::vector<std::string>{"y", "x"}));
  // The dimension tables are unchanged.
  EXPECT_EQ(cf_file_creatc.NAMdim[1].view(), padded("x", 13));
  EXPECT_EQ(cf_file_creati.SIZdim[1], 3);
}

TEST_F(Description, RoundTrip) {
  const std::string file = dir.file("trip.nc");
  const std::string vars = dir.file("vars.txt");
  write_text(vars,
             {
                 "!   variables of the round trip",
                 var_line("SMB", "x", "y", "time", "", "kg/m2", "surface mass balance (kg/m2)"),
                 var_line("H", "x", "y", "", "", "m", "surface height"),
             });
  describe(file);
  // Slots time, x, y, level give T(time, level, y, x) in the header.
  cf_create_var("T", "Air temperature (2 m)", "K", "time", "x", "y", "level");
  cf_create_var_via_file(name200(vars));
  // sigma_level units give S positive = "down". "-" as its fourth slot leaves it without time, so
  // S is (level, y, x).
  cf_create_var("S", "sigma.level", "sigma_level", "-", "x", "y", "level");
  cf_create_file(file);

  // Long names now hold their standard-name form.
  EXPECT_EQ(cf_file_creatc.LNAvar[0].view(), padded("Air_temperature__2_m_", 50));
  EXPECT_EQ(cf_file_creatc.LNAvar[1].view(), padded("surface_mass_balance__kg_m2_", 50));
  EXPECT_EQ(cf_file_creatc.LNAvar[2].view(), padded("surface_height", 50));
  // The dot in "sigma.level" became an underscore.
  EXPECT_EQ(cf_file_creatc.LNAvar[3].view(), padded("sigma_level", 50));

  // Fields, first index fastest.
  const std::vector<float> smb1 = {1, 2, 3, 4, 5, 6};
  const std::vector<float> smb2 = {-6, -5, -4, -3, -2, -1};
  const std::vector<float> t = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
  const std::vector<float> h = {100, 200, 300, 400, 500, 600};
  const int open_before = ncfix::open_file_count();
  // Records 1 and 2 of SMB fill the unlimited time dimension, which the header then shows as 2
  // currently.
  cf_write(file, "SMB", 1, 3, 2, 1, smb1);
  cf_write(file, "SMB", 2, 3, 2, 1, smb2);
  // T is written with 12 values, 3 by 2 by 2. The read below with last argument 2 returns the
  // second six.
  cf_write(file, "T", 1, 3, 2, 2, t);
  cf_write(file, "H", 1, 3, 2, 1, h);
  // Writing by file name leaves the count of open netCDF files as it was.
  EXPECT_EQ(ncfix::open_file_count(), open_before);

  // One buffer is reused for every read. Six floats is the largest field read back.
  std::vector<float> field(6, 0.0f);
  cf_read2d(file, "SMB", 2, 3, 2, 1, field);
  EXPECT_EQ(field, smb2);
  cf_read2d(file, "SMB", 1, 3, 2, 1, field);
  EXPECT_EQ(field, smb1);
  cf_read2d(file, "T", 1, 3, 2, 2, field);
  EXPECT_EQ(field, std::vector<float>(t.begin() + 6, t.end()));
  cf_read2d(file, "H", 1, 3, 2, 1, field);
  EXPECT_EQ(field, h);
  // Read as a 3 by 1 field, x gives its coordinate values in the first three places.
  cf_read2d(file, "x", 1, 3, 1, 1, field);
  EXPECT_EQ(std::vector<float>(field.begin(), field.begin() + 3),
            (std::vector<float>{100, 200, 300}));
  // After closing, each actual_range holds the minimum and maximum of all values written: SMB gets
  // -6 and 6 across its two records, T 10 and 25, H 100 and 600.
  cf_close(file);

  EXPECT_EQ(ncfix::read_att_floats(file, "SMB", "actual_range"), (std::vector<float>{-6, 6}));
  EXPECT_EQ(ncfix::read_att_floats(file, "T", "actual_range"), (std::vector<float>{10, 25}));
  EXPECT_EQ(ncfix::read_att_floats(file, "H", "actual_range"), (std::vector<float>{100, 600}));
  // S was never written, so its pair stays 0, 0.
  EXPECT_EQ(ncfix::read_att_floats(file, "S", "actual_range"), (std::vector<float>{0, 0}));

  // No MinMax dimension and no valid_range appear, since after cf_ini_file the list holds only
  // actual_range.
  const std::string expected =
      "netcdf trip {\n"
      "dimensions:\n"
      "\ttime = UNLIMITED ; // (2 currently)\n"
      "\tx = 3 ;\n"
      "\ty = 2 ;\n"
      "\tlevel = 2 ;\n"
      "variables:\n"
      "\tfloat time(time) ;\n"
      "\t\ttime:units = \"days since 2000-01-01\" ;\n"
      "\t\ttime:long_name = \"time\" ;\n"
      "\t\ttime:standard_name = \"time\" ;\n"
      "\tfloat x(x) ;\n"
      "\t\tx:units = \"km\" ;\n"
      "\t\tx:long_name = \"x\" ;\n"
      "\t\tx:standard_name = \"x\" ;\n"
      "\tfloat y(y) ;\n"
      "\t\ty:units = \"km\" ;\n"
      "\t\ty:long_name = \"y\" ;\n"
      "\t\ty:standard_name = \"y\" ;\n"
      "\tfloat level(level) ;\n"
      "\t\tlevel:units = \"[sigma]\" ;\n"
      "\t\tlevel:long_name = \"level\" ;\n"
      "\t\tlevel:standard_name = \"level\" ;\n"
      "\tfloat T(time, level, y, x) ;\n"
      "\t\tT:units = \"K\" ;\n"
      "\t\tT:long_name = \"Air temperature (2 m)\" ;\n"
      "\t\tT:standard_name = \"Air_temperature__2_m_\" ;\n"
      "\t\tT:actual_range = 10.f, 25.f ;\n"
      "\tfloat SMB(time, y, x) ;\n"
      "\t\tSMB:units = \"kg/m2\" ;\n"
      "\t\tSMB:long_name = \"surface mass balance (kg/m2)\" ;\n"
      "\t\tSMB:standard_name = \"surface_mass_balance__kg_m2_\" ;\n"
      "\t\tSMB:actual_range = -6.f, 6.f ;\n"
      "\tfloat H(y, x) ;\n"
      "\t\tH:units = \"m\" ;\n"
      "\t\tH:long_name = \"surface height\" ;\n"
      "\t\tH:standard_name = \"surface_height\" ;\n"
      "\t\tH:actual_range = 100.f, 600.f ;\n"
      "\tfloat S(level, y, x) ;\n"
      "\t\tS:units = \"sigma_level\" ;\n"
      "\t\tS:positive = \"down\" ;\n"
      "\t\tS:long_name = \"sigma.level\" ;\n"
      "\t\tS:standard_name = \"sigma_level\" ;\n"
      "\t\tS:actual_range = 0.f, 0.f ;\n"
      "\n"
      "// global attributes:\n"
      "\t\t:title = \"Round trip\" ;\n"
      "\t\t:institution = \"varnok project\" ;\n"
      "\t\t:history = \"libQX (2005.04.08) - DATE\" ;\n"
      "\t\t:netcdf = \"" +
      libvers() +
      "\" ;\n"
      "}\n";
  EXPECT_EQ(ncdump_header(file), expected);
  EXPECT_EQ(ncfix::read_floats(file, "level"), (std::vector<float>{0.5, 1}));

  // A second creation from the same tables carries the rewritten long names.
  cf_create_file(file);
  EXPECT_EQ(ncfix::read_text(file, "T", "long_name"), "Air_temperature__2_m_");
}

using DescriptionDeath = Description;

TEST_F(DescriptionDeath, MissingDescriptionFile) {
  const std::string path = dir.file("absent.txt");
  cf_ini_file("f.nc", "t");
  // The message ends with the system's reason for the failed open.
  ncfix::expect_stop([&] { cf_create_var_via_file(name200(path)); }, 1, "",
                     "cf_create_var_via_file: cannot open variable description file " + path +
                         ": No such file or directory\n");
}

TEST_F(DescriptionDeath, UnreadableDescriptionFile) {
  cf_ini_file("f.nc", "t");
  // A directory opens but cannot be read, so the message names the read, not the open.
  ncfix::expect_stop([&] { cf_create_var_via_file(name200(dir.path())); }, 1, "",
                     "cf_create_var_via_file: cannot read variable description file " + dir.path() +
                         ": Is a directory\n");
}

TEST_F(DescriptionDeath, CreateAnotherName) {
  const std::string file = dir.file("c.nc");
  describe(file);
  // C.nc differs from the described name only in case and still stops. The message prints the
  // expected name padded to 200 characters.
  ncfix::expect_stop([&] { cf_create_file(dir.file("C.nc")); }, 1,
                     " ERROR: not " + padded(file, 200) + "\n", "");
}

TEST_F(DescriptionDeath, BeforeAnyDescriptionWasStarted) {
  // The tables as at process start: counters 0, texts of zero characters.
  ncfix::fresh_library_state();
  // Zeroed tables leave LASTdim at 0 rather than -1, so the first cf_create_dim goes to index 1
  // and NAMdim[0] stays as 13 NULs.
  cf_file_creati = cf_file_creati_t{};
  cf_file_creatc = cf_file_creatc_t{};
  cf_create_dim("x", "m", 2, std::vector<float>{1, 2});
  EXPECT_EQ(cf_file_creati.LASTdim, 1);
  EXPECT_EQ(cf_file_creatc.NAMdim[0].view(), std::string(13, '\0'));
  EXPECT_EQ(cf_file_creatc.NAMdim[1].view(), padded("x", 13));
  // No cf_ini_file stored an expected name, which is 200 NULs here, so any name given stops.
  ncfix::expect_stop([] { cf_create_file("f.nc"); }, 1,
                     " ERROR: not " + std::string(200, '\0') + "\n", "");
}

TEST_F(DescriptionDeath, CreateWithoutDimensions) {
  const std::string file = dir.file("c.nc");
  cf_ini_file(file, "t");
  // LASTdim is still -1 from cf_ini_file, which gives QXscreate's no-dimension message.
  ncfix::expect_stop([&] { cf_create_file(file); }, 1,
                     " QXscreate - Error: no dimension ?          -1\n", "");
}

TEST_F(DescriptionDeath, CreateWithAnUndescribedDimension) {
  const std::string file = dir.file("c.nc");
  describe(file);
  cf_create_var("Z", "z", "m", "-", "x", "depth", "-");
  // depth was never described, so creation stops when the lookup for variable Z fails.
  ncfix::expect_stop([&] { cf_create_file(file); }, 1,
                     " QXscreate-ERROR: Dimension not found:depth\n", "");
}

TEST_F(DescriptionDeath, TablesAreNotOverrun) {
  cf_ini_file("f.nc", "t");
  // CF_MAXDIM dimensions fit, and one more stops with a message instead of writing past the table.
  for (int d = 0; d < CF_MAXDIM; ++d) cf_create_dim(std::string("d").append(std::to_string(d)), "u", 0, {});
  ncfix::expect_stop([] { cf_create_dim("one_more", "u", 0, {}); }, 1, "",
                     "libQX: file description too large: more than 21 dimensions\n");
  // cf_ini_file empties the tables again, so the variable count starts over. CF_MAXVAR variables
  // all named v are accepted before the next one stops.
  cf_ini_file("f.nc", "t");
  for (int v = 0; v < CF_MAXVAR; ++v) cf_create_var("v", "v", "u", "-", "x", "", "");
  ncfix::expect_stop([] { cf_create_var("v", "v", "u", "-", "x", "", ""); }, 1, "",
                     "libQX: file description too large: more than 300 variables\n");
}

}  // namespace
