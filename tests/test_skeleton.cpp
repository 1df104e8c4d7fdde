/*
 * Checks that reset_blocks leaves the mask file name blank-padded to 200 characters (14 plus 186),
 * the run defaults, and no stations.
 */
#include <gtest/gtest.h>

#include "varnok_mod.h"

TEST(Blocks, InitialValues) {
  reset_blocks();
  EXPECT_EQ(para_stat.fnam_stat.view(), std::string("Dorvex_mask.nc") + std::string(186, ' '));
  EXPECT_EQ(run.dom.view(), "u");
  EXPECT_EQ(run.bool_simu.view(), "monthly");
  EXPECT_EQ(indic_25_5.nobs, 0);
}
