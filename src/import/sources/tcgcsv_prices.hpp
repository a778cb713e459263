#pragma once
// The TCGplayer price refresh of one game's printings through tcgcsv: every group's products are read,
// each local set is matched to at most one group by the card numbers they share, the matched groups'
// prices are read, and each printing gets the price of the product with its number key, in `prices.usd`
// and as a 'tcgcsv' row of the price history. For "mtg", whose catalogue brings its own prices, only
// printings without a dollar and a euro price are filled.
//
// Every document is downloaded and read before anything is written; the writes then run in one short
// transaction per set, so the database's write lock is never held across a request. They go through the
// catalogue import's price writer (PriceWriter), the one writer of `prices` and `price_history`.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/sources/tcgcsv_client.hpp"
#include "base/clock.hpp"
#include "core/app_handle.hpp"
#include "core/state.hpp"
#include "db/sqlite.hpp"
#include "import/progress.hpp"

namespace tcg {

struct PriceRefreshSummary {
  uint64_t sets_total = 0;    // distinct set names of the game's printings
  uint64_t sets_matched = 0;  // sets matched to a group
  uint64_t cards_total = 0;   // printings with a set name and a collector number
  uint64_t cards_priced = 0;  // printings given a price and a history row
  bool operator==(const PriceRefreshSummary&) const = default;
};
void to_json(Json& j, const PriceRefreshSummary& s);

// The game's printings by set name (sets in order of first appearance), each with its number key.
struct LocalPrinting {
  std::string scryfall_id;
  std::string key;
};
struct LocalSet {
  std::string name;
  std::vector<LocalPrinting> printings;
};

// One group's card products.
struct TcgcsvGroupProducts {
  uint32_t group_id = 0;
  std::string name;
  ProductNumberMap numbers;
};

// A local set (index into the sets) and the group it takes its prices from (index into the groups).
struct SetMatch {
  size_t set = 0;
  size_t group = 0;
  bool operator==(const SetMatch&) const = default;
};

// Matches each set of at least 4 printings to the group holding the largest share (at least half) of
// its distinct keys; equal shares go to the more similar name, then to the earlier group. In set order.
std::vector<SetMatch> match_sets(const std::vector<LocalSet>& sets, const std::vector<TcgcsvGroupProducts>& groups);

// The refresh on `conn` against the service at `api_base`. Progress: "index", "download" per group,
// "import" per matched set, "done". Refuses a game without a category and a game without printings
// before any request. A group whose products fail is left out and a set whose prices fail stays
// unpriced, but a refresh in which every products request, or every prices request, failed ends with
// the first of those errors and writes nothing.
Result<PriceRefreshSummary> refresh_tcgcsv_prices(db::Connection& conn, const std::string& game,
                                                  std::string_view api_base, const ProgressCallback& progress,
                                                  const Clock& clock);

// The blocking job: a connection of its own, the refresh, then "fallback" and the rebuild of the price
// estimates (whose failure is ignored). An exception fails it with "price refresh task failed: …".
Result<PriceRefreshSummary> run_price_refresh_job(AppState& state, AppHandle& app, const std::string& game,
                                                  std::string_view api_base, const Clock& clock);

}  // namespace tcg
