#pragma once
// Read-only analysis of a deck's main deck ("mainboard" and "commander") at card level (printings of one
// card count together), valued in dollars whatever the currency setting: two decks side by side, and one
// deck against the collection.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct ComparisonRow {
  std::string name;
  int64_t qty_a = 0;
  int64_t qty_b = 0;
};
void to_json(Json& j, const ComparisonRow& row);

struct DeckComparison {
  std::string deck_a;
  std::string deck_b;
  std::vector<ComparisonRow> shared;
  std::vector<ComparisonRow> only_a;
  std::vector<ComparisonRow> only_b;
  double value_a = 0;
  double value_b = 0;
  double shared_value = 0;
};
void to_json(Json& j, const DeckComparison& comparison);

struct BuildabilityRow {
  std::string name;
  int64_t needed = 0;
  int64_t owned = 0;
  int64_t missing = 0;
  double unit_usd = 0;
  double cost = 0;
};
void to_json(Json& j, const BuildabilityRow& row);

struct BuildabilityReport {
  int64_t total_cards = 0;
  int64_t owned_cards = 0;
  double buildable_pct = 0;
  int64_t missing_count = 0;
  double missing_cost_usd = 0;
  std::vector<BuildabilityRow> missing;
};
void to_json(Json& j, const BuildabilityReport& report);

namespace decks {

// Deck ids that name no deck have an empty main deck and are called "Deck {id}".
Result<DeckComparison> compare_decks(db::Connection& conn, int64_t a_id, int64_t b_id);
Result<BuildabilityReport> deck_buildability(db::Connection& conn, int64_t deck_id);

}  // namespace decks

}  // namespace tcg
