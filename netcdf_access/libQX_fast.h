// libQX: netCDF access for any application.
//
// The QX routines work on a netCDF id; the cf_ routines work by file name, keep one file open
// between calls and describe a file piece by piece before creating it.
//
// Conventions of the interface:
//  - a text argument is the caller's whole fixed-length text, trailing blanks included;
//  - a text the routine fills is a std::string whose current length is its declared length;
//    it is blank-filled and never grown;
//  - an array holds its values first index fastest (x, y, level, time); positions, time and
//    level indices count from 1;
//  - every table starts at element 0: in a dimension table that is dimension 0 (time), in a
//    variable table variable 1.
// A failure ends the run (see handle_err); there are no error codes.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// A blank-padded fixed-length text held in static storage; zero characters until first set.
template <std::size_t N>
struct FixedText {
  std::array<char, N> c{};
  static constexpr std::size_t size() { return N; }
  std::string_view view() const { return std::string_view(c.data(), N); }
  // Cut or blank-filled to N characters.
  void assign(std::string_view s) {
    for (std::size_t i = 0; i < N; ++i) c[i] = i < s.size() ? s[i] : ' ';
  }
};

// ---------------------------------------------------------------------------------------------
// Process-wide state
// ---------------------------------------------------------------------------------------------

// Parameter table: eight words, all zero until the first reset.
struct QXparams_t {
  float NOVAR_REPLACE;
  int NOVAR_WARNING;
  int read_check;
  float READ_MIN_WARN;
  float READ_MAX_WARN;
  float spare;
  float VALID_RANGE_MIN;
  float VALID_RANGE_MAX;
};
extern QXparams_t QXparams;
// True until the first reset of the parameter table.
extern bool LSTART;

inline constexpr int CF_MAXDIM = 21;      // dimensions 0 (time) to 20
inline constexpr int CF_MAXVAR = 300;     // variables 1 to 300
inline constexpr int CF_MAXVAL = 99999;   // coordinate values per dimension

// File description tables of the cf_ layer, which also hold the held-open entry.
struct cf_file_creati_t {
  std::array<int, CF_MAXDIM> SIZdim;  // size of dimensions 0..20; time size 0 = unlimited
  int NVALatt;                        // number of values of the attribute ATTnam
  int OPENid;                         // netCDF id of the held-open file, 0 when none
  int NUMvar;                         // number of variables described
  int LASTdim;                        // index of the last dimension described (-1 = none)
};
struct cf_file_creatc_t {
  std::array<FixedText<13>, CF_MAXDIM> NAMdim;
  std::array<FixedText<13>, CF_MAXVAR> NAMvar;        // element 0 is variable 1
  std::array<FixedText<13>, 4 * CF_MAXVAR> DIMvar;    // slot fastest, then variable
  FixedText<13> ATTnam;
  std::array<FixedText<31>, CF_MAXDIM> UNIdim;
  std::array<FixedText<31>, CF_MAXVAR> UNIvar;
  std::array<FixedText<50>, CF_MAXVAR> LNAvar;
  FixedText<200> FILEname;
  FixedText<200> FILEtit;
  FixedText<200> OPENname;  // name of the held-open file
};
struct cf_file_creatr_t {
  std::array<float, static_cast<std::size_t>(CF_MAXVAL) * CF_MAXDIM> VALdim;  // values fastest
};
extern cf_file_creati_t cf_file_creati;
extern cf_file_creatc_t cf_file_creatc;
extern cf_file_creatr_t cf_file_creatr;

// ---------------------------------------------------------------------------------------------
// Names, parameters, opening and the error exit
// ---------------------------------------------------------------------------------------------

// Significant length of a text: the characters before its first run of three blanks (0 when it
// begins with three blanks, at most 510). A text of more than 512 characters ends the run.
int varsize(std::string_view text);

// Sets the parameter table by key ("RESET_PARAMS_", "NOVAR_REPLACE", "NOVAR_WARNING",
// "VALID_RANGE_MIN", "VALID_RANGE_MAX", "READOVER_WARN", "READ_MIN_WARN", "READ_MAX_WARN");
// an unknown key prints two lines and changes nothing.
void QXparam(std::string_view key, float value);

// The error exit: returns at once when status is 0; otherwise prints the routine label and the
// netCDF message and ends the run ("Stopped" on the error stream, status 1).
void handle_err(std::string_view label, int status);

// Opens an existing netCDF file for writing; the name counts whole less trailing blanks.
void QXwopen(std::string_view fname, int& fileid);

// Opens an existing netCDF file read-only and returns its global "title" in `title`
// (blank-filled to its length, all blanks when the file has none).
void QXropen(std::string_view fname, int& fileid, std::string& title);

// Closes the file.
void QXclose(int fileid);

// The library's version text and the netCDF library's, each blank-filled or cut to the length of
// the caller's text (80 characters).
void QXversion(std::string& libver, std::string& ncver);

// ---------------------------------------------------------------------------------------------
// Region reading
// ---------------------------------------------------------------------------------------------

// Reads the region (i0.., j0.., level ilev or levels 1..Nlev when ilev <= 0, time itime) of the
// variable into data, packed from data[0], first index fastest; X, Y and Z receive the region's
// coordinate values, units the "units" attribute. data holds at least Ni x Nj x Nlev values.
// A missing variable follows the policy NOVAR_WARNING of the parameter table.
void QXread(int fileid, std::string_view var, int itime, int ilev, int i0, int j0, int Ni, int Nj,
            int Nlev, std::span<float> X, std::span<float> Y, std::span<float> Z,
            std::string& units, std::span<float> data);

