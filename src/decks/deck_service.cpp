/*
 * Carries out the deck commands as SQL on the caller's connection and assembles the view the
 * editor opens. Listing and creating take the game from the active game setting, while the other
 * calls go by deck id alone. Creating writes the deck and its categories in one transaction and
 * reads the row back; opening loads the deck, then its entries, and computes the statistics from
 * both.
 */
#include "decks/deck_service.hpp"

#include "base/text.hpp"
#include "core/games.hpp"

namespace tcg {

Status read_json(const Json& v, NewDeck& d) {
  return read_record(v, "NewDeck", "name", d.name, "format", d.format, "description", d.description);
}

void to_json(Json& j, const DeckDetail& d) { write_record(j, "deck", d.deck, "entries", d.entries, "stats", d.stats); }

namespace decks {

Result<std::vector<Deck>> list_decks(db::Connection& conn) {
  const std::string game = active_game_id(conn);
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("SELECT ") + kDeckColumns +
                                             " FROM decks WHERE game = ?1 ORDER BY updated_at DESC"));
  st->bind(1, game);
  // The order comes from updated_at as stored, so writers need to use one sortable time form for
  // the newest deck to come first.
  return db::collect_rows(*st, read_deck_row);
}

Status check_new_deck(const NewDeck& deck) {
  if (unicode::trim(deck.name).empty()) return AppError::invalid_input("deck name is required");
  return ok();
}

Result<Deck> create_deck(db::Connection& conn, const NewDeck& deck, std::string_view now) {
  // Checked before the transaction begins, so a blank name costs no write. The check trims for
  // itself, and the name is trimmed again below because the trimmed form is what gets stored.
  TCG_TRY(check_new_deck(deck));
  std::string_view name = unicode::trim(deck.name);
  const std::string game = active_game_id(conn);
  TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
  TCG_ASSIGN(db::Statement * insert,
             conn.cached("INSERT INTO decks (name, format, description, color_identity, game, created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, '[]', ?5, ?4, ?4)"));
  TCG_TRY(insert->execute(name, deck.format, deck.description, now, game));
  // Taken before seed_default_categories runs, since its inserts would replace the connection's
  // last row id with their own.
  const int64_t id = conn.last_insert_rowid();
  // The sync triggers give a new row its uid with an update that stamps updated_at in their own form;
  // the deck's record time is put back so that it starts equal to created_at.
  TCG_ASSIGN(db::Statement * stamp, conn.cached("UPDATE decks SET updated_at = ?2 WHERE id = ?1"));
  TCG_TRY(stamp->execute(id, now));
  TCG_TRY(seed_default_categories(conn, id, game));
  TCG_TRY(tx.commit());
  return fetch_deck(conn, id);
}

Status update_deck(db::Connection& conn, int64_t deck_id, const std::optional<std::string>& name,
                   const std::optional<std::string>& format, const std::optional<std::string>& description,
                   std::string_view now) {
  // An absent field arrives as null and COALESCE falls back to the stored column. For the same
  // reason this statement cannot set a description back to null.
  TCG_ASSIGN(db::Statement * st,
             conn.cached("UPDATE decks SET name = COALESCE(?2, name), format = COALESCE(?3, format), "
                         "description = COALESCE(?4, description), updated_at = ?5 WHERE id = ?1"));
  return st->execute(deck_id, name, format, description, now);
}

Status delete_deck(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(db::Statement * st, conn.cached("DELETE FROM decks WHERE id = ?1"));
  return st->execute(deck_id);
}

Result<DeckDetail> deck_detail(db::Connection& conn, int64_t deck_id) {
  auto deck = fetch_deck(conn, deck_id);
  if (!deck.ok()) {
    // Just the no-row case becomes NotFound; a failing query or an unreadable column keeps its own
    // error, so it is not mistaken for a missing deck.
    if (deck.error().detail() == db::no_rows_text()) return AppError::not_found("deck " + std::to_string(deck_id));
    return std::move(deck).error();
  }
  DeckDetail detail;
  detail.deck = std::move(deck).value();
  TCG_ASSIGN(detail.entries, load_deck_entries(conn, deck_id));
  detail.stats = validate_deck(detail.entries, detail.deck.format, detail.deck.game);
  return detail;
}

}  // namespace decks

}  // namespace tcg
