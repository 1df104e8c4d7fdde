// Elevation classes, shared by the station and pixel class tables.
#pragma once

#include <array>
#include <string_view>

inline constexpr int NCLASS = 6;
// Class 0 is the shelf; classes 1 to 5 go by elevation, each suffix naming its upper bound.
inline constexpr std::array<std::string_view, NCLASS> CLASS_SUFFIX = {"shelf.dat", "1200.dat", "2200.dat",
                                                                      "2800.dat",  "3400.dat", "top.dat"};

// The class of a station or pixel: 0 when on the shelf, else by elevation in m (lower bounds
// inclusive); -1 for an elevation that is not a number, which belongs to no class.
int elevation_class(bool shelf, float elevation);
