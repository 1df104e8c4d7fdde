// Console summary: station-level block, then pixel-level block, each framed by dashes.
#include <cmath>

#include "statistics.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {
constexpr std::string_view DASHES = "-------------------------------------------------------------------";
}

void console_summary() {
  const auto& st = indic_25_5;
  const auto& ps = para_stat;
  const int n = st.nobs;
  const std::string_view model = textio::trim_right(run.fnammsk.view());

  // Static so that the 7136-value and 386x498-value copies live in static storage, not on the
  // stack; each call refills every entry, not just 1..n.
  static StationVector abs_obs;
  for (int k = 1; k <= NSTA; ++k) abs_obs(k) = std::fabs(st.a_obs(k));
  static PixelField abs_sobs;
  for (std::size_t p = 0; p < PixelField::count; ++p) abs_sobs.v[p] = std::fabs(ps.s_obs.v[p]);

  // The observed mean and standard deviation are computed once and reused: Bias prints model mean
  // minus observed mean, then "/", then that mean, so means of 2.5 and 2.0 print 0.5 / 2.0; RMSE
  // and std(mod) are both followed by the observed standard deviation.
  const float obs_mean = stats::ave(st.a_obs, n);
  textio::print({DASHES});
  textio::print({"nb obs      ", n});
  textio::print({"nb obs  outside y    ", st.nout});
  textio::print({"model:       ", model});
  textio::print({"Bias:        ", stats::ave(st.a_mod, n) - obs_mean, "/", obs_mean});
  const float obs_sd = stats::std(st.a_obs, n);
  textio::print({"Correlation: ", stats::corr(st.a_obs, st.a_mod, n)});
  textio::print({"RMSE:        ", stats::rmse(st.a_obs, st.a_mod, n), "/", obs_sd});
  textio::print({"abs(AVE):    ", stats::ave(abs_obs, n)});
  textio::print({"std(mod):    ", stats::std(st.a_mod, n), "vs std(obs) :", obs_sd});
  textio::print({DASHES});

  // The pixel block reads s_obs and s_mod from para_stat over the pixel set at this moment, but
  // the count printed is run.npix as earlier steps left it, not a count of that set.
  const float pobs_mean = stats::pave(ps.s_obs);
  textio::print({DASHES});
  textio::print({"nb pix:       ", run.npix});
  textio::print({"Bias:         ", stats::pave(ps.s_mod) - pobs_mean, "/", pobs_mean});
  textio::print({"model:        ", model});
  const float pobs_sd = stats::pstd(ps.s_obs);
  textio::print({"Correlation:  ", stats::pcorr(ps.s_mod, ps.s_obs)});
  textio::print({"RMSE:         ", stats::prmse(ps.s_mod, ps.s_obs), "/", pobs_sd});
  textio::print({"abs(AVE):     ", stats::pave(abs_sobs)});
  textio::print({"std(mod):     ", stats::pstd(ps.s_mod), "vs std(obs) :", pobs_sd});
  textio::print({DASHES});
}
