#pragma once
// Decks as plain-text deck lists: one deck written to a file the user chose, and a pasted list read into
// a new deck of the active game. The layouts belong to the card-list reader and the deck text writer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "decks/deck_import.hpp"

namespace tcg::decks {

// Writes the deck's list to `path`: list mode for the formats "mtga", "moxfield" and "arena" (any case),
// the commented form otherwise. The file is written beside the target and renamed over it, and is never
// the live database. A deck id without a deck is the no-row error and writes nothing.
Status export_deck(db::Connection& conn, int64_t deck_id, const std::filesystem::path& path,
                   const std::optional<std::string>& format, const std::filesystem::path& live_database);

// A new deck from a pasted list; InvalidInput "no cards found in decklist" when the text holds no card.
Result<DeckImportResult> import_deck_list(db::Connection& conn, std::string_view name, std::string_view format,
                                          std::string_view text, std::string_view now);

}  // namespace tcg::decks
