#pragma once
// Figures from the price history. A snapshot is the set of `price_history` rows sharing one captured_at
// (every import and price refresh writes its rows with the time its run started); snapshots are ordered
// by that text and are not per game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// An owned printing whose price moved between the two newest snapshots. The `_usd` keys hold the
// currency of the setting, rounded to cents.
struct TopMover {
  std::string name;
  std::string scryfall_id;
  int64_t owned = 0;
  double prev_usd = 0;
  double latest_usd = 0;
  double delta_usd = 0;
  double delta_total = 0;
};
void to_json(Json& j, const TopMover& m);

// One history row of a printing, in US dollars whatever the currency.
struct PricePoint {
  std::string captured_at;
  std::optional<double> usd;
  std::optional<double> usd_foil;
};
void to_json(Json& j, const PricePoint& p);

// The active game's collection valued at one snapshot, in the currency of the setting, rounded to cents.
struct PortfolioPoint {
  std::string captured_at;
  double value = 0;
};
void to_json(Json& j, const PortfolioPoint& p);

// The active game's owned printings whose price in the currency's column moved by at least 0.005 between
// the two newest snapshots, largest |delta_total| first (stable), at most `limit` (10 when absent). Empty
// when there are fewer than two snapshots.
Result<std::vector<TopMover>> read_top_movers(db::Connection& conn, std::optional<uint32_t> limit);
// Every history row of one printing, oldest first.
Result<std::vector<PricePoint>> read_price_history(db::Connection& conn, const std::string& scryfall_id);
// One point per snapshot holding an owned printing of the active game, oldest first; a snapshot values
// only the entries whose printing it priced (no fallback estimates). Read from the per-snapshot sums the
// database's triggers keep with the collection, the history and the printings (portfolio_snapshots).
Result<std::vector<PortfolioPoint>> read_portfolio_history(db::Connection& conn);

}  // namespace tcg
