// The monthly model SMB of 1987 to 2015 spread over the days of each month, kept in memory
// for the whole run as the daily model archive.
#include "smb_loader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "calendar.h"
#include "libQX_fast.h"
#include "pause.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

struct FreeDeleter {
  void operator()(float* p) const { std::free(p); }
};
// Owner of the archive's memory: lives until the process ends.
std::unique_ptr<float[], FreeDeleter> archive_memory;

// One month of "SMB" as read, then scaled in place.
Grid<float, NM1, NM2> m_var1;

constexpr std::size_t PLANE = static_cast<std::size_t>(NM1) * NM2;  // one day of the grid

}  // namespace

void allocate_daily_archive() {
  if (archive_memory) return;
  // Contents stay undefined until the loader writes them: no need to clear 524 MB. Large
  // pages make the first writes fault far less often and the strided reads miss the TLB less.
  const std::size_t bytes = (DailyArchive::count * sizeof(float) + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
  archive_memory.reset(static_cast<float*>(std::aligned_alloc(LARGE_PAGE, bytes)));
  if (!archive_memory) textio::stop("error 41: insufficient virtual memory", 41);
  advise_large_pages(archive_memory.get(), bytes);
  m_smb_y.data = archive_memory.get();
}

void load_months() {
  int load_year = YEAR_FIRST;
  int itime = (YEAR_FIRST - YEAR_BASE) * 12 + 1;
  float month = 1.0f;
  int day_count = 0;

  while (load_year <= YEAR_LAST) {
    cf_read2d(run.fnamnc.view(), "SMB", itime, NM1, NM2, 1, m_var1.span());

    const float month_days = day_in_month(load_year, month);
    const float s = 86400.0f * month_days;
    for (float& v : m_var1.v) v = v * s;

    // Every day of the month gets the same value: compute the first day's plane, copy it on.
    const int days = static_cast<int>(month_days);
    const float q = 1000.0f * month_days;
    if (days > 0) {
      float* first = &param_25.smbd(1, 1, day_count + 1);
      for (std::size_t c = 0; c < PLANE; ++c) first[c] = m_var1.v[c] / q;
      for (int d = day_count + 2; d <= day_count + days; ++d)
        std::memcpy(&param_25.smbd(1, 1, d), first, PLANE * sizeof(float));
    }

    month = month + 1.0f;
    const int next_day = day_count + days + 1;
    day_count = (day_count + days == 365 + leap(load_year)) ? 0 : day_count + days;

    if (month == 13.0f) {
      // Slot 366 of a year that is not a leap year keeps what an earlier year left there.
      std::memcpy(&m_smb_y(1, 1, 1, load_year - (YEAR_FIRST - 1)), param_25.smbd.v.data(),
                  param_25.smbd.v.size() * sizeof(float));
      month = 1.0f;
      load_year = load_year + 1;
    }

    textio::print({load_year, itime, month, month_days, next_day, day_count});
    itime = itime + 1;
  }
}

void load_monthly_smb() {
  allocate_daily_archive();
  textio::print({textio::trim_right(run.bool_simu.view())});
  operator_pause();
  if (textio::trim_right(run.bool_simu.view()) != "monthly") return;

  const int itime_first = (YEAR_FIRST - YEAR_BASE) * 12 + 1;
  textio::print({textio::trim_right(run.fnamnc.view()), itime_first, YEAR_BASE, YEAR_FIRST});
  operator_pause();
  load_months();
}
