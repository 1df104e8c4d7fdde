// The program varnok: one straight pass from the observation table to the summary.
#include "steps.h"

void run_varnok() {
  read_obs();
  periods_and_wrap();
  positions_to_radians();
  select_stations();
  statistics_grid_step();
  model_grid_step();
  load_monthly_smb();
  extrapol2();
  write_station_files();
  station_pass();
  pixel_pass();
  grid_dumps();
  console_summary();
}

void periods_and_wrap() {}
void positions_to_radians() {}
