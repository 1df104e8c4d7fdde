// Placeholder until this step is built.
#include "steps.h"
void console_summary() {}
