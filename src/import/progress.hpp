#pragma once
// Progress of the long-running catalogue and price jobs ("sync://progress") and the summary every
// catalogue import returns.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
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

}  // namespace tcg
