// The program's fixed settings and its global data blocks. Every block exists, zero-filled
// apart from its initial values, for the whole run; each step writes what it computes and
// reads what earlier steps left, by name.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "libQX_fast.h"  // FixedText

// An array indexed from 1, first index fastest, in static storage.
template <class T, int N1, int N2 = 1, int N3 = 1, int N4 = 1>
struct Grid {
  static constexpr std::size_t count = static_cast<std::size_t>(N1) * N2 * N3 * N4;
  std::array<T, count> v{};

  static constexpr std::size_t offset(int i, int j = 1, int k = 1, int l = 1) {
    return static_cast<std::size_t>(i - 1) +
           static_cast<std::size_t>(N1) *
               (static_cast<std::size_t>(j - 1) +
                static_cast<std::size_t>(N2) *
                    (static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(N3) * static_cast<std::size_t>(l - 1)));
  }
  T& operator()(int i, int j = 1, int k = 1, int l = 1) { return v[offset(i, j, k, l)]; }
  const T& operator()(int i, int j = 1, int k = 1, int l = 1) const { return v[offset(i, j, k, l)]; }
  std::span<T> span() { return v; }
  std::span<const T> span() const { return v; }
  void fill(const T& x) { v.fill(x); }
};

// ---------------------------------------------------------------------------------------------
// Fixed settings
// ---------------------------------------------------------------------------------------------
inline constexpr std::string_view OBS_FILE = "data.csv";
inline constexpr std::string_view BEDMAP_FILE = "bedmap2.nc";
inline constexpr std::string_view COUNT_LOG = "nbsta.dat";
inline constexpr std::string_view MASK_FILE = "Dorvex_mask.nc";
inline constexpr std::string_view MODEL_CONST_FILE = "TULcst-AN50km-126x98.cdf";
inline constexpr std::string_view SMB_FILE = "TUL_SMB.nc";

inline constexpr int NSTA = 7136;  // station capacity
inline constexpr int NBM = 6667;   // Bedmap2 grid
inline constexpr int NS1 = 386;    // mask grids
inline constexpr int NS2 = 498;
inline constexpr int NM1 = 126;    // model grid
inline constexpr int NM2 = 98;
inline constexpr int NDAY = 366;
inline constexpr int YEAR_FIRST = 1987;
inline constexpr int YEAR_LAST = 2015;
inline constexpr int NYEAR = YEAR_LAST - YEAR_FIRST + 1;  // 29
inline constexpr int YEAR_BASE = 1980;                     // time step 1 of the monthly file
inline constexpr float MISSING = -9999.0f;
inline constexpr float PI = 3.141592f;
inline constexpr float SELECT_DISTANCE = 20.0f;  // km

// Degrees to radians as the program does it: times 3.141592, then divided by 180.
inline float to_radians(float deg) { return deg * PI / 180.0f; }

// One move each way at most: a longitude beyond +-540 stays outside +-180.
inline void wrap_longitude(float& lon) {
  if (lon < -180.0f) lon += 360.0f;
  if (lon > 180.0f) lon -= 360.0f;
}

// Both grids to radians, one position at a time (longitude, then latitude).
template <class G>
inline void grids_to_radians(G& lon, G& lat) {
  for (std::size_t p = 0; p < lon.count; ++p) {
    lon.v[p] = to_radians(lon.v[p]);
    lat.v[p] = to_radians(lat.v[p]);
  }
}

// ---------------------------------------------------------------------------------------------
// Station table
// ---------------------------------------------------------------------------------------------
struct indic_25_5_t {
  Grid<int, 4, NSTA> i_pix;
  Grid<int, 4, NSTA> j_pix;
  Grid<float, 4, NSTA> d_pix;
  Grid<float, NSTA> a_obs;
  Grid<FixedText<80>, NSTA> a_name;
  Grid<float, NSTA> a_lon;
  Grid<float, NSTA> a_lat;
  Grid<float, NSTA> a_sh;
  int nobs;
  Grid<int, NSTA> a_dj1;
  Grid<int, NSTA> a_dj2;
  Grid<int, NSTA> a_ndays;
  Grid<int, NSTA> a_yr1;
  Grid<int, NSTA> a_yr2;
  Grid<float, NSTA> a_mod;
  Grid<int, NSTA> a_mm1;
  Grid<int, NSTA> a_mm2;
  Grid<int, NSTA> a_dd1;
  Grid<int, NSTA> a_dd2;
  Grid<float, 4, NSTA> d_stat;
  Grid<int, 4, NSTA> i_stat;
  Grid<int, 4, NSTA> j_stat;
  Grid<int, NSTA> shelf_flag;
  int nout;
};
extern indic_25_5_t indic_25_5;

