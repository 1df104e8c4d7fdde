// The observation reader and its Bedmap2 lookup.
#pragma once

#include "libQX_fast.h"
#include "textio.h"
#include "varnok_mod.h"

// Values of the reader itself, kept for the whole run.
struct read_obs_values_t {
  FixedText<200> fnamnc;  // the Bedmap2 file, "bedmap2.nc" blank-padded
  Grid<int, NSTA> num;    // per slot, the record number read with the station
  FixedText<80> method;   // method of the record last read; read and not used
};
extern read_obs_values_t obs_reader;

// The station count log "nbsta.dat": created by the reader (line 1) and left open; the station
// selection writes line 2, the pixel pass line 3 and closes it.
textio::OutputFile& count_log();

// Bedmap2 lookup at the plane position (x, y) in km: the surface elevation of the cell found
// (-9999 where there is none), and its ice-mask class (1 floating, -1 grounded, otherwise the
// mask value). A position whose centre cell lies off the grid has no elevation (-9999) and the
// class 0.
float research_sh(float x, float y);
float research_shelf(float x, float y);
