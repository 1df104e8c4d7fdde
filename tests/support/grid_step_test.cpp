/*
 * Gives each grid-step test a fresh state: fresh_library_state and reset_blocks run before the
 * test, and fresh_library_state runs again after it. add_station numbers stations from nobs + 1.
 */
#include "grid_step_test.h"

#include "ncfix.h"
#include "varnok_mod.h"

namespace gridfix {

void GridStepTest::SetUp() {
  ncfix::fresh_library_state();
  reset_blocks();
}

void GridStepTest::TearDown() { ncfix::fresh_library_state(); }

int GridStepTest::add_station(const std::string& name, float lon_rad, float lat_rad) {
  auto& t = indic_25_5;
  const int k = ++t.nobs;
  t.a_name(k).assign(name);
  t.a_lon(k) = lon_rad;
  t.a_lat(k) = lat_rad;
  return k;
}

}  // namespace gridfix
