#pragma once
// The rounding of money in replies: the value times 100, rounded to the nearest integer with halves
// away from zero, divided by 100; percentages to one decimal the same way. MoneySum totals amounts of
// price × quantity exactly and rounds the total once.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace tcg {

inline double round_money(double v) { return std::round(v * 100.0) / 100.0; }
inline double round_percent(double v) { return std::round(v * 10.0) / 10.0; }

// An exact total of price × quantity lines, rounded to cents (halves away from zero) only at the end.
// Each price counts as the shortest decimal that reads back as the same double, which is the number that
// was typed or imported (0.1, 0.125): 3 × 0.10 totals 0.30 and 2 × 1.25 + 0.125 totals 2.63, with no
// binary artefact to tip a half cent either way. A price with more than 12 decimals, or a total beyond
// the exact range (about 10^26), makes the total the floating-point sum rounded to cents: at such sizes
// a double has no cents left to lose.
class MoneySum {
 public:
  void add(double price, int64_t quantity) {
    approx_ += price * static_cast<double>(quantity);
    if (!exact_) return;
    __int128 units = 0, line = 0;
    exact_ = to_units(price, units) && !__builtin_mul_overflow(units, static_cast<__int128>(quantity), &line) &&
             !__builtin_add_overflow(units_, line, &units_);
  }

  double total() const {
    if (!exact_) return round_money(approx_);
    constexpr __int128 kPerCent = 10'000'000'000;  // units of 10^-12 in a cent
    __int128 cents = units_ / kPerCent;
    const __int128 rest = units_ % kPerCent;
    if (rest * 2 >= kPerCent) ++cents;
    else if (rest * 2 <= -kPerCent) --cents;
    return static_cast<double>(cents) / 100.0;
  }

 private:
  static constexpr int kScale = 12;  // units of 10^-12

  // The shortest decimal text of `v` ("0.125", "1e-07", "-2.5e+20") as units; false when it is not
  // finite, has more than kScale decimals or leaves the range.
  static bool to_units(double v, __int128& out) {
    if (!std::isfinite(v)) return false;
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    if (ec != std::errc()) return false;
    std::string_view s(text, static_cast<size_t>(end - text));
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    __int128 digits = 0;
    int exponent = 0;  // value = digits × 10^exponent
    bool fraction = false;
    size_t i = 0;
    for (; i < s.size() && s[i] != 'e'; ++i) {
      if (s[i] == '.') {
        fraction = true;
        continue;
      }
      digits = digits * 10 + (s[i] - '0');
      if (fraction) --exponent;
    }
    if (i < s.size()) {
      int e = 0;
      auto [p, err] = std::from_chars(s.data() + i + 1 + (s[i + 1] == '+'), s.data() + s.size(), e);
      if (err != std::errc() || p != s.data() + s.size()) return false;
      exponent += e;
    }
    for (int k = exponent + kScale; k > 0; --k)
      if (__builtin_mul_overflow(digits, static_cast<__int128>(10), &digits)) return false;
    if (exponent + kScale < 0) return false;
    out = negative ? -digits : digits;
    return true;
  }

  __int128 units_ = 0;
  bool exact_ = true;
  double approx_ = 0;
};

}  // namespace tcg
