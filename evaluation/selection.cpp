// The 10-km mask grid and the station selection.
#include "libQX_fast.h"
#include "read_obs.h"
#include "search.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

namespace {

void load_mask_grid_10km() {
  auto& g = param_10km;
  run.fnamnc.assign(MASK_FILE);
  const std::string_view fname = run.fnamnc.view();
  cf_read2d(fname, "LON", 1, NS1, NS2, 1, g.lon10.span());
  cf_read2d(fname, "LAT", 1, NS1, NS2, 1, g.lat10.span());
  cf_read2d(fname, "GLM", 1, NS1, NS2, 1, g.glm1.span());
  cf_read2d(fname, "GLM", 1, NS1, NS2, 1, g.glm2.span());

  for (std::size_t p = 0; p < g.lon10.count; ++p) {
    wrap_longitude(g.lon10.v[p]);
    if (g.lat10.v[p] <= -89.5f) {  // pole cap: always valid
      g.mask10.v[p] = 1.0f;
      g.glm1.v[p] = 1.0f;
      g.glm2.v[p] = 1.0f;
    } else {
      g.mask10.v[p] = g.glm2.v[p] == 1.0f ? 1.0f : 0.0f;
    }
  }
  grids_to_radians(g.lon10, g.lat10);
  index_10km_grid();
}

}  // namespace

void select_stations() {
  auto& t = indic_25_5;
  load_mask_grid_10km();

  for (int k = 1; k <= t.nobs; ++k) {
    t.d_pix(1, k) = 5000.0f;
    nearste_pixel_10km(1, k);
  }

  // Compaction in place: slot k only moves down to m <= k, and every slot is read before any
  // later slot is written into it, so this equals copying all slots first. Slots beyond the
  // new count keep what they held.
  int m = 1;
  for (int k = 1; k <= t.nobs; ++k) {
    if (t.d_pix(1, k) < SELECT_DISTANCE) {
      if (m != k) {
        t.a_name(m) = t.a_name(k);
        t.a_lat(m) = t.a_lat(k);
        t.a_lon(m) = t.a_lon(k);
        t.a_sh(m) = t.a_sh(k);
        t.a_obs(m) = t.a_obs(k);
        t.a_mm1(m) = t.a_mm1(k);
        t.a_dd1(m) = t.a_dd1(k);
        t.a_yr1(m) = t.a_yr1(k);
        t.a_yr2(m) = t.a_yr2(k);
        t.a_mm2(m) = t.a_mm2(k);
        t.a_dd2(m) = t.a_dd2(k);
        t.a_dj1(m) = t.a_dj1(k);
        t.a_dj2(m) = t.a_dj2(k);
        t.shelf_flag(m) = t.shelf_flag(k);
      }
      ++m;
    }
    textio::print({k});
  }
  t.nobs = m - 1;

  for (int s = 1; s <= NSTA; ++s) t.a_obs(s) = t.a_obs(s) / 1000.0f;

  textio::print({"nb_aws apres selec", t.nobs});
  count_log().free_line({"nb_aws apres selec", t.nobs});
}
