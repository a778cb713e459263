#pragma once
// Catalogue import commands: the two import commands (asynchronous; each job opens its own connection)
// and the three status questions of first-run set-up and automatic imports.
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/state.hpp"
#include "dispatch/command_table.hpp"
#include "import/progress.hpp"
#include "import/status.hpp"

namespace tcg {

void register_catalog_import_commands(CommandTable& table);

Result<ImportSummary> sync_scryfall(AppState& state, AppHandle& app, std::optional<std::string> dataset);
Result<ImportSummary> sync_game(AppState& state, AppHandle& app, std::string game);
Result<DbStatus> db_status(AppState& state);
Result<bool> auto_sync_due(AppState& state);
Result<std::vector<PriceCoverage>> price_coverage(AppState& state);

}  // namespace tcg
