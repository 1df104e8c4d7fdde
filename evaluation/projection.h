// South polar stereographic plane of the Bedmap2 grid: WGS84, true scale at 71 S.
#pragma once

// Plane coordinates x, y in km of the position (lon, lat) in degrees; lon0 is the reference
// longitude (90 puts the 0 meridian on the positive y axis, 90 E on the positive x axis).
// Despite its name this is the forward projection.
void stereosouth_inverse(float lon, float lat, float lon0, float& x, float& y);
