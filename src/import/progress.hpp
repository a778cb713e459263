#pragma once
// Progress of the long-running catalogue and price jobs ("sync://progress"), the summary every catalogue
// import returns, and the one text form of the times the jobs write.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "base/json.hpp"

namespace tcg {

inline constexpr std::string_view kSyncProgressEvent = "sync://progress";

// The event payload: keys phase, processed, total, message. total 0 means the size is unknown.
// Phases: "index", "download", "import", "fallback", "done", "error".
struct SyncProgress {
  std::string phase;
  uint64_t processed = 0;
  uint64_t total = 0;
  std::string message;
};
void to_json(Json& j, const SyncProgress& p);

// Emits one "sync://progress" event from the calling thread. Never fails: an event that cannot be sent
// is dropped and the job goes on.
void emit_sync_progress(AppHandle& app, std::string_view phase, uint64_t processed, uint64_t total,
                        std::string_view message);

// How an importer reports (phase, processed, total, message); the jobs bind it to emit_sync_progress.
using ProgressCallback =
    std::function<void(std::string_view phase, uint64_t processed, uint64_t total, std::string_view message)>;
// Reports through `progress` when there is one.
inline void report_progress(const ProgressCallback& progress, std::string_view phase, uint64_t processed,
                            uint64_t total, std::string_view message) {
  if (progress) progress(phase, processed, total, message);
}
// A callback that emits every report unchanged through `app`, which must outlive it.
ProgressCallback progress_emitter(AppHandle& app);

// Runs the body of a blocking job. An exception from a library fails the job with Message "{task} failed:
// {what}" (the command's reply) instead of ending the process.
template <class F>
auto run_guarded_job(std::string_view task, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    return AppError::message(std::string(task) + " failed: " + e.what());
  } catch (...) {
    return AppError::message(std::string(task) + " failed: the job ended abnormally");
  }
}

// The reply of both catalogue commands; each importer fills the four counters.
struct ImportSummary {
  uint64_t cards_upserted = 0;
  uint64_t printings_upserted = 0;
  uint64_t sets_upserted = 0;
  uint64_t prices_recorded = 0;
  bool operator==(const ImportSummary&) const = default;
};
void to_json(Json& j, const ImportSummary& s);

using Clock = std::function<std::chrono::system_clock::time_point()>;
// The system clock.
Clock system_clock();

// RFC 3339 in UTC as the jobs write it: 2024-05-01T12:30:05+00:00, with 3, 6 or 9 fraction digits
// (the fewest that show the sub-second part exactly) only when it is not zero; never "Z".
std::string rfc3339_utc(std::chrono::system_clock::time_point t);

// Reads an RFC 3339 date-time with an offset (date and time joined by "T", "t" or a space, optional
// fraction, "Z"/"z" or +hh:mm/-hh:mm). Nothing for any other text.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text);

}  // namespace tcg
