/*
 * Loads the model grid constants from the file named by fnammsk, derives the ice mask and the
 * coordinate grids xx and yy, then finds each station's four model pixels and interpolates xx and
 * yy to the stations. The extrapol calls at the end use the pixel indices and distances that the
 * search fills in.
 */
#include "model_grid.h"

#include "interpolation.h"
#include "libQX_fast.h"
#include "search.h"
#include "textio.h"
#include "varnok_mod.h"

void model_grid_step() {
  auto& g = param_25;
  auto& t = indic_25_5;
  const std::string_view fname = run.fnammsk.view();
  textio::print({textio::trim_right(fname)});
  run.fnamnc.assign(SMB_FILE);  // the file the monthly loader reads

  cf_read2d(fname, "LON", 1, NM1, NM2, 1, g.lon25.span());
  cf_read2d(fname, "LAT", 1, NM1, NM2, 1, g.lat25.span());
  cf_read2d(fname, "SOL", 1, NM1, NM2, 1, g.sol25.span());
  cf_read2d(fname, "ICE", 1, NM1, NM2, 1, g.ice25.span());
  cf_read2d(fname, "XX", 1, NM1, 1, 1, run.mx_tmp.span());
  cf_read2d(fname, "YY", 1, NM2, 1, 1, run.my_tmp.span());
  g.sh25.fill(10.0f);

  for (std::size_t p = 0; p < g.lon25.count; ++p) {
    wrap_longitude(g.lon25.v[p]);
    float& ice = g.ice25.v[p];
    // Ice values of 101 or more become 0 and so count as ice-free in the mask: 120 gives mask 0,
    // 45 gives mask 1.
    if (ice >= 101.0f) ice = 0.0f;
    g.msk25.v[p] = ice >= 30.0f ? 1.0f : 0.0f;
  }
  for (int j = 1; j <= NM2; ++j) {
    for (int i = 1; i <= NM1; ++i) {
      run.xx(i, j) = run.mx_tmp(i);
      run.yy(i, j) = run.my_tmp(j);
    }
  }
  grids_to_radians(g.lon25, g.lat25);

  t.a_mod.fill(0.0f);
  t.d_pix.fill(0.0f);
  t.i_pix.fill(0);
  t.j_pix.fill(0);
  index_model_grid();

  for (int k = 1; k <= t.nobs; ++k) {
    for (int n = 1; n <= 4; ++n) {
      t.d_pix(n, k) = 5000.0f;
      nearste_pixel(n, k);
      const int i = t.i_pix(n, k);
      const int j = t.j_pix(n, k);
      // Indices outside the grid mean no pixel was found, so the run stops with status 1.
      if (i < 1 || i > NM1 || j < 1 || j > NM2) {
        textio::print({t.a_name(k).view(), t.d_pix(n, k), i, j});
        textio::stop("", 1);
      }
    }
  }

  extrapol(run.xx, run.a_xx);
  extrapol(run.yy, run.a_yy);
}
