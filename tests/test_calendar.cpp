/*
 * Checks the calendar helpers and the first two run steps against fixed tables of expected values.
 * conversion_date is checked on real dates and on months and days that do not exist. leap and
 * day_in_month are checked on century years and on month numbers that are not whole or lie outside
 * 1 to 12. periods_and_wrap and positions_to_radians work on the shared indic_25_5 block after
 * reset_blocks, and must run in that order, because the second converts the longitudes that the
 * first has wrapped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "calendar.h"
#include "steps.h"
#include "varnok_mod.h"

namespace {

// One input date and the day of the year that conversion_date must write for it.
struct DateCase {
  int year, month, day, expected;
};

TEST(Calendar, ConversionDate) {
  // Every expected value follows one rule: the first day of the year whose month and day are both
  // at least the given ones, or 366 when no day qualifies. For example, 1987-04-31 finds no 31
  // April, so the first match is 31 May, day 151.
  const DateCase cases[] = {
      {1987, 1, 1, 1},
      {1987, 3, 1, 60},
      {1988, 3, 1, 61},
      {2000, 3, 1, 61},
      {1900, 3, 1, 61},  // divisible by 4: February of 29 days, no century rule
      {1987, 12, 31, 365},
      {1988, 12, 31, 366},
      {1987, 1, 31, 31},
      {1987, 4, 31, 151},  // 30-day month: 31 May
      {1988, 4, 31, 152},
      {1987, 6, 31, 212},  // 31 July
      {1987, 9, 31, 304},  // 31 October
      {1987, 2, 31, 90},   // February: 31 March
      {1988, 2, 31, 91},
      {1987, 11, 31, 365},  // 31 December
      {1987, 2, 28, 59},
      {1988, 2, 29, 60},
      {1987, 2, 29, 88},  // 29 March: the day test waits for the 29th
      {1987, 0, 31, 31},
      {1987, -3, 1, 1},
      {1987, 13, 1, 366},  // step 366 of a common year counts as month 13, day 1
      {1988, 13, 1, 366},
      {1987, 13, 5, 366},
      {1987, 3, 0, 60},
      {1987, 1, 32, 366},  // never matched within the year
      {1987, 5, 1, 121},
      {1987, 7, 31, 212},
      {2015, 12, 31, 365},
      {-4, 3, 1, 61},  // negative multiple of 4
      {-3, 3, 1, 60},
  };
  for (const auto& c : cases) {
    // Starts at -1 so that a call that writes nothing fails visibly instead of matching a zero.
    int doy = -1;
    conversion_date(c.year, c.month, c.day, doy);
    EXPECT_EQ(doy, c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(Calendar, LeapAndMonthLength) {
  const struct {
    int year, leap;
  } years[] = {{1987, 0}, {1988, 1}, {1900, 0}, {2000, 1}, {2100, 0}, {2400, 1}, {0, 1}, {-4, 1}, {-100, 0}, {-400, 1}};
  for (const auto& c : years) EXPECT_EQ(leap(c.year), c.leap) << c.year;

  const struct {
    int year;
    float month, days;
  } months[] = {
      {2000, 2.0f, 29.0f}, {1900, 2.0f, 28.0f}, {1988, 2.0f, 29.0f}, {1987, 2.0f, 28.0f}, {1987, 9.0f, 30.0f},
      {1987, 1.0f, 31.0f}, {1987, 3.0f, 31.0f}, {1987, 4.0f, 30.0f}, {1987, 5.0f, 31.0f}, {1987, 6.0f, 30.0f},
      {1987, 7.0f, 31.0f}, {1987, 8.0f, 31.0f}, {1987, 10.0f, 31.0f}, {1987, 11.0f, 30.0f}, {1987, 12.0f, 31.0f},
      {1987, 2.5f, 0.0f},  {1987, 13.0f, 0.0f}, {1987, 0.0f, 0.0f},  {1987, -1.0f, 0.0f},
      {1987, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  // Exact float equality, since every expected length is a whole number.
  for (const auto& c : months) EXPECT_EQ(day_in_month(c.year, c.month), c.days) << c.year << " " << c.month;
}

// Days of the year of every station and the longitude wrap (run step 2), then radians (step 3).
TEST(RunSteps, PeriodsWrapAndRadians) {
  // Clears the shared block so that slots filled by earlier tests cannot leak into this one.
  reset_blocks();
  auto& t = indic_25_5;
  // Longitudes outside -180 to 180 are shifted by 360 only once: -190 becomes 170, but 600 becomes
  // 240 and stays above 180. The end dates always use day 31, so month 4 gives 31 May (151) and
  // month 0 gives 31 January.
  const struct {
    float lon;
    int yr1, mm1, yr2, mm2;
    float wrapped;
    int dj1, dj2;
  } cases[] = {
      {-180.0f, 1987, 3, 1987, 4, -180.0f, 60, 151},  // 1 March to 31 May
      {180.0f, 1988, 1, 1988, 12, 180.0f, 1, 366},
      {-190.0f, 1988, 2, 1990, 2, 170.0f, 32, 90},
      {190.0f, 2000, 13, 2000, 0, -170.0f, 366, 31},
      {600.0f, 1987, 6, 1987, 9, 240.0f, 152, 304},
      {-600.0f, 1987, 1, 1987, 1, -240.0f, 1, 31},
      {-540.0f, 1987, 1, 1987, 1, -180.0f, 1, 31},
      {12.5f, 1987, 1, 1987, 11, 12.5f, 1, 365},
  };
  int k = 0;
  for (const auto& c : cases) {
    ++k;
    t.a_lon(k) = c.lon;
    // Every station sits at -75 degrees, so the radian check below has one known latitude.
    t.a_lat(k) = -75.0f;
    t.a_yr1(k) = c.yr1;
    t.a_mm1(k) = c.mm1;
    t.a_dd1(k) = 1;
    t.a_yr2(k) = c.yr2;
    t.a_mm2(k) = c.mm2;
    t.a_dd2(k) = 31;
  }
  t.nobs = k;
  // Set to a non-zero value so that the test can see periods_and_wrap reset it to 0.
  t.nout = 7;
  // A slot above nobs is neither wrapped nor dated, but is converted to radians.
  t.a_lon(k + 1) = 190.0f;
  t.a_lat(k + 1) = 45.0f;
  t.a_lon(NSTA) = 90.0f;
  t.a_lat(NSTA) = -90.0f;

  periods_and_wrap();
  // periods_and_wrap resets nout to 0.
  EXPECT_EQ(t.nout, 0);
  k = 0;
  for (const auto& c : cases) {
    ++k;
    EXPECT_EQ(t.a_lon(k), c.wrapped) << "slot " << k;
    EXPECT_EQ(t.a_dj1(k), c.dj1) << "slot " << k;
    EXPECT_EQ(t.a_dj2(k), c.dj2) << "slot " << k;
  }
  EXPECT_EQ(t.a_lon(k + 1), 190.0f);
  // Slot nobs + 1 keeps its longitude of 190 and its start day of 0.
  EXPECT_EQ(t.a_dj1(k + 1), 0);

  positions_to_radians();
  k = 0;
  for (const auto& c : cases) {
    ++k;
    // Exact equality, so the step must round the same way as multiplying by 3.141592f and then
    // dividing by 180.
    EXPECT_EQ(t.a_lon(k), c.wrapped * 3.141592f / 180.0f) << "slot " << k;
    EXPECT_EQ(t.a_lat(k), -75.0f * 3.141592f / 180.0f) << "slot " << k;
  }
  EXPECT_EQ(t.a_lon(k + 1), 190.0f * 3.141592f / 180.0f);
  EXPECT_EQ(t.a_lat(k + 1), 45.0f * 3.141592f / 180.0f);
  // positions_to_radians converts slots up to NSTA, including unused ones, not just the first
  // nobs.
  EXPECT_EQ(t.a_lon(NSTA), 90.0f * 3.141592f / 180.0f);
  EXPECT_EQ(t.a_lat(NSTA), -90.0f * 3.141592f / 180.0f);
  // The program's pi, not the full one.
  EXPECT_NE(t.a_lat(NSTA), -std::numbers::pi_v<float> / 2.0f);
}

TEST(RunSteps, NoStationsStillConvertsEverySlot) {
  // nobs stays as reset_blocks leaves it, so periods_and_wrap wraps no slot: 200 stays above 180
  // and dj1 stays 0, while the radian step still converts slot 1.
  reset_blocks();
  auto& t = indic_25_5;
  t.a_lon(1) = 200.0f;
  t.a_lat(1) = -80.0f;
  periods_and_wrap();
  EXPECT_EQ(t.a_lon(1), 200.0f);
  EXPECT_EQ(t.a_dj1(1), 0);
  positions_to_radians();
  EXPECT_EQ(t.a_lon(1), 200.0f * 3.141592f / 180.0f);
  EXPECT_EQ(t.a_lat(1), -80.0f * 3.141592f / 180.0f);
}

}  // namespace
