#pragma once
// The user's own labels on a deck's card rows (one custom category, any number of tags), and the copy of
// a whole deck. Labels change no deck timestamp and no colour identity.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "decks/deck_records.hpp"

namespace tcg::decks {

// Sets the row's custom category, trimmed; absent or blank clears it.
Status set_deck_card_category(db::Connection& conn, int64_t deck_id, std::string_view printing,
                              std::string_view category, const std::optional<std::string>& custom_category);
// The distinct non-empty custom categories of the deck's rows, in text order.
Result<std::vector<std::string>> list_deck_categories(db::Connection& conn, int64_t deck_id);
// Stores the tags normalised (split at commas, trimmed, sorted, repeats by case dropped) joined with
// ", ", or NULL when none remain.
Status set_deck_card_tags(db::Connection& conn, int64_t deck_id, std::string_view printing, std::string_view category,
                          const std::vector<std::string>& tags);
// Every tag of the deck's rows once (ASCII case ignored, the first form met kept), sorted by lower case.
Result<std::vector<std::string>> list_deck_tags(db::Connection& conn, int64_t deck_id);
// A copy named "{name} (copy)" with the same game, format, description, cards (labels included) and
// categories, written together; the database layer's no-row error for an unknown id.
Result<Deck> duplicate_deck(db::Connection& conn, int64_t deck_id, std::string_view now);

}  // namespace tcg::decks
