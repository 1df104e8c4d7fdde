// The model value at the stations: period sums of the daily archive at the four model pixels,
// the division by the year count, the inverse-distance weights and the console lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "calendar.h"
#include "smb_loader.h"
#include "steps.h"
#include "varnok_mod.h"

namespace {

void fill_archive(float (*value)(int i, int j, int d, int y)) {
  for (int y = 1; y <= NYEAR; ++y)
    for (int d = 1; d <= NDAY; ++d) {
      float* plane = &m_smb_y(1, 1, d, y);
      for (int j = 1; j <= NM2; ++j)
        for (int i = 1; i <= NM1; ++i) plane[(i - 1) + NM1 * (j - 1)] = value(i, j, d, y);
    }
}

// Every day of a pixel holds its first index: sums are exact.
float first_index(int i, int, int, int) { return static_cast<float>(i); }

// Values of mixed size and sign, so that the order of additions shows in the last bits.
float scrambled(int i, int j, int d, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u ^ static_cast<std::uint32_t>(j) * 2246822519u ^
                    static_cast<std::uint32_t>(d) * 3266489917u ^ static_cast<std::uint32_t>(y) * 668265263u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return static_cast<float>(h % 2000001u) * 1.0e-3f - 1000.0f + (h & 1u ? 0.3333f : 0.0f);
}

struct Station {
  int yr1, dj1, yr2, dj2;
  int i[4], j[4];
  float d[4];
};

void place(int k, const Station& s) {
  auto& st = indic_25_5;
  st.a_yr1(k) = s.yr1;
  st.a_dj1(k) = s.dj1;
  st.a_yr2(k) = s.yr2;
  st.a_dj2(k) = s.dj2;
  for (int n = 1; n <= 4; ++n) {
    st.i_pix(n, k) = s.i[n - 1];
    st.j_pix(n, k) = s.j[n - 1];
    st.d_pix(n, k) = s.d[n - 1];
  }
}

// The model value computed one station at a time, exactly as described: the sum of each pixel
// in ascending order of year and day, then the weights.
void reference(int k, float& mod, int& ndays) {
  const auto& st = indic_25_5;
  const int yr1 = st.a_yr1(k), yr2 = st.a_yr2(k), dj1 = st.a_dj1(k), dj2 = st.a_dj2(k);
  float smba[4];
  for (int n = 1; n <= 4; ++n) {
    const int i = st.i_pix(n, k), j = st.j_pix(n, k);
    float s = 0.0f;
    int c = 0;
    auto add = [&](int d, int y) {
      s = s + m_smb_y(i, j, d, y - 1986);
      ++c;
    };
    if (yr1 < yr2) {
      for (int d = dj1; d <= 365 + leap(yr1); ++d) add(d, yr1);
      for (int y = yr1 + 1; y < yr2; ++y)
        for (int d = 1; d <= 365 + leap(y); ++d) add(d, y);
      for (int d = 1; d <= dj2; ++d) add(d, yr2);
      smba[n - 1] = s / static_cast<float>(yr2 - yr1 + 1);
    } else {
      for (int d = dj1; d <= dj2; ++d) add(d, yr1);
      smba[n - 1] = s;
    }
    ndays = c;
  }
  double num = 0.0, den = 0.0;
  for (int n = 1; n <= 4; ++n) {
    const double e = std::max(1.0e-7f, st.d_pix(n, k));
    num += smba[n - 1] / e;
    den += 1.0 / e;
  }
  mod = static_cast<float>(num / std::max(1.0e-6, den));
}

class Extrapol2 : public testing::Test {
 protected:
  static void SetUpTestSuite() { allocate_daily_archive(); }
  void SetUp() override {
    reset_blocks();
    param_25.sh25.fill(10.0f);
  }
  // Runs extrapol2 and returns its console output.
  static std::string run_step() {
    testing::internal::CaptureStdout();
    extrapol2();
    return testing::internal::GetCapturedStdout();
  }
};

constexpr float EQUAL[4] = {7.0f, 7.0f, 7.0f, 7.0f};

TEST_F(Extrapol2, SumsThePeriodPerYearSpanned) {
  fill_archive(first_index);
  struct Case {
    const char* what;
    Station s;
    int ndays;
    float mod;  // mean of the four pixel values 1, 2, 3, 6 (mean 3) times the days per year
  };
  const Case cases[] = {
      {"January to December 1990", {1990, 1, 1990, 365, {1, 2, 3, 6}, {5, 5, 5, 5}, {}}, 365, 365.0f * 3},
      {"one day", {2000, 60, 2000, 60, {1, 2, 3, 6}, {5, 5, 5, 5}, {}}, 1, 3.0f},
      {"March 1995 to May 1996, halved", {1995, 60, 1996, 152, {1, 2, 3, 6}, {5, 5, 5, 5}, {}}, 306 + 152,
       (306 + 152) * 3 / 2.0f},
      {"December 1995 to January 1996, no whole year between", {1995, 335, 1996, 31, {1, 2, 3, 6}, {5, 5, 5, 5}, {}},
       62, 62 * 3 / 2.0f},
      {"1987 to 2015, divided by 29", {1987, 1, 2015, 365, {1, 2, 3, 6}, {5, 5, 5, 5}, {}}, 10592,
       static_cast<float>(10592.0 * 3 / 29)},
      {"end month before start month", {1990, 152, 1990, 60, {1, 2, 3, 6}, {5, 5, 5, 5}, {}}, 0, 0.0f},
      {"day 366 of a year that is not a leap year", {1989, 1, 1990, 366, {1, 2, 3, 6}, {5, 5, 5, 5}, {}}, 731,
       731 * 3 / 2.0f},
      {"start after the last day of the start year", {1989, 366, 1990, 365, {1, 2, 3, 6}, {5, 5, 5, 5}, {}}, 365,
       365 * 3 / 2.0f},
  };
  int k = 0;
  for (const auto& c : cases) {
    Station s = c.s;
    std::copy(std::begin(EQUAL), std::end(EQUAL), s.d);
    place(++k, s);
  }
  indic_25_5.nobs = k;
  indic_25_5.a_mod(k + 1) = 42.0f;
  indic_25_5.a_ndays(k + 1) = 42;
  run_step();
  k = 0;
  for (const auto& c : cases) {
    ++k;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(indic_25_5.a_ndays(k), c.ndays);
    EXPECT_FLOAT_EQ(indic_25_5.a_mod(k), c.mod);
  }
  // Slots beyond the stations are left alone.
  EXPECT_EQ(indic_25_5.a_mod(k + 1), 42.0f);
  EXPECT_EQ(indic_25_5.a_ndays(k + 1), 42);
}

TEST_F(Extrapol2, WeighsThePixelsByInverseDistance) {
  fill_archive(first_index);
  const Station at_zero{1990, 1, 1990, 365, {10, 20, 30, 40}, {5, 5, 5, 5}, {0.0f, 5.0f, 10.0f, 20.0f}};
  const Station weighted{1990, 1, 1990, 365, {10, 20, 30, 40}, {5, 5, 5, 5}, {10.0f, 20.0f, 20.0f, 40.0f}};
  place(1, at_zero);
  place(2, weighted);
  indic_25_5.nobs = 2;
  run_step();
  // A pixel at distance 0 weighs 1.0E7: the model value is its period value up to rounding.
  EXPECT_NEAR(indic_25_5.a_mod(1), 3650.0f, 1.0e-3f);
  // Weights 4, 2, 2, 1 (out of 9) on 3650, 7300, 10950, 14600.
  EXPECT_FLOAT_EQ(indic_25_5.a_mod(2), (4 * 3650.0f + 2 * 7300.0f + 2 * 10950.0f + 14600.0f) / 9);
}

TEST_F(Extrapol2, EveryStationMatchesTheOneAtATimeSums) {
  fill_archive(scrambled);
  // Periods of every length, pixels and distances from a fixed sequence.
  std::uint32_t r = 12345;
  auto next = [&](std::uint32_t n) {
    r = r * 1664525u + 1013904223u;
    return static_cast<int>((r >> 8) % n);
  };
  const int nobs = 600;
  for (int k = 1; k <= nobs; ++k) {
    Station s{};
    s.yr1 = 1987 + next(29);
    s.yr2 = k % 5 == 0 ? s.yr1 : s.yr1 + next(2016 - s.yr1);
    s.dj1 = 1 + next(366);
    s.dj2 = 1 + next(366);
    const int i0 = 1 + next(NM1), j0 = 1 + next(NM2);
    for (int n = 0; n < 4; ++n) {
      s.i[n] = std::clamp(i0 + next(11) - 5, 1, NM1);
      s.j[n] = std::clamp(j0 + next(11) - 5, 1, NM2);
      s.d[n] = k % 7 == 0 && n == 0 ? 0.0f : static_cast<float>(next(200000)) * 1.0e-3f;
    }
    if (k % 11 == 0) s.i[1] = s.i[0], s.j[1] = s.j[0];  // two ranks on one pixel
    place(k, s);
  }
  indic_25_5.nobs = nobs;
  run_step();
  for (int k = 1; k <= nobs; ++k) {
    float mod = 0.0f;
    int ndays = 0;
    reference(k, mod, ndays);
    ASSERT_EQ(indic_25_5.a_ndays(k), ndays) << "station " << k;
    ASSERT_EQ(indic_25_5.a_mod(k), mod) << "station " << k;
  }
}

TEST_F(Extrapol2, WritesOneFixedFieldLinePerStation) {
  fill_archive(first_index);
  auto& st = indic_25_5;
  place(1, {1990, 1, 1990, 365, {10, 11, 12, 13}, {20, 20, 20, 20}, {12.5f, 1.0e6f, 1.0e6f, 1.0e6f}});
  st.a_name(1).assign("Dome C");
  st.a_sh(1) = 3233.0f;
  st.a_obs(1) = 0.25f;
  place(2, {1987, 1, 2015, 365, {126, 126, 126, 126}, {98, 98, 98, 98}, {1.0f, 1.0f, 1.0f, 1.0f}});
  st.a_name(2).assign("A name of more than twenty characters");
  st.a_sh(2) = -12.0f;
  st.a_obs(2) = -0.5f;
  st.nobs = 2;
  const std::string out = run_step();
  EXPECT_EQ(out,
            "   1              Dome C 1    10    20   365   12.50 3233.00   10.00    0.25 3650.03\n"
            "   2A name of more than  1   126    98 10592    1.00  -12.00   10.00   -0.5046020.41\n");
}

// "end extrapol" belongs to the run driver, which writes it once after the step.
TEST_F(Extrapol2, WithoutStationsWritesNothing) {
  indic_25_5.nobs = 0;
  EXPECT_EQ(run_step(), "");
}

}  // namespace
