#pragma once
// The one clock of the program and the one text form of the times it writes into rows and settings.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tcg {

using TimePoint = std::chrono::system_clock::time_point;
// Where a job or command takes "now" from: the system clock in the program, a fixed time in tests.
using Clock = std::function<TimePoint()>;
// The system clock.
Clock system_clock();

// RFC 3339 in UTC as the jobs and commands write it: 2024-05-01T12:30:05+00:00, with 3, 6 or 9 fraction
// digits (the fewest that show the sub-second part exactly) only when it is not zero; never "Z".
//
// The one other time form of the program is the cloud sync's: the sync triggers stamp updated_at and
// deleted_at with SQLite's own clock as "2024-05-01T12:30:05.123Z" (always milliseconds, "Z"). It differs
// on purpose: a trigger can only call SQLite, and the sync compares stamps as text, so it reads every
// stamp (this form too) through strftime into that one form before comparing (cloud/row_model).
std::string rfc3339_utc(std::chrono::system_clock::time_point t);
// The sync's form as SQLite's strftime spells it, and SQLite's expression of the current time in it.
inline constexpr const char* kSyncStampFormat = "%Y-%m-%dT%H:%M:%fZ";
inline const std::string kSyncStampNow = std::string("strftime('") + kSyncStampFormat + "','now')";

// Reads an RFC 3339 date-time with an offset (date and time joined by "T", "t" or a space, optional
// fraction, "Z"/"z" or +hh:mm/-hh:mm). Nothing for any other text.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

// Milliseconds since the Unix epoch.
int64_t unix_millis(std::chrono::system_clock::time_point t);

}  // namespace tcg
