// Statistics grid: the mask file read into para_stat, its eligibility mask, and the nearest
// eligible pixel of every station.
#pragma once

// Reads the grid, derives s_mask, converts the coordinates to radians and attaches each station
// 1..nobs to its nearest eligible pixel. A station without one ends the run (status 1) after
// "error stat grid" and the station's name, distance and pixel indices.
void stat_grid_def();
