#pragma once
// Progress of the long-running catalogue import and price jobs (the "sync://progress" event) and the
// summary every catalogue import returns.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/guarded_job.hpp"
#include "base/json.hpp"
#include "core/app_handle.hpp"

namespace tcg {

inline constexpr std::string_view kImportProgressEvent = "sync://progress";

// The event payload: keys phase, processed, total, message. total 0 means the size is unknown.
// Phases: "index", "download", "import", "fallback", "done", "error".
struct ImportProgress {
  std::string phase;
  uint64_t processed = 0;
  uint64_t total = 0;
  std::string message;
};
void to_json(Json& j, const ImportProgress& p);

// Emits one progress event from the calling thread. Never fails: an event that cannot be sent is
// dropped and the job goes on.
void emit_import_progress(AppHandle& app, std::string_view phase, uint64_t processed, uint64_t total,
                          std::string_view message);

// How an importer reports (phase, processed, total, message); the jobs bind it to emit_import_progress.
using ProgressCallback =
    std::function<void(std::string_view phase, uint64_t processed, uint64_t total, std::string_view message)>;
// Reports through `progress` when there is one.
inline void report_progress(const ProgressCallback& progress, std::string_view phase, uint64_t processed,
                            uint64_t total, std::string_view message) {
  if (progress) progress(phase, processed, total, message);
}
// A callback that emits every report unchanged through `app`, which must outlive it.
ProgressCallback progress_emitter(AppHandle& app);

// The reply of both catalogue import commands; each importer fills the four counters.
struct ImportSummary {
  uint64_t cards_upserted = 0;
  uint64_t printings_upserted = 0;
  uint64_t sets_upserted = 0;
  uint64_t prices_recorded = 0;
  bool operator==(const ImportSummary&) const = default;
  ImportSummary& operator+=(const ImportSummary& more) {
    cards_upserted += more.cards_upserted;
    printings_upserted += more.printings_upserted;
    sets_upserted += more.sets_upserted;
    prices_recorded += more.prices_recorded;
    return *this;
  }
};
void to_json(Json& j, const ImportSummary& s);

}  // namespace tcg
