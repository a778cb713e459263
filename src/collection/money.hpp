#pragma once
// The rounding of money in replies: the value times 100, rounded to the nearest integer with halves
// away from zero, divided by 100; percentages to one decimal the same way.
#include <cmath>

namespace tcg {

inline double round_money(double v) { return std::round(v * 100.0) / 100.0; }
inline double round_percent(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace tcg
