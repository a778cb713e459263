/*
 * Turns SQLite rows into deck records and gives a new deck its categories. A row selected with
 * kDeckColumns goes through read_deck_row, which fetch_deck uses for a single id, while
 * load_deck_entries joins a deck's rows to the catalogue and passes their tag text through
 * split_tags. Columns are read by position, so a select list and its reader must change together.
 */
#include "decks/deck_records.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "db/read_columns.hpp"

namespace tcg {

void to_json(Json& j, const Deck& d) {
  write_record(j, "id", d.id, "name", d.name, "format", d.format, "description", d.description, "color_identity",
               d.color_identity, "game", d.game, "cover_image", d.cover_image, "created_at", d.created_at, "updated_at",
               d.updated_at);
}

void to_json(Json& j, const DeckCardEntry& e) {
  write_record(j, "id", e.id, "category", e.category, "quantity", e.quantity, "custom_category", e.custom_category,
               "tags", e.tags, "card", e.card);
}

// Indexes follow kDeckColumns: 0 is id, 2 is format, and read_columns takes 3 to 8 in order,
// ending with cover_image. Reordering that constant alone would fill the wrong fields.
Result<Deck> read_deck_row(const db::Statement& st) {
  Deck d;
  TCG_ASSIGN(d.id, st.read_int(0));
  TCG_ASSIGN(d.name, st.read_text(1));
  if (st.is_null(2)) {
    d.format = kCasualFormat;
  } else {
    TCG_ASSIGN(d.format, st.read_text(2));
  }
  TCG_TRY(db::read_columns(st, 3, d.description, d.color_identity, d.game, d.created_at, d.updated_at, d.cover_image));
  return d;
}

Result<Deck> fetch_deck(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("SELECT ") + kDeckColumns + " FROM decks WHERE id = ?1"));
  st->bind(1, deck_id);
  std::optional<Deck> deck;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(deck, read_deck_row(row));
    return ok();
  }));
  // The optional stays empty when no row came back. deck_detail recognises this case by comparing
  // the error's detail with no_rows_text, so both must keep using that text.
  if (!deck) return AppError::database(db::no_rows_text());
  return *std::move(deck);
}

Result<std::vector<DeckCardEntry>> load_deck_entries(db::Connection& conn, int64_t deck_id) {
  const std::string sql = "SELECT " + card_select_list(price_currency(conn)) +
                          ", dc.id, dc.category, dc.quantity, dc.custom_category, dc.tags "
                          "FROM deck_cards dc JOIN card_printings p ON p.scryfall_id = dc.scryfall_id "
                          "JOIN cards c ON c.oracle_id = p.oracle_id " +
                          std::string(kPriceJoin) + " WHERE dc.deck_id = ?1 ORDER BY dc.category, p.name";
  TCG_ASSIGN(db::Statement * st, conn.cached(sql));
  st->bind(1, deck_id);
  return db::collect_rows(*st, [](const db::Statement& row) -> Result<DeckCardEntry> {
    DeckCardEntry e;
    TCG_ASSIGN(e.card, read_card_row(row));
    // The card's columns come first in the select list, so the deck_cards columns start at
    // kCardColumns, with tags at kCardColumns + 4.
    TCG_TRY(db::read_columns(row, kCardColumns, e.id, e.category, e.quantity, e.custom_category));
    TCG_ASSIGN(std::optional<std::string> tags, row.read_opt_text(kCardColumns + 4));
    e.tags = split_tags(tags);
    return e;
  });
}

std::vector<std::string> split_tags(std::string_view text) {
  struct Piece {
    std::string text;
    std::string lower;
  };
  std::vector<Piece> pieces;
  size_t start = 0;
  // The bound includes text.size(), so a trailing comma leads to one last pass whose empty piece
  // is dropped; start then moves past the end.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = unicode::trim(text.substr(start, comma - start));
    if (!piece.empty()) pieces.push_back({std::string(piece), lower_text(piece)});
    start = comma + 1;
  }
  // Sorting puts equal lower-case forms side by side, so a comparison with the last kept one finds
  // duplicates, and stability lets the first spelling win: "Ramp, draw,ramp" becomes draw, Ramp.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.lower < b.lower; });
  std::vector<std::string> out;
  const std::string* kept = nullptr;
  for (auto& p : pieces) {
    if (kept && *kept == p.lower) continue;
    out.push_back(std::move(p.text));
    kept = &p.lower;
  }
  return out;
}

std::vector<std::string> split_tags(const std::optional<std::string>& text) {
  return text ? split_tags(std::string_view(*text)) : std::vector<std::string>{};
}

Status seed_default_categories(db::Connection& conn, int64_t deck_id, std::string_view game) {
  static constexpr const char* kYugioh[] = {"mainboard", "extra", "sideboard"};
  static constexpr const char* kOther[] = {"mainboard", "sideboard", "maybeboard"};
  // The reference can bind to either array because both have three names, the count the loop
  // relies on; the index becomes sort_order 0 to 2.
  const auto& names = game == "yugioh" ? kYugioh : kOther;
  TCG_ASSIGN(db::Statement * st,
             conn.cached("INSERT INTO deck_categories (deck_id, name, sort_order) VALUES (?1, ?2, ?3)"));
  for (int64_t i = 0; i < 3; ++i) TCG_TRY(st->execute(deck_id, names[i], i));
  return ok();
}

}  // namespace tcg
