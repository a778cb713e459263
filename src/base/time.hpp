#pragma once
// Time as the system writes it: RFC 3339 text in UTC.
#include <chrono>
#include <string>

namespace tcg {

// 2024-05-01T12:30:05+00:00, with 3, 6 or 9 fraction digits as needed to keep every non-zero digit.
std::string rfc3339_utc(std::chrono::system_clock::time_point t);

}  // namespace tcg
