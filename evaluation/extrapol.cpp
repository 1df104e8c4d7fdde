// Model value at the stations: the daily archive summed over each observation period at the
// station's four model pixels, per calendar year spanned, then the inverse-distance mean.
#include <algorithm>
#include <array>
#include <cstdint>

#include "calendar.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

// One (station, model pixel) sum.
struct Term {
  std::uint32_t pixel;  // offset of the model pixel within one day plane of the archive
  std::int32_t k;       // station
  std::int32_t n;       // rank of the model pixel, 1 to 4
};

// A term taking part in the current year, with the station's days of that year.
struct Active {
  std::uint32_t pixel;
  std::int32_t lo, hi;
  std::uint32_t t;  // index of the term's sum
};

constexpr int NTERM = 4 * NSTA;
std::array<Term, NTERM> terms;
std::array<Active, NTERM> whole;
std::array<Active, NTERM> active;
std::array<float, NTERM> sums;
Grid<std::uint32_t, 4, NSTA> term_of;  // (n, k) -> index of its sum

// The period values of the station being handled.
std::array<float, 4> smba;

// The first and last day of year y that a period sums; none when lo > hi.
void days_in_year(int y, int yr1, int yr2, int dj1, int dj2, int& lo, int& hi) {
  lo = 1;
  hi = 0;
  if (y < yr1 || y > yr2) return;
  const int len = 365 + leap(y);
  if (yr1 == yr2) {
    lo = dj1;
    hi = dj2;
  } else if (y == yr1) {
    lo = dj1;
    hi = len;
  } else if (y == yr2) {
    lo = 1;
    hi = dj2;
  } else {
    lo = 1;
    hi = len;
  }
  // The archive has days 1 to 366; the periods that reach this step always lie within.
  lo = std::max(lo, 1);
  hi = std::min(hi, NDAY);
}

// Every sum runs over its days in ascending order of year and day, exactly as a per-station
// loop would add them. Going through the archive day plane by day plane, with all sums at
// once, reads the archive in its own order instead of one value per plane and station.
void period_sums(int nobs) {
  const auto& st = indic_25_5;
  int nterm = 0;
  for (int k = 1; k <= nobs; ++k)
    for (int n = 1; n <= 4; ++n)
      terms[nterm++] = {static_cast<std::uint32_t>(Grid<float, NM1, NM2>::offset(st.i_pix(n, k), st.j_pix(n, k))), k,
                        n};
  // Pixel order makes the reads within a day plane ascend.
  std::sort(terms.begin(), terms.begin() + nterm, [](const Term& a, const Term& b) {
    return a.pixel != b.pixel ? a.pixel < b.pixel : (a.k != b.k ? a.k < b.k : a.n < b.n);
  });
  for (int t = 0; t < nterm; ++t) {
    term_of(terms[t].n, terms[t].k) = static_cast<std::uint32_t>(t);
    sums[t] = 0.0f;
  }

  for (int y = YEAR_FIRST; y <= YEAR_LAST; ++y) {
    // Terms that take days 1 to 365 of the year first, then the others; both in pixel order.
    int nwhole = 0, nactive = 0;
    for (int t = 0; t < nterm; ++t) {
      const int k = terms[t].k;
      int lo = 0, hi = 0;
      days_in_year(y, st.a_yr1(k), st.a_yr2(k), st.a_dj1(k), st.a_dj2(k), lo, hi);
      if (lo == 1 && hi >= 365) whole[nwhole++] = {terms[t].pixel, lo, hi, static_cast<std::uint32_t>(t)};
      else if (lo <= hi) active[nactive++] = {terms[t].pixel, lo, hi, static_cast<std::uint32_t>(t)};
    }
    if (nwhole + nactive == 0) continue;
    for (int d = 1; d <= NDAY; ++d) {
      const float* plane = &m_smb_y(1, 1, d, y - (YEAR_FIRST - 1));
      if (d <= 365) {
        for (int a = 0; a < nwhole; ++a) sums[whole[a].t] = sums[whole[a].t] + plane[whole[a].pixel];
      } else {
        for (int a = 0; a < nwhole; ++a)
          if (whole[a].hi >= d) sums[whole[a].t] = sums[whole[a].t] + plane[whole[a].pixel];
      }
      for (int a = 0; a < nactive; ++a) {
        const Active& x = active[a];
        if (d >= x.lo && d <= x.hi) sums[x.t] = sums[x.t] + plane[x.pixel];
      }
    }
  }
}

// Number of daily values summed for a period (the same at each of the four pixels).
int period_days(int yr1, int yr2, int dj1, int dj2) {
  int c = 0;
  for (int y = std::max(yr1, YEAR_FIRST); y <= std::min(yr2, YEAR_LAST); ++y) {
    int lo = 0, hi = 0;
    days_in_year(y, yr1, yr2, dj1, dj2, lo, hi);
    if (lo <= hi) c += hi - lo + 1;
  }
  return c;
}

}  // namespace

void extrapol2() {
  auto& st = indic_25_5;
  const int nobs = st.nobs;
  period_sums(nobs);

  for (int k = 1; k <= nobs; ++k) {
    const int yr1 = st.a_yr1(k), yr2 = st.a_yr2(k);
    for (int n = 1; n <= 4; ++n) {
      const float s = sums[term_of(n, k)];
      smba[n - 1] = yr1 < yr2 ? s / static_cast<float>(yr2 - yr1 + 1) : s;
    }
    st.a_ndays(k) = period_days(yr1, yr2, st.a_dj1(k), st.a_dj2(k));

    double num = 0.0, den = 0.0;
    for (int n = 1; n <= 4; ++n) {
      const double e = static_cast<double>(std::max(1.0e-7f, st.d_pix(n, k)));
      num += static_cast<double>(smba[n - 1]) / e;
      den += 1.0 / e;
    }
    st.a_mod(k) = static_cast<float>(num / std::max(1.0e-6, den));

    const int i1 = st.i_pix(1, k), j1 = st.j_pix(1, k);
    textio::print_fixed("(I4,A20,I2,3I6,5F8.2)",
                        {k, textio::trim_right(st.a_name(k).view()), 1, i1, j1, st.a_ndays(k), st.d_pix(1, k),
                         st.a_sh(k), param_25.sh25(i1, j1), st.a_obs(k), st.a_mod(k)});
  }
}
