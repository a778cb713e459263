#pragma once
// Listing, creating, renaming, deleting and opening decks. Every function runs on the caller's
// connection (the shared one, locked by the command for its whole run).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "decks/deck_records.hpp"
#include "decks/deck_stats.hpp"

namespace tcg {

// The `deck` argument of create_deck.
struct NewDeck {
  std::string name;
  std::string format;
  std::optional<std::string> description;
};
Status read_json(const Json& v, NewDeck& deck);

// A deck as the editor opens it.
struct DeckDetail {
  Deck deck;
  std::vector<DeckCardEntry> entries;
  DeckStats stats;
};
void to_json(Json& j, const DeckDetail& detail);

namespace decks {

// The decks of the active game, most recently changed first.
Result<std::vector<Deck>> list_decks(db::Connection& conn);
// Refuses a name that is blank after trimming: InvalidInput "deck name is required".
Status check_new_deck(const NewDeck& deck);
// A new deck of the active game with its three default categories, written together. A name that is
// blank after trimming is refused before anything is read.
Result<Deck> create_deck(db::Connection& conn, const NewDeck& deck, std::string_view now);
// Sets the given fields (absent ones stay) and stamps updated_at; an id without a deck changes nothing.
Status update_deck(db::Connection& conn, int64_t deck_id, const std::optional<std::string>& name,
                   const std::optional<std::string>& format, const std::optional<std::string>& description,
                   std::string_view now);
// Deletes the deck with its cards, categories, versions and logged games; an unknown id is no error.
Status delete_deck(db::Connection& conn, int64_t deck_id);
// The deck with its entries and statistics; NotFound "deck {id}" when there is no such deck.
Result<DeckDetail> deck_detail(db::Connection& conn, int64_t deck_id);

}  // namespace decks

}  // namespace tcg
