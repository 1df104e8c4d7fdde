// Placeholder until this step is built.
#include "steps.h"
void extrapol2() {}
