#pragma once
// Catalogue import commands: the two sync commands (asynchronous; each job opens its own connection)
// and the three status questions of first-run setup and automatic syncing.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "dispatch/command_table.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "import/progress.hpp"
#include "core/state.hpp"

namespace tcg {

void register_sync_commands(CommandTable& table);

// Where the catalogues come from; the commands use the build's addresses, tests loopback servers.
struct CatalogSources {
  std::string scryfall_api;
  std::string ygoprodeck_api;
  std::string lorcast_api;
  std::string pokemon_cdn;
};
CatalogSources build_catalog_sources();

// Magic: resolve the dataset ("default_cards" when none), download it to {data_dir}/bulk, import it on a
// connection of the job's own, store last_sync_at, delete the file, rebuild the fallback prices on the
// shared connection, report "done". A failure is also reported as an "error" event. Two Magic syncs
// never share the bulk file: the second waits until the first has finished with it.
Result<ImportSummary> run_catalog_sync_job(AppState& state, AppHandle& app, std::optional<std::string> dataset,
                                           const CatalogSources& sources, const Clock& clock);
// Any of the four games by exact id; InvalidInput "unknown game '{game}'" for anything else.
Result<ImportSummary> run_game_sync(AppState& state, AppHandle& app, const std::string& game,
                                    const CatalogSources& sources, const Clock& clock);

Result<ImportSummary> sync_scryfall(AppState& state, AppHandle& app, std::optional<std::string> dataset);
Result<ImportSummary> sync_game(AppState& state, AppHandle& app, std::string game);

// The settings key of a game's last successful sync: "last_sync_at" for mtg, else "last_sync_at_{game}".
std::string last_sync_key(std::string_view game);

struct DbStatus {
  int64_t card_count = 0;
  int64_t price_points = 0;
  std::optional<std::string> last_sync_at;
  bool needs_setup = true;
  std::string game;
  std::string game_label;
  bool staging = false;
  std::string data_dir;
};
void to_json(Json& j, const DbStatus& s);

struct UnpricedSet {
  std::string set_code;
  std::string set_name;
  int64_t unpriced = 0;
};
void to_json(Json& j, const UnpricedSet& s);

struct PriceCoverage {
  std::string game;
  int64_t printings = 0;
  int64_t priced = 0;
  int64_t recoverable_by_fallback = 0;
  std::optional<std::string> captured_at;
  std::vector<UnpricedSet> worst_sets;
};
void to_json(Json& j, const PriceCoverage& c);

Result<DbStatus> db_status(AppState& state);
Result<bool> auto_sync_due(AppState& state);
Result<std::vector<PriceCoverage>> price_coverage(AppState& state);

// The bodies behind the status commands, on a given connection and, for auto_sync_due, a given "now".
Result<DbStatus> read_db_status(db::Connection& conn, const std::filesystem::path& data_dir);
bool auto_sync_due_at(db::Connection& conn, std::chrono::system_clock::time_point now);
Result<std::vector<PriceCoverage>> read_price_coverage(db::Connection& conn);

}  // namespace tcg
