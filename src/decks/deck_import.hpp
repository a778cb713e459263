#pragma once
// Creating a deck of the active game from a list of card names: the shared second half of the deck code
// and deck text imports. Each name gets the newest printing of that name in the active game.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The reply of both deck imports.
struct DeckImportResult {
  int64_t deck_id = 0;
  int64_t imported = 0;                 // card rows inserted
  std::vector<std::string> unmatched;   // names without a printing, as given, in input order
};
void to_json(Json& j, const DeckImportResult& result);

// One card of an imported list.
struct NamedCard {
  std::string name;
  std::string category;
  int64_t quantity = 0;
};

namespace decks {

// A new deck named `name` (trimmed) with the format as given, an empty description and its default
// categories, then one row per card whose name resolves, and its colour identity; all in one
// transaction, so a failure leaves no partial deck. Cards with a quantity below 1 are skipped.
Result<DeckImportResult> import_named_cards(db::Connection& conn, std::string_view name, std::string_view format,
                                            const std::vector<NamedCard>& cards, std::string_view now);

}  // namespace decks

}  // namespace tcg
