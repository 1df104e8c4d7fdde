#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "projection.h"

namespace {

TEST(Projection, ReferencePoints) {
  const struct {
    float lon, lat, x, y, tol;
  } cases[] = {
      {0.0f, -71.0f, 0.0f, 2082.76f, 0.01f},  // true scale at 71 S
      {90.0f, -71.0f, 2082.76f, 0.0f, 0.01f},
      {180.0f, -80.0f, 0.0f, -1089.18f, 0.01f},
      {-45.0f, -75.0f, -1158.80f, 1158.80f, 0.01f},
      {0.0f, -90.0f, 0.0f, 0.0f, 0.001f},
      {123.0f, -90.0f, 0.0f, 0.0f, 0.001f},
      {0.0f, -60.0f, 0.0f, 3333.14f, 0.01f},  // just beyond the Bedmap2 grid
      {-90.0f, -71.0f, -2082.76f, 0.0f, 0.01f},
      {270.0f, -71.0f, -2082.76f, 0.0f, 0.01f},  // degrees as given, no wrap needed
  };
  for (const auto& c : cases) {
    float x = NAN, y = NAN;
    stereosouth_inverse(c.lon, c.lat, 90.0f, x, y);
    EXPECT_NEAR(x, c.x, c.tol) << c.lon << " " << c.lat;
    EXPECT_NEAR(y, c.y, c.tol) << c.lon << " " << c.lat;
  }
  // On the 0 meridian x is exactly zero.
  float x = NAN, y = NAN;
  stereosouth_inverse(0.0f, -71.0f, 90.0f, x, y);
  EXPECT_EQ(x, 0.0f);
}

TEST(Projection, ReferenceLongitudeTurnsThePlane) {
  // lon0 = 0 turns the plane by 90 degrees: 0 E on the positive x axis.
  float x0, y0, x1, y1;
  stereosouth_inverse(30.0f, -75.0f, 90.0f, x0, y0);
  stereosouth_inverse(120.0f, -75.0f, 180.0f, x1, y1);
  EXPECT_EQ(x0, x1);
  EXPECT_EQ(y0, y1);
  stereosouth_inverse(0.0f, -71.0f, 0.0f, x1, y1);
  EXPECT_NEAR(x1, 2082.76f, 0.01f);
  EXPECT_NEAR(y1, 0.0f, 0.01f);
}

// The program's single-precision steps against an independent implementation of the polar
// stereographic projection (EPSG:3031, through the PROJ library), at a few hundred points.
TEST(Projection, AgreesWithIndependentReference) {
  const std::unique_ptr<PJ_CONTEXT, decltype(&proj_context_destroy)> ctx(proj_context_create(), proj_context_destroy);
  ASSERT_NE(ctx, nullptr);
  const std::unique_ptr<PJ, decltype(&proj_destroy)> reference(
      proj_create_crs_to_crs(ctx.get(), "EPSG:4326", "EPSG:3031", nullptr), proj_destroy);
  ASSERT_NE(reference, nullptr) << proj_context_errno_string(ctx.get(), proj_context_errno(ctx.get()));
  double worst = 0.0;
  std::size_t n = 0;
  for (int ilat = 0; ilat <= 15; ++ilat) {
    for (int ilon = 0; ilon < 24; ++ilon) {
      const float lat = -89.9f + 2.0f * static_cast<float>(ilat) + 0.37f * static_cast<float>(ilon % 3);
      const float lon = -180.0f + 15.0f * static_cast<float>(ilon) + 0.123f * static_cast<float>(ilat);
      // EPSG:4326 takes latitude first.
      const PJ_COORD m = proj_trans(reference.get(), PJ_FWD, proj_coord(lat, lon, 0.0, 0.0));
      ASSERT_TRUE(std::isfinite(m.xy.x) && std::isfinite(m.xy.y)) << "lon " << lon << " lat " << lat;
      float x = NAN, y = NAN;
      stereosouth_inverse(lon, lat, 90.0f, x, y);
      const double xr = m.xy.x / 1000.0, yr = m.xy.y / 1000.0;
      const double d = std::hypot(x - xr, y - yr);
      worst = std::max(worst, d);
      // Single-precision arithmetic and constants: agreement within a few metres.
      EXPECT_LT(d, 0.005) << "lon " << lon << " lat " << lat << ": " << x << " " << y << " vs " << xr << " " << yr;
      ++n;
    }
  }
  RecordProperty("worst_km", std::to_string(worst));
  std::printf("largest difference: %.6f km over %zu points\n", worst, n);
}

}  // namespace
