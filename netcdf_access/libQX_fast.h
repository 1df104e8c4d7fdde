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

// ---------------------------------------------------------------------------------------------
// Region reading
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Reading by file name (held-open file)
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// File creation
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Field writing
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Attribute writing
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Time and coordinate lookup
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// File description
// ---------------------------------------------------------------------------------------------
