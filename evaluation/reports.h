// Helpers shared by the report steps: composed file names and float-to-integer truncation.
#pragma once

#include <string>
#include <string_view>

// prefix + domain letter + suffix, e.g. "ZORdata_" + "u" + ".dat1".
std::string report_name(std::string_view prefix, std::string_view suffix);

// A real cut toward zero to an integer. A value beyond the integer range, or NaN, gives the
// most negative integer, which no integer field of the reports can hold (it shows asterisks).
int truncate_to_int(float v);
