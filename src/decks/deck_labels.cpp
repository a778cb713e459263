/*
 * Stores and lists the custom category and the tags of deck card rows, and copies a whole deck
 * with those labels. Tags live in one text column, so the writer brings them into a single
 * comma-separated form and the reader splits each row's text again before merging the rows. The
 * copy runs mostly inside the database, row set by row set, and its colour identity is computed
 * afresh at the end.
 */
#include "decks/deck_labels.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "decks/deck_editing.hpp"

namespace tcg::decks {

namespace {

// Both label updates end with this filter, which is why the new value is ?4 and comes last in
// their execute calls. The category here is the deck section that helps identify the row, not the
// custom category.
constexpr const char* kRowFilter = " WHERE deck_id = ?1 AND scryfall_id = ?2 AND category = ?3";

}  // namespace

Status set_deck_card_category(db::Connection& conn, int64_t deck_id, std::string_view printing,
                              std::string_view category, const std::optional<std::string>& custom_category) {
  std::optional<std::string> value;
  if (custom_category) {
    std::string_view trimmed = unicode::trim(*custom_category);
    if (!trimmed.empty()) value = std::string(trimmed);
  }
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("UPDATE deck_cards SET custom_category = ?4") + kRowFilter));
  return st->execute(deck_id, printing, category, value);
}

Result<std::vector<std::string>> list_deck_categories(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT DISTINCT custom_category FROM deck_cards WHERE deck_id = ?1 "
                         "AND custom_category IS NOT NULL AND custom_category <> '' ORDER BY custom_category"));
  st->bind(1, deck_id);
  return db::collect_rows(*st, [](const db::Statement& row) { return row.read_text(0); });
}

Status set_deck_card_tags(db::Connection& conn, int64_t deck_id, std::string_view printing, std::string_view category,
                          const std::vector<std::string>& tags) {
  std::string joined;
  // Joining before splitting lets one given tag hold several: {"ramp, draw", "combo"} becomes
  // "ramp, draw,combo" and is stored as "combo, draw, ramp".
  for (size_t i = 0; i < tags.size(); ++i) joined += (i ? "," : "") + tags[i];
  std::optional<std::string> value;
  // The value stays absent until a first tag turns up, so an empty list or one of blanks writes
  // NULL, which list_deck_tags filters out.
  for (const auto& t : split_tags(std::string_view(joined))) value = value ? *value + ", " + t : t;
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("UPDATE deck_cards SET tags = ?4") + kRowFilter));
  return st->execute(deck_id, printing, category, value);
}

Result<std::vector<std::string>> list_deck_tags(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT tags FROM deck_cards WHERE deck_id = ?1 AND tags IS NOT NULL AND tags <> ''"));
  st->bind(1, deck_id);
  std::vector<std::string> tags;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string text, row.read_text(0));
    for (auto& tag : split_tags(std::string_view(text))) {
      // Compared with the tags kept from all earlier rows, so "Ramp" on one row and "ramp" on a
      // later one give a single entry in the spelling met first.
      auto same = [&](const std::string& kept) { return equal_ignoring_ascii_case(kept, tag); };
      if (std::none_of(tags.begin(), tags.end(), same)) tags.push_back(std::move(tag));
    }
    return ok();
  }));
  std::stable_sort(tags.begin(), tags.end(),
                   [](const std::string& a, const std::string& b) { return lower_text(a) < lower_text(b); });
  return tags;
}

Result<Deck> duplicate_deck(db::Connection& conn, int64_t deck_id, std::string_view now) {
  // Read before the transaction opens, so an unknown deck id fails without anything having been
  // written.
  TCG_ASSIGN(Deck source, fetch_deck(conn, deck_id));
  TCG_ASSIGN(
      int64_t copy, db::in_transaction(conn, [&]() -> Result<int64_t> {
        TCG_ASSIGN(db::Statement * insert,
                   conn.cached("INSERT INTO decks (name, format, description, color_identity, game, created_at, "
                               "updated_at) VALUES (?1, ?2, ?3, '[]', ?4, ?5, ?5)"));
        TCG_TRY(insert->execute(source.name + " (copy)", source.format, source.description, source.game, now));
        // Must be taken before the card and category inserts, which produce row ids of their own.
        const int64_t id = conn.last_insert_rowid();
        TCG_ASSIGN(
            db::Statement * cards,
            conn.cached("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity, custom_category, tags) "
                        "SELECT ?1, scryfall_id, category, quantity, custom_category, tags FROM deck_cards "
                        "WHERE deck_id = ?2"));
        TCG_TRY(cards->execute(id, deck_id));
        TCG_ASSIGN(db::Statement * categories,
                   conn.cached("INSERT INTO deck_categories (deck_id, name, sort_order) "
                               "SELECT ?1, name, sort_order FROM deck_categories WHERE deck_id = ?2"));
        TCG_TRY(categories->execute(id, deck_id));
        // Needs the copied card rows in place, since the new deck starts with '[]' and not with
        // the source's colour identity.
        TCG_TRY(refresh_deck_color_identity(conn, id, now));
        return id;
      }));
  return fetch_deck(conn, copy);
}

}  // namespace tcg::decks
