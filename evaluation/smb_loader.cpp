// Placeholder until this step is built.
#include "steps.h"
void load_monthly_smb() {}
