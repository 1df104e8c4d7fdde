/*
 * Step 5 of the run: statistics_grid_step only frames stat_grid_def with console lines.
 * stat_grid_def fills para_stat's LON, LAT and GLM grids from the mask file, then s_mask, then the
 * radian coordinates. It then calls index_stat_grid and, for each station 1..nobs in turn,
 * nearste_pixel_s, whose i_stat/j_stat result is checked at once.
 */
#include "stat_grid.h"

#include "libQX_fast.h"
#include "search.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

void statistics_grid_step() {
  textio::print({"call stat_grid_def"});
  stat_grid_def();
  textio::print({"end stat_grid_def()"});
}

void stat_grid_def() {
  auto& g = para_stat;
  auto& t = indic_25_5;
  const std::string_view fname = g.fnam_stat.view();
  textio::print({textio::trim_right(fname)});

  cf_read2d(fname, "LON", 1, NS1, NS2, 1, g.s_lon.span());
  cf_read2d(fname, "LAT", 1, NS1, NS2, 1, g.s_lat.span());
  cf_read2d(fname, "GLM", 1, NS1, NS2, 1, g.s_glm.span());

  // The mask is 1.0 where GLM is at least 1.0 and 0.0 otherwise, so a GLM of 0.99 gives 0.0; the
  // flat loop keeps s_mask aligned pixel for pixel with s_glm.
  for (std::size_t p = 0; p < g.s_glm.count; ++p) g.s_mask.v[p] = g.s_glm.v[p] >= 1.0f ? 1.0f : 0.0f;
  // Not wrapped: the statistics grid keeps its longitudes as read.
  grids_to_radians(g.s_lon, g.s_lat);
  index_stat_grid();

  for (int k = 1; k <= t.nobs; ++k) {
    t.d_stat(1, k) = 5000.0f;
    nearste_pixel_s(1, k);
    const int i = t.i_stat(1, k);
    const int j = t.j_stat(1, k);
    // A zero index, the value the zero-filled block starts with, fails this test just as an index
    // past NS1 = 386 or NS2 = 498 does.
    if (i < 1 || i > NS1 || j < 1 || j > NS2) {
      textio::print({"error stat grid"});
      textio::print({t.a_name(k).view(), t.d_stat(1, k), i, j});
      textio::stop("", 1);
    }
  }
}
