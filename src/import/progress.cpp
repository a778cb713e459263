/*
 * Turns progress reports and import summaries into JSON and sends the reports to the page as
 * events: a job's callback from progress_emitter leads to emit_import_progress, which builds the
 * payload and emits it.
 */
#include "import/progress.hpp"

namespace tcg {

void to_json(Json& j, const ImportProgress& p) {
  write_record(j, "phase", p.phase, "processed", p.processed, "total", p.total, "message", p.message);
}

void emit_import_progress(AppHandle& app, std::string_view phase, uint64_t processed, uint64_t total,
                          std::string_view message) {
  // The views are copied into owned strings first, so the record does not lean on the caller's
  // buffers.
  ImportProgress p{std::string(phase), processed, total, std::string(message)};
  Json payload;
  to_json(payload, p);
  try {
    app.emit(kImportProgressEvent, payload);
  } catch (...) {
    // A page that cannot be reached does not stop the job.
  }
}

ProgressCallback progress_emitter(AppHandle& app) {
  return [&app](std::string_view phase, uint64_t processed, uint64_t total, std::string_view message) {
    emit_import_progress(app, phase, processed, total, message);
  };
}

void to_json(Json& j, const ImportSummary& s) {
  write_record(j, "cards_upserted", s.cards_upserted, "printings_upserted", s.printings_upserted, "sets_upserted",
               s.sets_upserted, "prices_recorded", s.prices_recorded);
}

}  // namespace tcg
