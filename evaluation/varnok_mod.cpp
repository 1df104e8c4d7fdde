#include "varnok_mod.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

indic_25_5_t indic_25_5{};
para_stat_t para_stat{};
param_25_t param_25{};
param_10km_t param_10km{};
bedmap_t bedmap{};
run_values_t run{};
DailyArchive m_smb_y{};

namespace {
// Initial values, set before main runs.
struct InitialValues {
  InitialValues() { set(); }
  static void set() {
    para_stat.fnam_stat.assign(MASK_FILE);
    run.fnammsk.assign(MODEL_CONST_FILE);
    run.bool_simu.assign("monthly");
    run.dom.assign("u");
  }
};
InitialValues initial_values;
}  // namespace

void reset_blocks() {
  // The blocks are plain data; clearing in place keeps multi-megabyte temporaries off the stack.
  std::memset(static_cast<void*>(&indic_25_5), 0, sizeof indic_25_5);
  std::memset(static_cast<void*>(&para_stat), 0, sizeof para_stat);
  std::memset(static_cast<void*>(&param_25), 0, sizeof param_25);
  std::memset(static_cast<void*>(&param_10km), 0, sizeof param_10km);
  std::memset(static_cast<void*>(&run), 0, sizeof run);
  InitialValues::set();
  // The Bedmap2 grid (356 MB) is left alone: clearing it costs more than any test needs.
}

void advise_large_pages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t page = LARGE_PAGE;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t lo = (begin + page - 1) / page * page;
  const std::uintptr_t hi = (begin + bytes) / page * page;
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);  // failure changes nothing
}
