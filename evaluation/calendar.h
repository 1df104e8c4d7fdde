// The run's calendar: days of the year, leap years, month lengths.
#pragma once

// Day of the year (1 to 366) of the first day whose month and day are at least the given ones,
// walking from 1 January; delivered into doy.
void conversion_date(int year, int month, int day, int& doy);
// 1 for a Gregorian leap year, else 0.
int leap(int year);
// Length of the month in days (31.0, 30.0, 29.0, 28.0), or 0.0 for a value naming no month.
float day_in_month(int year, float month);
