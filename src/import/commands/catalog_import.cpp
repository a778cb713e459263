/*
 * Exposes the catalogue imports and the queries about their state as named commands. The imports
 * run on the build's endpoints and the state's clock and open their own connections, while the
 * queries read through the shared one under its lock.
 */
#include "import/commands/catalog_import.hpp"

#include "import/catalog_import.hpp"

namespace tcg {

Result<ImportSummary> sync_scryfall(AppState& state, AppHandle& app, std::optional<std::string> dataset) {
  return run_scryfall_import_job(state, app, std::move(dataset), build_catalog_endpoints(), state.clock);
}

Result<ImportSummary> sync_game(AppState& state, AppHandle& app, std::string game) {
  return run_catalog_import_job(state, app, game, build_catalog_endpoints(), state.clock);
}

Result<DbStatus> db_status(AppState& state) {
  // The guard lives until the function returns, so the lock covers the whole read.
  TCG_ASSIGN(auto db, state.db.lock());
  return read_db_status(*db, state.data_dir);
}

Result<bool> auto_sync_due(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return catalog_import_due_at(*db, state.clock());
}

Result<std::vector<PriceCoverage>> price_coverage(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_price_coverage(*db);
}

void register_catalog_import_commands(CommandTable& table) {
  // An absent dataset stays empty here; the job then picks "default_cards".
  table.async("sync_scryfall", &sync_scryfall, arg<std::optional<std::string>>("dataset"));
  table.async("sync_game", &sync_game, arg<std::string>("game"));
  table.sync("db_status", &db_status).stores_nothing();
  table.sync("auto_sync_due", &auto_sync_due).stores_nothing();
  table.read_lane("price_coverage", &price_coverage);
}

}  // namespace tcg
