/*
 * Turns a list of card names into a stored deck. Size and copy limits are checked first, then one
 * transaction looks up the names, writes the deck row and its categories, inserts a row for each
 * matched card and works out the colour identity. A name that matches nothing is reported in the
 * result and does not stop the import.
 */
#include "decks/deck_import.hpp"

#include "base/text.hpp"
#include "catalog/card_names.hpp"
#include "core/deck_limits.hpp"
#include "core/games.hpp"
#include "decks/deck_editing.hpp"
#include "decks/deck_records.hpp"

namespace tcg {

void to_json(Json& j, const DeckImportResult& r) {
  write_record(j, "deck_id", r.deck_id, "imported", r.imported, "unmatched", r.unmatched);
}

namespace decks {

Status check_import_size(size_t entries) {
  if (entries <= kMaxImportedEntries) return ok();
  return AppError::invalid_input("a deck can be imported with at most " + std::to_string(kMaxImportedEntries) +
                                 " cards");
}

Result<DeckImportResult> import_named_cards(db::Connection& conn, std::string_view name, std::string_view format,
                                            const std::vector<NamedCard>& cards, std::string_view now) {
  TCG_TRY(check_import_size(cards.size()));
  for (const auto& card : cards) {
    if (card.quantity > kMaxDeckEntryCopies)
      return AppError::invalid_input(card.name + ": " + copies_refusal(std::to_string(card.quantity)));
  }
  const std::string game = active_game_id(conn);
  return db::in_transaction(conn, [&]() -> Result<DeckImportResult> {
    // Entries below one copy are left out here as well as in the insert loop, so they are neither
    // looked up nor reported as unmatched.
    std::vector<std::string> names;
    for (const auto& card : cards)
      if (card.quantity >= 1) names.push_back(card.name);
    const auto printings = resolve_card_ids_by_names(conn, names, game);
    TCG_ASSIGN(db::Statement * deck,
               conn.cached("INSERT INTO decks (name, format, description, color_identity, game, created_at, "
                           "updated_at) VALUES (?1, ?2, '', '[]', ?4, ?3, ?3)"));
    TCG_TRY(deck->execute(unicode::trim(name), format, now, game));
    DeckImportResult result;
    // Read straight after the deck insert, because the category and card inserts that follow may
    // change the connection's last row id.
    result.deck_id = conn.last_insert_rowid();
    TCG_TRY(seed_default_categories(conn, result.deck_id, game));
    for (const auto& card : cards) {
      if (card.quantity < 1) continue;
      auto printing = printings.find(card.name);
      if (printing == printings.end()) {
        result.unmatched.push_back(card.name);
        continue;
      }
      TCG_TRY(insert_deck_card(conn, result.deck_id, printing->second, card.category, card.quantity));
      ++result.imported;
    }
    // The deck row was written with the placeholder '[]', so this has to come after the last card
    // insert.
    TCG_TRY(refresh_deck_color_identity(conn, result.deck_id, now));
    return result;
  });
}

}  // namespace decks

}  // namespace tcg
