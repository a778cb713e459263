#pragma once
// Read-only summaries of the collection: size, value and money spent; the profit or loss of the copies
// whose purchase price is known; the cards the decks need beyond what the collection holds; the owned
// copies of every card. Values are in the chosen price currency, whatever the `_usd` keys say.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct CollectionSummary {
  int64_t unique_cards = 0;  // distinct printings
  int64_t total_cards = 0;
  double estimated_value_usd = 0;
  double total_spent_usd = 0;
};
void to_json(Json& j, const CollectionSummary& s);

struct CollectionPnl {
  double cost_basis = 0;
  double market_value = 0;
  double unrealized = 0;
  double roi_percent = 0;  // one decimal; 0 while the cost basis is not above 0
  int64_t tracked_cards = 0;
  int64_t untracked_cards = 0;
};
void to_json(Json& j, const CollectionPnl& p);

struct MissingCard {
  std::string name;
  int64_t needed = 0;
  int64_t owned = 0;
  int64_t missing = 0;  // needed - owned, above 0
};
void to_json(Json& j, const MissingCard& m);

// Over the active game's entries.
Result<CollectionSummary> summarize_collection(db::Connection& conn);
Result<CollectionPnl> collection_profit_and_loss(db::Connection& conn);
// The main-deck and commander needs of every deck, by card (any printing of the active game counts
// toward need and ownership alike), where the collection holds fewer; most missing first, then name.
Result<std::vector<MissingCard>> cards_missing_from_decks(db::Connection& conn);
// Card id to owned copies, over the entries of every game, as the text of one JSON object (members in
// card id order, by their bytes).
Result<JsonText> owned_quantities_by_card(db::Connection& conn);

}  // namespace tcg
