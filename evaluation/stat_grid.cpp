// Placeholder until this step is built.
#include "steps.h"
void statistics_grid_step() {}
