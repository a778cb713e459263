#pragma once
// Changing which printings a deck holds, in which category and how many. A card row is addressed by
// deck, printing and category; every statement acts on all rows of that triple. Each command writes in
// one transaction and ends by recomputing the deck's stored colour identity, which also stamps its
// updated_at, so an edit lands whole or not at all. A row holds at most kMaxDeckEntryCopies copies: a
// write past it (a merge of two rows included) is refused with copies_refusal and changes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The `entry` argument of set_deck_card.
struct UpdateDeckCard {
  int64_t deck_id = 0;
  std::string scryfall_id;
  std::string category;
  int64_t quantity = 0;
};
Status read_json(const Json& v, UpdateDeckCard& entry);

// One element of replace_deck_cards' list (and of a version snapshot).
struct DeckCardInput {
  std::string scryfall_id;
  std::string category;
  int64_t quantity = 0;
};
Status read_json(const Json& v, DeckCardInput& card);

namespace decks {

// The quantity of a row (the first of the triple), or nothing when there is none. A failed read is a
// Database error, never "no row".
Result<std::optional<int64_t>> deck_card_quantity(db::Connection& conn, int64_t deck_id, std::string_view printing,
                                                  std::string_view category);

// "a deck entry holds at most 999 copies, not {asked}": the refusal of a quantity past
// kMaxDeckEntryCopies (core/deck_limits.hpp).
std::string copies_refusal(std::string_view asked);
// InvalidInput with that text for a quantity past the bound; every write below checks it, so an edit,
// a merge of two rows or a restored version never stores more.
Status check_entry_copies(int64_t quantity);

// Inserts one card row (no custom category, no tags).
Status insert_deck_card(db::Connection& conn, int64_t deck_id, std::string_view printing, std::string_view category,
                        int64_t quantity);

// Sets the row's quantity, inserting it when missing and deleting it at 0 or less.
Status set_deck_card(db::Connection& conn, const UpdateDeckCard& entry, std::string_view now);
// Adds delta to the row (inserting it when missing, deleting it at 0 or less); the quantity afterwards,
// 0 when the row was removed.
Result<int64_t> increment_deck_card(db::Connection& conn, int64_t deck_id, std::string_view printing,
                                    std::string_view category, int64_t delta, std::string_view now);
// Moves the whole row to another category, merging into a row of the same printing there (which keeps
// its own custom category and tags).
Status move_deck_card(db::Connection& conn, int64_t deck_id, std::string_view printing, std::string_view from,
                      std::string_view to, std::string_view now);
// Replaces every card row of the deck by the given ones with a quantity above 0 (new rows, without
// custom categories or tags); on any failure the old rows stay.
Status replace_deck_cards(db::Connection& conn, int64_t deck_id, const std::vector<DeckCardInput>& cards,
                          std::string_view now);
// Moves the row of one printing to another printing within its category, merging into an existing row.
Status set_deck_card_printing(db::Connection& conn, int64_t deck_id, std::string_view category, std::string_view from,
                              std::string_view to, std::string_view now);

// The move of set_deck_card_printing without the colour-identity refresh, for the printing optimiser:
// nothing when the printings are equal or the source row is missing.
Status swap_deck_card_printing(db::Connection& conn, int64_t deck_id, std::string_view category, std::string_view from,
                               std::string_view to);
// Stores the sorted distinct colour identity of the deck's cards outside "token" and stamps updated_at.
// A deck id without a row is the database layer's no-row error.
Status refresh_deck_color_identity(db::Connection& conn, int64_t deck_id, std::string_view now);

}  // namespace decks

}  // namespace tcg
