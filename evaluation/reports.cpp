// Placeholder until this step is built.
#include "steps.h"
void write_station_files() {}
