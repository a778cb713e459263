#pragma once
// Catalogue import: the jobs that download a game's card catalogue into the local database, each on a
// connection of its own, reporting progress through the "sync://progress" event.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/clock.hpp"
#include "core/app_handle.hpp"
#include "core/state.hpp"
#include "import/progress.hpp"

namespace tcg {

// Where the catalogues come from; the commands use the build's addresses, tests loopback servers.
struct CatalogEndpoints {
  std::string scryfall_api;
  std::string ygoprodeck_api;
  std::string lorcast_api;
  std::string pokemon_cdn;
};
CatalogEndpoints build_catalog_endpoints();

// One job of a game's catalogue import: runs it to its end and returns its summary or its error.
using CatalogImportJob = Result<ImportSummary> (*)(AppState& state, AppHandle& app, std::string_view game,
                                                   const CatalogEndpoints& at, const Clock& clock);
// The table of catalogue sources, one per game of the game table (core/games) and in its order.
struct CatalogSource {
  std::string_view game;
  CatalogImportJob job;
};
std::span<const CatalogSource> catalog_sources();

// Magic from Scryfall's bulk data: resolves the dataset ("default_cards" when none), downloads it to
// {data_dir}/bulk, imports it on a connection of the job's own, stores last_sync_at, deletes the file,
// rebuilds the fallback prices on the shared connection, reports "done". An error is also reported as an
// "error" event. Two Magic imports never share the bulk file: the second waits until the first has
// finished with it.
Result<ImportSummary> run_scryfall_import_job(AppState& state, AppHandle& app, std::optional<std::string> dataset,
                                              const CatalogEndpoints& at, const Clock& clock);

// Any of the four games by exact id, through the table of sources; InvalidInput "unknown game '{game}'"
// for anything else, before anything starts. Every job rebuilds the default printings and the fallback
// prices after a failed import too, so whatever an import committed before it failed is searchable.
// A job that ends abnormally fails with Message "sync task failed: …" and reports no event for it.
Result<ImportSummary> run_catalog_import_job(AppState& state, AppHandle& app, std::string_view game,
                                             const CatalogEndpoints& at, const Clock& clock);

}  // namespace tcg
