// Placeholder until this step is built.
#include "steps.h"
void select_stations() {}
