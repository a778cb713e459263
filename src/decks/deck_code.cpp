/*
 * Turns a deck into one line of text and back, and ties both directions to the database. Export
 * reads the deck and its card rows into a ShareDeck and encodes that; import takes a ShareDeck
 * that has already been decoded and passes it to import_named_cards. Decoding itself needs no
 * connection. The keys the encoder writes have to stay the same as the ones the two read_json
 * functions ask for, or existing codes stop decoding.
 */
#include "decks/deck_code.hpp"

#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "decks/deck_import.hpp"
#include "decks/deck_records.hpp"

namespace tcg {

namespace {

constexpr const char* kNotACode = "not a valid Tallowmere deck code";
constexpr const char* kCorrupt = "deck code is corrupt";

}  // namespace

Status read_json(const Json& v, ShareCard& c) { return read_record(v, "ShareCard", "n", c.n, "q", c.q, "c", c.c); }

Status read_json(const Json& v, ShareDeck& d) {
  return read_record(v, "ShareDeck", "name", d.name, "format", d.format, "cards", d.cards);
}

std::string encode_deck_code(const ShareDeck& deck) {
  Json cards = Json::array();
  for (const auto& c : deck.cards) cards.push_back(Json{{"n", c.n}, {"q", c.q}, {"c", c.c}});
  Json doc = {{"name", deck.name}, {"format", deck.format}, {"cards", std::move(cards)}};
  return std::string(kDeckCodePrefix) + base64_encode(json_text(doc));
}

Result<ShareDeck> decode_deck_code(std::string_view code) {
  std::string_view text = unicode::trim(code);
  // The limit applies to the trimmed text with its prefix still on, before any Base64 or JSON
  // work, so an oversized paste costs next to nothing.
  if (text.size() > kMaxDeckCodeBytes) return AppError::invalid_input("that deck code is too long to be a deck");
  if (text.substr(0, kDeckCodePrefix.size()) == kDeckCodePrefix) text.remove_prefix(kDeckCodePrefix.size());
  auto bytes = base64_decode(text);
  if (!bytes.ok()) return AppError::invalid_input(kNotACode);
  // The parser gets a view into the decoded buffer, not a copy, so bytes must stay alive during
  // the call.
  auto doc = parse_json_strict(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!doc.ok()) return AppError::invalid_input(kCorrupt);
  ShareDeck deck;
  if (!read_json(*doc, deck).ok()) return AppError::invalid_input(kCorrupt);
  // Counts list entries, not copies: one entry with a quantity of 60 counts as 1.
  TCG_TRY(decks::check_import_size(deck.cards.size()));
  return deck;
}

namespace decks {

Result<std::string> export_deck_code(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(Deck deck, fetch_deck(conn, deck_id));
  ShareDeck share{deck.name, deck.format, {}};
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT p.name, dc.quantity, dc.category FROM deck_cards dc "
                         "JOIN card_printings p ON p.scryfall_id = dc.scryfall_id WHERE dc.deck_id = ?1"));
  st->bind(1, deck_id);
  TCG_ASSIGN(share.cards, db::collect_rows(*st, [](const db::Statement& row) -> Result<ShareCard> {
               ShareCard c;
               TCG_ASSIGN(c.n, row.read_text(0));
               TCG_ASSIGN(c.q, row.read_int(1));
               TCG_ASSIGN(c.c, row.read_text(2));
               return c;
             }));
  return encode_deck_code(share);
}

Result<DeckImportResult> import_share_deck(db::Connection& conn, const ShareDeck& deck, std::string_view now) {
  std::vector<NamedCard> cards;
  cards.reserve(deck.cards.size());
  // The initialiser is positional, in the order name, category, quantity, which differs from the
  // member order of ShareCard.
  for (const auto& c : deck.cards) cards.push_back({c.n, c.c, c.q});
  return import_named_cards(conn, deck.name, deck.format, cards, now);
}

}  // namespace decks

}  // namespace tcg
