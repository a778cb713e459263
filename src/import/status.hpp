#pragma once
// What the catalogue looks like for first-run set-up and automatic imports: the status of the active
// game, whether an automatic import is due, and the price coverage of every game.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/clock.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The settings key of a game's last successful catalogue import: "last_sync_at" for mtg, else
// "last_sync_at_{game}".
std::string last_import_setting(std::string_view game);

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

// The active game's card count, price points, last import and label, and the data folder in use.
// Database when the price points cannot be counted.
Result<DbStatus> read_db_status(db::Connection& conn, const std::filesystem::path& data_dir);
// True when automatic imports are on (setting auto_sync exactly "true"), the active game has cards, and
// its last import is missing, unreadable or at least a day (in whole seconds) before `now`.
bool catalog_import_due_at(db::Connection& conn, TimePoint now);
// Every game with printings, most printings first.
Result<std::vector<PriceCoverage>> read_price_coverage(db::Connection& conn);

}  // namespace tcg
