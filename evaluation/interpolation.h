// Inverse-distance interpolation of a model-grid field to the stations.
#pragma once

#include "varnok_mod.h"

// OUT(k), k = 1 to nobs: the mean of F over the four model pixels of station k weighted by the
// inverse of their distances (each floored at 1e-7 km), in double precision; every other slot
// of OUT is 0.
void extrapol(const Grid<float, NM1, NM2>& F, Grid<float, NSTA>& OUT);
