#pragma once
// The two records through which every deck feature sees a deck, and the shared readers: a `decks` row
// (Deck), a `deck_cards` row with its card (DeckCardEntry), the order of the category names, the tag
// normalisation and the categories of a new deck. Everything runs on the caller's connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "catalog/card_record.hpp"
#include "decks/deck_text.hpp"
#include "base/money.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct Deck {
  int64_t id = 0;
  std::string name;
  std::string format;
  std::optional<std::string> description;
  std::optional<std::string> color_identity;  // JSON text of a list of colour letters
  std::string game;
  std::optional<std::string> cover_image;
  std::string created_at;
  std::string updated_at;
};
void to_json(Json& j, const Deck& deck);

struct DeckCardEntry {
  int64_t id = 0;
  std::string category;
  int64_t quantity = 0;
  std::optional<std::string> custom_category;
  std::vector<std::string> tags;
  Card card;
};
void to_json(Json& j, const DeckCardEntry& entry);

// The format of a deck row whose `format` column is NULL (the column allows it).
inline constexpr const char* kCasualFormat = "casual";

// Every statement that reads whole Deck records selects exactly these columns from `decks`.
inline constexpr const char* kDeckColumns =
    "id, name, format, description, color_identity, game, created_at, updated_at, cover_image";

// A row selected with kDeckColumns. A NULL format reads as "casual"; a NULL in another non-null column,
// or a value of the wrong type, is a Database error.
Result<Deck> read_deck_row(const db::Statement& st);

// The deck of this id; the database layer's no-row error when there is none (callers decide what a
// missing deck means).
Result<Deck> fetch_deck(db::Connection& conn, int64_t deck_id);

// The deck's card rows with their card records (prices in the user's currency), ordered by category
// name, then printing name. Rows whose printing or card is missing from the catalogue are not entries.
// A deck without rows, or no deck at all, gives an empty list.
Result<std::vector<DeckCardEntry>> load_deck_entries(db::Connection& conn, int64_t deck_id);

// A stored tag text as its tag list: split at commas, trimmed, empty pieces dropped, sorted stably by
// lower-case form, and of pieces equal when lower-cased only the first kept.
std::vector<std::string> split_tags(const std::optional<std::string>& text);
std::vector<std::string> split_tags(std::string_view text);

// Gives a new deck its three categories: "mainboard", "extra", "sideboard" for Yu-Gi-Oh! decks,
// "mainboard", "sideboard", "maybeboard" for every other game. Stops at the first failing insert.
Status seed_default_categories(db::Connection& conn, int64_t deck_id, std::string_view game);

}  // namespace tcg
