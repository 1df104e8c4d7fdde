// Fixture of the tests of the steps that read a grid file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testio.h"

namespace gridfix {

// Each test in a fresh current folder, on fresh global blocks and a fresh library state.
class GridStepTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adds a station after the last one, named `name` at (lon_rad, lat_rad) in radians; returns
  // its number.
  static int add_station(const std::string& name, float lon_rad, float lat_rad);

 private:
  testio::InTempFolder folder_;
};

}  // namespace gridfix
