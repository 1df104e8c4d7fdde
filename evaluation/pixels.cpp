// Placeholder until this step is built.
#include "steps.h"
void station_pass() {}
void pixel_pass() {}
void grid_dumps() {}