// QXread without the coordinate values.
void QXsread(int fileid, std::string_view var, int itime, int ilev, int i0, int j0, int Ni, int Nj,
             int Nlev, std::string& units, std::span<float> data);

// ---------------------------------------------------------------------------------------------
// Reading by file name (held-open file)
// ---------------------------------------------------------------------------------------------

// Reads one time step and one level (0 or less: level 1) of the variable from indices 1 into the
// field of Ni x Nj values. The file stays open (held) until another file name comes.
void cf_read2d(std::string_view fname, std::string_view var, int itime, int Ni, int Nj, int ilev,
               std::span<float> field);

// Reads levels 1 to Nlev of one time step into the field of Ni x Nj x Nlev values; the file stays
// held.
void cf_read3d(std::string_view fname, std::string_view var, int itime, int Ni, int Nj, int Nlev,
               std::span<float> field);

// Closes any held file, opens this one for writing, holds it and returns its netCDF id.
void cf_open(std::string_view fname, int& fileid);

// Closes the held file and empties the entry; a name that is not the held one prints
// "<name> not opened" (the held file is closed all the same).
void cf_close(std::string_view fname);

// ---------------------------------------------------------------------------------------------
// File creation
// ---------------------------------------------------------------------------------------------

// Creates the netCDF file (classic format, an existing file replaced) and defines in one call the
// dimension "time" (SIZdim[0]; 0 = unlimited) and dimensions 1..LASTdim, a coordinate variable per
// dimension, the data variables 1..NUMvar (four dimension slots each in DIMvar, fastest first; a
// slot beginning with a blank or "-" is empty) with "units", "positive", "long_name",
// "standard_name" and one attribute per entry of ATTnam (NVALatt values each; a last entry
// "[var]_range" asks for per-level range companions of four-dimensional variables), and the
// global attributes. Writes the coordinate values (column j of VALdim begins at j * MAXval) and
// returns the file open in data mode. Each long name in LNAvar is rewritten in place to its
// standard-name form.
void QXscreate(std::string_view FILEname, std::string_view FILEtit, int LASTdim,
               std::span<const int> SIZdim, int MAXval, std::span<const std::string> NAMdim,
               std::span<const std::string> UNIdim, std::span<const float> VALdim, int MAXvar,
               int NUMvar, std::span<const std::string> NAMvar, std::span<const std::string> DIMvar,
               std::span<const std::string> UNIvar, std::span<std::string> LNAvar, int NUMatt,
               std::span<const std::string> ATTnam, std::span<const int> NVALatt, int& fileid);

// ---------------------------------------------------------------------------------------------
// Field writing
// ---------------------------------------------------------------------------------------------

// Writes the field data(Ni, Nj, Nlev) of the variable at time index itime, then brings its
// "actual_range" and, for a four-dimensional variable, its range companion up to date.
// A variable that is not found is skipped silently.
void QXwrite(int fileid, std::string_view var, int itime, int Ni, int Nj, int Nlev,
             std::span<const float> data);

// Writes level ilev of a (x, y, level, time) or (x, level, time) variable at time index itime from
// data(Ni, Nj), with the same range updates.
void QXlwrite(int fileid, std::string_view var, int itime, int ilev, int Ni, int Nj,
              std::span<const float> data);

// QXwrite on the file of that name: through the held-open file when the name is its name,
// otherwise the file is opened for writing, written and closed.
void cf_write(std::string_view fname, std::string_view var, int itime, int Ni, int Nj, int Nlev,
              std::span<const float> data);

// ---------------------------------------------------------------------------------------------
// Attribute writing
// ---------------------------------------------------------------------------------------------

// Writes a text attribute on the variable, or on the file when the variable is "GLOBAL_ATT".
void QXwcatt(int fileid, std::string_view var, std::string_view attname, std::string_view text);

// Writes the first n values as a single-precision attribute on the variable (no change of mode).
void QXwratt(int fileid, std::string_view var, std::string_view attname, int n,
             std::span<const float> values);

// ---------------------------------------------------------------------------------------------
// Time and coordinate lookup
// ---------------------------------------------------------------------------------------------

// Brackets the time value in the variable "time" by bisection: position k with lower = x(k),
// upper = x(k + 1); at or above the last value: position N, lower x(N), upper -1.0.
void QXgtime(int fileid, float time, float& lower, float& upper, int& position);

// The same bisection in the named one-dimensional variable.
void QXgindx(int fileid, std::string_view var, float value, float& lower, float& upper,
             int& position);

// The position of the value nearest to `value` (the first of equally near ones), that value and
// the next one (-1.0 after the last). Nothing within 1.0E9: position -1, next -1.0.
void QXfindx(int fileid, std::string_view var, float value, float& nearest, float& next,
             int& position);

// ---------------------------------------------------------------------------------------------
// File description
// ---------------------------------------------------------------------------------------------

// Starts a new description: file name and title.
void cf_ini_file(std::string_view fname, std::string_view title);

// Appends a dimension (the first after cf_ini_file is time; size 0 = unlimited) with n values.
void cf_create_dim(std::string_view name, std::string_view units, int n,
                   std::span<const float> values);

// Appends a variable. Note the order: the fourth (slowest) dimension comes before the first three.
void cf_create_var(std::string_view name, std::string_view lname, std::string_view units,
                   std::string_view dim4, std::string_view dim1, std::string_view dim2,
                   std::string_view dim3);

// Appends the variables of a variable description file (name taken as 200 characters); fixed
// columns: 1-4 blank on a variable line, name 5-13, dimensions 14-22, 23-31, 32-40, 41-49,
// units 50-61, long name 62-111.
void cf_create_var_via_file(std::string_view fname);

// Creates the described file (fname must be the described name) and closes it.
void cf_create_file(std::string_view fname);
