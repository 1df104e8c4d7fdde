// The steps of the run, in the order the driver calls them. Each works on the global blocks.
#pragma once

void read_obs();               // 1. observation reader
void periods_and_wrap();       // 2. days of the year, longitude wrap
void positions_to_radians();   // 3. all slots to radians
void select_stations();        // 4. 10-km mask grid and station selection
void statistics_grid_step();   // 5. statistics grid and station pixels
void model_grid_step();        // 6. model grid constants and model pixels
void load_monthly_smb();       // 7. daily archive, operator pauses, monthly loading
void extrapol2();              // 8. model value at stations
void write_station_files();    // 9. station files
void station_pass();           // 10. station class tables and pixel sums
void pixel_pass();             // 11. pixel means and tables, line 3 of the count log
void grid_dumps();             // 12. grid dumps
void console_summary();        // 13. summary

// The whole run, steps 1 to 13.
void run_varnok();
