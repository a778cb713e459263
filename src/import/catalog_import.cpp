#include "import/catalog_import.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "catalog/pricing.hpp"
#include "core/config.hpp"
#include "core/settings.hpp"
#include "db/connection.hpp"
#include "import/catalog_writer.hpp"
#include "import/sources/lorcast.hpp"
#include "import/sources/pokemon.hpp"
#include "import/sources/scryfall.hpp"
#include "import/sources/ygoprodeck.hpp"
#include "import/status.hpp"

namespace tcg {

namespace {

// The one bulk file of the data folder belongs to one Magic import at a time, from its download until
// it is deleted.
std::mutex& bulk_file_mutex() {
  static std::mutex m;
  return m;
}

void rebuild_fallback_prices(db::Connection& conn) {
  ignore_failure(rebuild_oracle_price_fallback(conn), "estimates only; the import stands without them");
}

// After a failed import: whatever it committed before the failure (a Pokémon import keeps the sets it
// finished) gets its default printings and fallback prices, so search finds what the status counts.
void rebuild_after_failed_import(db::Connection& conn) {
  ignore_failure(refresh_default_printings(conn), "the job reports the import's own error");
  rebuild_fallback_prices(conn);
}

Result<ImportSummary> scryfall_import(AppState& state, const ProgressCallback& report, const std::string& dataset,
                                      const CatalogEndpoints& at, const Clock& clock) {
  report("index", 0, 0, "Resolving Scryfall bulk dataset…");
  TCG_ASSIGN(BulkDataset bulk, resolve_bulk_dataset(at.scryfall_api, dataset));
  std::unique_lock bulk_lock(bulk_file_mutex());
  report("download", 0, bulk.size, "Downloading card data…");
  TCG_ASSIGN(auto file, download_bulk_file(bulk.download_uri, state.data_dir / "bulk", bulk.size, report));
  report("import", 0, 0, "Importing cards into local database…");
  // The fallback prices are rebuilt on the import's own connection too: its page cache is already
  // spent, where the interface connection's would grow by the whole rebuild.
  TCG_ASSIGN(auto conn, db::open_import_connection(state.db_path()));
  Result<ImportSummary> imported = import_scryfall_bulk(conn, file, report, rfc3339_utc(clock()));
  if (!imported.ok()) {
    rebuild_after_failed_import(conn);
    return imported;
  }
  const ImportSummary summary = *imported;
  TCG_TRY(upsert_setting(conn, last_import_setting("mtg"), rfc3339_utc(clock())));
  std::error_code ec;
  std::filesystem::remove(file, ec);  // a file left behind is overwritten by the next download
  bulk_lock.unlock();

  report("fallback", 0, 1, "Updating price estimates…");
  rebuild_fallback_prices(conn);
  report("done", summary.printings_upserted, summary.printings_upserted, "Sync complete.");
  return summary;
}

// The job of a game whose importer fetches its documents itself: the importer on the job's own
// connection, then the fallback prices and the time of the import.
template <auto kImport, auto kEndpoint>
Result<ImportSummary> run_document_import_job(AppState& state, AppHandle& app, std::string_view game,
                                              const CatalogEndpoints& at, const Clock& clock) {
  const ProgressCallback report = progress_emitter(app);
  return run_guarded_job("sync task", [&]() -> Result<ImportSummary> {
    TCG_ASSIGN(auto conn, db::open_import_connection(state.db_path()));
    Result<ImportSummary> imported = kImport(conn, report, at.*kEndpoint, rfc3339_utc(clock()));
    if (!imported.ok()) {
      rebuild_after_failed_import(conn);
      return imported;
    }
    report("fallback", 0, 1, "Updating price estimates…");
    rebuild_fallback_prices(conn);
    TCG_TRY(upsert_setting(conn, last_import_setting(game), rfc3339_utc(clock())));
    return imported;
  });
}

Result<ImportSummary> run_default_scryfall_job(AppState& state, AppHandle& app, std::string_view,
                                               const CatalogEndpoints& at, const Clock& clock) {
  return run_scryfall_import_job(state, app, std::nullopt, at, clock);
}

constexpr CatalogSource kSources[] = {
    {"mtg", &run_default_scryfall_job},
    {"lorcana", &run_document_import_job<&import_lorcast_catalog, &CatalogEndpoints::lorcast_api>},
    {"pokemon", &run_document_import_job<&import_pokemon_catalog, &CatalogEndpoints::pokemon_cdn>},
    {"yugioh", &run_document_import_job<&import_yugioh_catalog, &CatalogEndpoints::ygoprodeck_api>},
};

}  // namespace

CatalogEndpoints build_catalog_endpoints() {
  return {config::kScryfallApi, config::kYgoprodeckApi, config::kLorcastApi, config::kPokemonDataCdn};
}

std::span<const CatalogSource> catalog_sources() { return kSources; }

Result<ImportSummary> run_scryfall_import_job(AppState& state, AppHandle& app, std::optional<std::string> dataset,
                                              const CatalogEndpoints& at, const Clock& clock) {
  const std::string chosen = dataset.value_or("default_cards");
  const ProgressCallback report = progress_emitter(app);
  auto outcome = run_job_outcome("sync task", [&] { return scryfall_import(state, report, chosen, at, clock); });
  if (!outcome.result.ok() && !outcome.ended_abnormally) {
    emit_import_progress(app, "error", 0, 0, outcome.result.error().display());
  }
  return std::move(outcome.result);
}

Result<ImportSummary> run_catalog_import_job(AppState& state, AppHandle& app, std::string_view game,
                                             const CatalogEndpoints& at, const Clock& clock) {
  for (const CatalogSource& source : kSources) {
    if (source.game == game) return source.job(state, app, game, at, clock);
  }
  return AppError::invalid_input("unknown game '" + std::string(game) + "'");
}

}  // namespace tcg
