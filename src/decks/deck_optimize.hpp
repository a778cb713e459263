#pragma once
// Rewriting a deck's card rows without changing what it plays: every card to its best printing by a
// criterion, and a Magic mainboard's basic lands redistributed over the five basic types by the coloured
// symbols of its spells. Each writes in one transaction and leaves the decks row alone.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct PrintingSwapResult {
  int64_t swapped = 0;
  double value_before = 0;
  double value_after = 0;
};
void to_json(Json& j, const PrintingSwapResult& result);

struct BasicLandPlan {
  bool changed = false;
  int64_t total = 0;
  std::vector<std::pair<std::string, int64_t>> counts;  // land name and its new quantity, W U B R G order
};
void to_json(Json& j, const BasicLandPlan& plan);

namespace decks {

// Dollar value of every row but tokens (a missing price counting 0), two decimals.
Result<double> deck_value_usd(db::Connection& conn, int64_t deck_id);

// criterion (lower-cased): "expensive"/"most_expensive", "oldest", "newest", anything else the cheapest.
Result<PrintingSwapResult> optimize_deck_printings(db::Connection& conn, int64_t deck_id, const std::string& criterion,
                                                   bool limit_to_collection, bool require_priced);
// InvalidInput "basic-land optimization is only for Magic decks" for other games; the no-row error for
// an unknown deck.
Result<BasicLandPlan> optimize_deck_basics(db::Connection& conn, int64_t deck_id);

}  // namespace decks

}  // namespace tcg
