#include "calendar.h"

void conversion_date(int year, int month, int day, int& doy) {
  // Month and day are tested separately, not the date as a whole: a day of 31 in a month of
  // 30 days (or February) is only met on the 31st of the following month.
  int m = 1;
  int d = 0;
  int s = 0;
  for (;;) {
    ++d;
    ++s;
    const bool long_month = m == 1 || m == 3 || m == 5 || m == 7 || m == 8 || m == 10 || m == 12;
    const bool short_month = m == 4 || m == 6 || m == 9 || m == 11;
    if ((long_month && d == 32) || (short_month && d == 31)) {
      ++m;
      d = 1;
    }
    // February has 29 days in every year divisible by 4: no century rule here.
    if (m == 2 && d == (year % 4 == 0 ? 30 : 29)) {
      m = 3;
      d = 1;
    }
    if (m >= month && d >= day) break;
    if (s >= 366) break;
  }
  doy = s;
}

int leap(int year) {
  return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

float day_in_month(int year, float month) {
  if (month == 1.0f || month == 3.0f || month == 5.0f || month == 7.0f || month == 8.0f || month == 10.0f ||
      month == 12.0f)
    return 31.0f;
  if (month == 4.0f || month == 6.0f || month == 9.0f || month == 11.0f) return 30.0f;
  if (month == 2.0f) return leap(year) == 1 ? 29.0f : 28.0f;
  return 0.0f;
}
