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
  int64_t imported = 0;                // card rows inserted
  std::vector<std::string> unmatched;  // names without a printing, as given, in input order
};
void to_json(Json& j, const DeckImportResult& result);

// One card of an imported list.
struct NamedCard {
  std::string name;
  std::string category;
  int64_t quantity = 0;
};

// Bounds of a deck import, far above any real deck (a cube has some 720 cards): a list beyond them is
// refused at once, before any card is looked up.
inline constexpr size_t kMaxImportedEntries = 5000;    // card entries of a deck code or list
inline constexpr size_t kMaxDeckListLines = 20000;     // lines of a deck list text
inline constexpr size_t kMaxDeckCodeBytes = 1u << 20;  // characters of a deck code

namespace decks {

// InvalidInput "a deck can be imported with at most 5000 cards" beyond kMaxImportedEntries.
Status check_import_size(size_t entries);

// A new deck named `name` (trimmed) with the format as given, an empty description and its default
// categories, then one row per card whose name resolves, and its colour identity; all in one
// transaction, so a failure leaves no partial deck. Cards with a quantity below 1 are skipped. The names
// are matched in one pass (resolve_card_ids_by_names); more than kMaxImportedEntries cards are refused,
// and so is a card with more than kMaxDeckEntryCopies copies ("Forest: a deck entry holds at most 999
// copies, not 5000"), before anything is written.
Result<DeckImportResult> import_named_cards(db::Connection& conn, std::string_view name, std::string_view format,
                                            const std::vector<NamedCard>& cards, std::string_view now);

}  // namespace decks

}  // namespace tcg
