/*
 * Keeps named snapshots of a deck's cards and puts them back on request. Saving turns the card
 * rows into a JSON array stored beside a name and a card count; restoring parses that array,
 * replaces the deck's rows with it and refreshes the colour identity. The two sides share the JSON
 * keys, so a change to one must still read what the other has already stored.
 */
#include "decks/deck_versions.hpp"

#include "base/text.hpp"
#include "decks/deck_editing.hpp"
#include "decks/deck_records.hpp"

namespace tcg {

namespace {

struct SnapCard {
  std::string scryfall_id;
  std::string category;
  int64_t quantity = 0;
};

// These names must match the keys save_deck_version writes, since stored snapshots are read back
// through them.
Status read_json(const Json& v, SnapCard& c) {
  return read_record(v, "SnapCard", "scryfall_id", c.scryfall_id, "category", c.category, "quantity", c.quantity);
}

}  // namespace

void to_json(Json& j, const DeckVersion& v) {
  write_record(j, "id", v.id, "name", v.name, "card_count", v.card_count, "created_at", v.created_at);
}

namespace decks {

Result<int64_t> save_deck_version(db::Connection& conn, int64_t deck_id, std::string_view name, std::string_view now) {
  TCG_ASSIGN(db::Statement * rows,
             conn.cached("SELECT scryfall_id, category, quantity FROM deck_cards WHERE deck_id = ?1"));
  rows->bind(1, deck_id);
  Json snapshot = Json::array();
  int64_t count = 0;
  TCG_TRY(db::each_row(*rows, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string printing, row.read_text(0));
    TCG_ASSIGN(std::string category, row.read_text(1));
    TCG_ASSIGN(int64_t quantity, row.read_int(2));
    // A snapshot row holds the printing, category and quantity; tags and custom_category are not
    // part of it.
    snapshot.push_back(Json{{"scryfall_id", printing}, {"category", category}, {"quantity", quantity}});
    // Adds copies, not rows: rows of 4 and 2 give 6. The sum is stored as card_count, so listing
    // versions needs no snapshot parsing.
    count += quantity;
    return ok();
  }));
  std::string label(unicode::trim(name));
  // A blank name falls back to the first ten characters of now, or all of it when it is shorter.
  if (label.empty()) label = "Snapshot " + std::string(now.substr(0, 10));
  TCG_ASSIGN(db::Statement * insert,
             conn.cached("INSERT INTO deck_versions (deck_id, name, snapshot, card_count, created_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)"));
  TCG_TRY(insert->execute(deck_id, label, json_text(snapshot), count, now));
  return conn.last_insert_rowid();
}

Result<std::vector<DeckVersion>> list_deck_versions(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(db::Statement * st, conn.cached("SELECT id, name, card_count, created_at FROM deck_versions "
                                             "WHERE deck_id = ?1 ORDER BY created_at DESC"));
  st->bind(1, deck_id);
  return db::collect_rows(*st, [](const db::Statement& row) -> Result<DeckVersion> {
    DeckVersion v;
    TCG_ASSIGN(v.id, row.read_int(0));
    TCG_ASSIGN(v.name, row.read_text(1));
    TCG_ASSIGN(v.card_count, row.read_int(2));
    TCG_ASSIGN(v.created_at, row.read_text(3));
    return v;
  });
}

Status restore_deck_version(db::Connection& conn, int64_t version_id, std::string_view now) {
  TCG_ASSIGN(db::Statement * st, conn.cached("SELECT deck_id, snapshot FROM deck_versions WHERE id = ?1"));
  st->bind(1, version_id);
  std::optional<std::pair<int64_t, std::string>> version;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(int64_t deck, row.read_int(0));
    TCG_ASSIGN(std::string snapshot, row.read_text(1));
    version.emplace(deck, std::move(snapshot));
    return ok();
  }));
  // Tells an unknown version from one whose snapshot is an empty array; the latter is restored as
  // a deck without cards.
  if (!version) return AppError::not_found("version " + std::to_string(version_id));
  TCG_ASSIGN(Json doc, parse_json_strict(version->second));
  std::vector<SnapCard> cards;
  // Parsing and reading finish before the transaction starts, so a malformed snapshot returns an
  // error while the deck's current rows are still untouched.
  if (Status read = read_json(doc, cards); !read.ok()) return AppError::serialization(read.error().detail());
  return db::in_transaction(conn, [&]() -> Status {
    // The old rows go first so that the result is the snapshot and not a mix of both. The colour
    // identity is refreshed last because it has to reflect the newly inserted cards.
    TCG_ASSIGN(db::Statement * clear, conn.cached("DELETE FROM deck_cards WHERE deck_id = ?1"));
    TCG_TRY(clear->execute(version->first));
    for (const auto& c : cards) TCG_TRY(insert_deck_card(conn, version->first, c.scryfall_id, c.category, c.quantity));
    return refresh_deck_color_identity(conn, version->first, now);
  });
}

// Removes the stored snapshot and does not touch deck_cards, so a deck restored from it keeps its
// cards. An unknown id matches no row.
Status delete_deck_version(db::Connection& conn, int64_t version_id) {
  TCG_ASSIGN(db::Statement * st, conn.cached("DELETE FROM deck_versions WHERE id = ?1"));
  return st->execute(version_id);
}

}  // namespace decks

}  // namespace tcg
