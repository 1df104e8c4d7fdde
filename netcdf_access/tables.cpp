// Storage of the library's process-wide state.
#include "libQX_fast.h"

QXparams_t QXparams{};
bool LSTART = true;
cf_file_creati_t cf_file_creati{};
cf_file_creatc_t cf_file_creatc{};
cf_file_creatr_t cf_file_creatr{};
