/*
 * Checks that times are written as RFC 3339 in UTC with no, three, six or nine fraction digits,
 * and that reading applies the offset and refuses impossible dates.
 */
#include <gtest/gtest.h>

#include "base/clock.hpp"

namespace tcg {
namespace {

TEST(Time, WrittenWithTheFewestFractionDigitsAndReadBack) {
  using namespace std::chrono;
  const auto base = system_clock::time_point(seconds(1741064767));
  EXPECT_EQ(rfc3339_utc(base), "2025-03-04T05:06:07+00:00");
  EXPECT_EQ(rfc3339_utc(base + milliseconds(250)), "2025-03-04T05:06:07.250+00:00");
  EXPECT_EQ(rfc3339_utc(base + microseconds(250001)), "2025-03-04T05:06:07.250001+00:00");
  EXPECT_EQ(rfc3339_utc(base + nanoseconds(7)), "2025-03-04T05:06:07.000000007+00:00");
  // 07:06:07.25 at +02:00 is 05:06:07.250 in UTC; two fraction digits are accepted although
  // writing would give three.
  EXPECT_EQ(parse_rfc3339("2025-03-04T07:06:07.25+02:00"), base + milliseconds(250));
  EXPECT_EQ(parse_rfc3339("2025-02-30T00:00:00Z"), std::nullopt);
}

}  // namespace
}  // namespace tcg