// ---------------------------------------------------------------------------------------------
// Statistics grid
// ---------------------------------------------------------------------------------------------
struct para_stat_t {
  Grid<float, NS1, NS2> s_glm;
  Grid<float, NS1, NS2> s_lon;
  Grid<float, NS1, NS2> s_lat;
  Grid<float, NS1, NS2> s_sh;
  Grid<float, NS1, NS2> s_mask;
  Grid<float, NS1> s_x;  // never assigned: 0.0 for the whole run
  Grid<float, NS2> s_y;  // never assigned: 0.0 for the whole run
  Grid<float, NS1, NS2> s_nb;
  Grid<float, NS1, NS2> s_bias;
  Grid<float, NS1, NS2> s_obs;
  Grid<float, NS1, NS2> s_mod;
  FixedText<200> fnam_stat;  // "Dorvex_mask.nc", blank-padded
};
extern para_stat_t para_stat;

// ---------------------------------------------------------------------------------------------
// Model grid
// ---------------------------------------------------------------------------------------------
struct param_25_t {
  Grid<float, NM1, NM2> lon25;
  Grid<float, NM1, NM2> lat25;
  Grid<float, NM1, NM2> sh25;
  Grid<float, NM1, NM2> sol25;
  Grid<float, NM1, NM2> ice25;
  Grid<float, NM1, NM2, NDAY> smbd;  // daily SMB of the year being loaded
  Grid<float, NM1, NM2> msk25;
};
extern param_25_t param_25;

// ---------------------------------------------------------------------------------------------
// 10-km mask grid (station selection)
// ---------------------------------------------------------------------------------------------
struct param_10km_t {
  Grid<float, NS1, NS2> glm1;
  Grid<float, NS1, NS2> lon10;
  Grid<float, NS1, NS2> lat10;
  Grid<float, NS1, NS2> glm2;
  Grid<float, NS1, NS2> mask10;
};
extern param_10km_t param_10km;

// ---------------------------------------------------------------------------------------------
// Bedmap2 grid (observation reader only)
// ---------------------------------------------------------------------------------------------
struct bedmap_t {
  Grid<float, NBM, NBM> sh_bm;
  Grid<float, NBM, NBM> icemask_bm;
  Grid<float, NBM> x_bm;
  Grid<float, NBM> y_bm;
};
extern bedmap_t bedmap;

// ---------------------------------------------------------------------------------------------
// Run-wide values of the main program
// ---------------------------------------------------------------------------------------------
struct run_values_t {
  FixedText<200> fnamnc;
  FixedText<200> fnammsk;  // "TULcst-AN50km-126x98.cdf", blank-padded
  FixedText<7> bool_simu;  // "monthly"
  FixedText<1> dom;        // "u"
  Grid<float, NSTA> a_xx;
  Grid<float, NSTA> a_yy;
  Grid<float, NS1, NS2> s_flag;
  Grid<float, NM1> mx_tmp;
  Grid<float, NM2> my_tmp;
  Grid<float, NM1, NM2> xx;
  Grid<float, NM1, NM2> yy;
  int npix;  // number of occupied statistics-grid pixels
};
extern run_values_t run;

// ---------------------------------------------------------------------------------------------
// Daily model archive: m_smb_y(i, j, day, year - 1986), allocated once by the monthly loader.
// ---------------------------------------------------------------------------------------------
struct DailyArchive {
  static constexpr std::size_t count = static_cast<std::size_t>(NM1) * NM2 * NDAY * NYEAR;
  float* data = nullptr;  // owned for the whole run, never released
  static constexpr std::size_t offset(int i, int j, int d, int y) {
    return Grid<float, NM1, NM2, NDAY, NYEAR>::offset(i, j, d, y);
  }
  float& operator()(int i, int j, int d, int y) { return data[offset(i, j, d, y)]; }
  const float& operator()(int i, int j, int d, int y) const { return data[offset(i, j, d, y)]; }
};
extern DailyArchive m_smb_y;

inline constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;  // 2 MB

// Asks the kernel for large pages over the whole 2-MB pages inside [p, p + bytes), before the
// memory is first written. Advice only: nothing changes but the cost of the first writes.
void advise_large_pages(void* p, std::size_t bytes);

// Sets every block to its process-start state (zeros and initial values). The run starts in
// that state; tests call it to start afresh.
void reset_blocks();
