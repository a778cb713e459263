#pragma once
// Deck codes: one line of text carrying a deck's name, format and card list by card name, so a deck can
// travel between two copies of the application: "TMDECK1:" and the padded standard Base64 of the compact
// JSON {"name","format","cards":[{"n","q","c"}]}.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "decks/deck_import.hpp"

namespace tcg {

inline constexpr std::string_view kDeckCodePrefix = "TMDECK1:";

struct ShareCard {
  std::string n;  // printing name
  int64_t q = 0;  // quantity
  std::string c;  // category as stored
};
struct ShareDeck {
  std::string name;
  std::string format;
  std::vector<ShareCard> cards;
};

Status read_json(const Json& v, ShareCard& card);
Status read_json(const Json& v, ShareDeck& deck);

std::string encode_deck_code(const ShareDeck& deck);
// Reads a code (surrounding white space and the prefix may be missing). Not strict padded Base64:
// InvalidInput "not a valid Tallowmere deck code"; not the expected JSON: "deck code is corrupt".
Result<ShareDeck> decode_deck_code(std::string_view code);

namespace decks {

// The code of a stored deck: every card row whose printing is in the catalogue, in the database's order.
Result<std::string> export_deck_code(db::Connection& conn, int64_t deck_id);
// A new deck of the active game from a decoded code.
Result<DeckImportResult> import_share_deck(db::Connection& conn, const ShareDeck& deck, std::string_view now);

}  // namespace decks

}  // namespace tcg
