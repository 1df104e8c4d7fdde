// The program varnok: one straight pass from the observation table to the summary.
#include "calendar.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

void run_varnok() {
  read_obs();
  periods_and_wrap();
  positions_to_radians();
  select_stations();
  statistics_grid_step();
  model_grid_step();
  load_monthly_smb();
  extrapol2();
  textio::print({"end extrapol"});
  write_station_files();
  station_pass();
  pixel_pass();
  grid_dumps();
  console_summary();
}

void periods_and_wrap() {
  auto& t = indic_25_5;
  t.nout = 0;
  for (int k = 1; k <= t.nobs; ++k) {
    conversion_date(t.a_yr1(k), t.a_mm1(k), t.a_dd1(k), t.a_dj1(k));
    conversion_date(t.a_yr2(k), t.a_mm2(k), t.a_dd2(k), t.a_dj2(k));
    wrap_longitude(t.a_lon(k));
  }
}

void positions_to_radians() {
  // Every slot, in use or not.
  auto& t = indic_25_5;
  for (int k = 1; k <= NSTA; ++k) t.a_lon(k) = to_radians(t.a_lon(k));
  for (int k = 1; k <= NSTA; ++k) t.a_lat(k) = to_radians(t.a_lat(k));
}
