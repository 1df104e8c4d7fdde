// Placeholder until this step is built.
#include "steps.h"
void model_grid_step() {}
