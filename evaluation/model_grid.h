// Model grid constants and the four model pixels of every station.
#pragma once

// model_grid_step() (declared in steps.h) loads the constants file named by fnammsk into
// param_25, derives msk25, sh25, xx and yy, finds the four model pixels of each station and
// interpolates a_xx and a_yy. A model pixel that cannot be found ends the run (status 1) after
// the station's name, distance and pixel indices.
#include "steps.h"
