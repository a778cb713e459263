#pragma once
// Decks as plain-text deck lists: one deck's list for a file the user chose, and a pasted list read into
// a new deck of the active game. The layouts belong to the card-list reader and the deck text writer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "decks/deck_import.hpp"

namespace tcg::decks {

// The deck's list as text: list mode for the formats "mtga", "moxfield" and "arena" (any case), the
// commented form otherwise. A deck id without a deck is the no-row error.
Result<std::string> deck_list_text(db::Connection& conn, int64_t deck_id, const std::optional<std::string>& format);

// A new deck from a pasted list; InvalidInput "no cards found in decklist" when the text holds no card.
Result<DeckImportResult> import_deck_list(db::Connection& conn, std::string_view name, std::string_view format,
                                          std::string_view text, std::string_view now);

}  // namespace tcg::decks
