#include "catalog/card_detail.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "core/games.hpp"

namespace tcg {

namespace {

// Reads every row of a card query.
Result<std::vector<Card>> read_cards(db::Statement& st) { return db::collect_rows(st, read_card_row); }

}  // namespace

Result<Card> read_card(db::Connection& conn, std::string_view scryfall_id) {
  TCG_ASSIGN(db::Statement st, conn.prepare(card_query(conn) + " WHERE p.scryfall_id = ?1"));
  st.bind(1, scryfall_id);
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::not_found(std::string(scryfall_id));
  TCG_ASSIGN(Card card, read_card_row(st));
  // The detail members are a courtesy: a failure here leaves them null.
  auto detail = conn.prepare("SELECT power, toughness, loyalty, game, attributes FROM cards WHERE oracle_id = ?1");
  if (detail.ok()) {
    detail->bind(1, card.oracle_id);
    auto has = detail->step();
    if (has.ok() && *has) {
      card.power = detail->get_opt_text(0);
      card.toughness = detail->get_opt_text(1);
      card.loyalty = detail->get_opt_text(2);
      card.game = detail->get_opt_text(3);
      card.attributes = detail->get_opt_text(4);
    }
  }
  return card;
}

Result<std::vector<Card>> read_printings(db::Connection& conn, std::string_view oracle_id) {
  TCG_ASSIGN(db::Statement st, conn.prepare(card_query(conn) + " WHERE p.oracle_id = ?1 ORDER BY p.released_at DESC"));
  st.bind(1, oracle_id);
  return read_cards(st);
}

std::optional<Card> find_printing_by_set_number_or_none(db::Connection& conn, std::string_view set_code,
                                                        std::string_view number) {
  // Both comparisons use NOCASE, so the index on the two NOCASE columns serves them.
  auto st = conn.prepare(card_query(conn) +
                         " WHERE p.set_code = ?1 COLLATE NOCASE AND p.collector_number = ?2 COLLATE NOCASE LIMIT 1");
  if (!st.ok()) return std::nullopt;
  st->bind(1, unicode::trim(set_code)).bind(2, unicode::trim(number));
  auto row = st->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto card = read_card_row(*st);
  if (!card.ok()) return std::nullopt;
  return std::move(card).value();
}

Result<std::vector<CardSet>> read_sets(db::Connection& conn) {
  std::string game = active_game_id(conn);
  TCG_ASSIGN(db::Statement st, conn.prepare(R"(
    SELECT s.code, s.name, s.set_type, s.released_at,
           (SELECT COUNT(*) FROM card_printings p WHERE p.set_code = s.code)
    FROM sets s WHERE s.game = ?1 ORDER BY s.released_at DESC)"));
  st.bind(1, game);
  return db::collect_rows(st, [](const db::Statement& row) -> Result<CardSet> {
    CardSet s;
    TCG_ASSIGN(s.code, row.read_text(0));
    TCG_ASSIGN(s.name, row.read_text(1));
    s.set_type = row.get_opt_text(2);
    s.released_at = row.get_opt_text(3);
    TCG_ASSIGN(s.card_count, row.read_int(4));
    return s;
  });
}

Result<std::vector<std::string>> read_rarities(db::Connection& conn) {
  std::string game = active_game_id(conn);
  TCG_ASSIGN(db::Statement st, conn.prepare(R"(
    SELECT p.rarity, COUNT(*) AS n FROM card_printings p
    WHERE p.game = ?1 AND p.rarity IS NOT NULL AND p.rarity != ''
    GROUP BY p.rarity ORDER BY n DESC)"));
  st.bind(1, game);
  return db::collect_rows(st, [](const db::Statement& row) { return row.read_text(0); });
}

Result<Card> draw_random_card(db::Connection& conn) {
  std::string query = card_query(conn);
  std::string game = active_game_id(conn);
  // Uniform over printings, so a card with more printings comes up more often. A draw takes a random row
  // id between the table's first and last and the first printing at or after it, two seeks; the drawn
  // printing counts when it and its card are of the game, else the draw runs again. A game with a small
  // share of the table may miss every draw: then the draw counts the game's printings and steps to a
  // random place in the game's index of them. Should that printing have no card of the game (a catalogue
  // written by hand), the draw runs again over the printings of the game's cards, in random order.
  // (The unary plus keeps the card's game a check on the one row: as an index constraint SQLite would
  // walk the game's cards instead.)
  constexpr int kRowIdDraws = 24;
  TCG_ASSIGN(
      db::Statement * by_row_id,
      conn.cached(query + " WHERE p.rowid = (SELECT rowid FROM card_printings WHERE rowid >= "
                          "(SELECT MIN(rowid) FROM card_printings) + abs(random() % "
                          "((SELECT MAX(rowid) FROM card_printings) - (SELECT MIN(rowid) FROM card_printings) + 1)) "
                          "ORDER BY rowid LIMIT 1) AND p.game = ?1 AND +c.game = ?1"));
  for (int draw = 0; draw < kRowIdDraws; ++draw) {
    by_row_id->reset();
    by_row_id->bind(1, game);
    auto row = by_row_id->step();
    if (!row.ok()) {
      by_row_id->reset();
      return std::move(row).error();
    }
    if (*row) {
      auto card = read_card_row(*by_row_id);
      by_row_id->reset();
      return card;
    }
  }
  by_row_id->reset();
  TCG_ASSIGN(
      db::Statement st,
      conn.prepare(query + " WHERE p.rowid = (SELECT rowid FROM card_printings INDEXED BY idx_printings_game_rarity "
                           "WHERE game = ?1 LIMIT 1 OFFSET (SELECT abs(random() % MAX(COUNT(*), 1)) "
                           "FROM card_printings WHERE game = ?1)) AND +c.game = ?1"));
  st.bind(1, game);
  TCG_ASSIGN(bool row, st.step());
  if (row) return read_card_row(st);
  TCG_ASSIGN(db::Statement full,
             conn.prepare(query + " WHERE p.rowid = (SELECT p.rowid FROM cards c JOIN card_printings p "
                                  "ON p.oracle_id = c.oracle_id WHERE c.game = ?1 ORDER BY RANDOM() LIMIT 1)"));
  full.bind(1, game);
  TCG_ASSIGN(row, full.step());
  if (!row) return AppError::not_found("no cards in database");
  return read_card_row(full);
}

std::vector<RelatedCard> read_related_cards_or_empty(db::Connection& conn, std::string_view oracle_id) {
  std::vector<RelatedCard> out;
  auto card = conn.prepare("SELECT all_parts, name FROM cards WHERE oracle_id = ?1");
  if (!card.ok()) return out;
  card->bind(1, oracle_id);
  auto row = card->step();
  if (!row.ok() || !*row) return out;
  std::optional<std::string> parts_text = card->get_opt_text(0);
  auto own_name = card->read_text(1);
  if (!parts_text || !own_name.ok()) return out;
  auto parts = parse_json(*parts_text);
  if (!parts.ok()) return out;

  auto lookup = conn.prepare(
      "SELECT scryfall_id, image_small FROM card_printings WHERE name = ?1 "
      "ORDER BY released_at DESC LIMIT 1");
  for (const DocView part : DocView(*parts).elements()) {
    auto name = part["name"].string();
    if (!name) continue;
    RelatedCard rc;
    rc.name = std::move(*name);
    rc.component = part["component"].string().value_or("combo_piece");
    if (rc.name == *own_name && rc.component == "combo_piece") continue;
    rc.type_line = part["type_line"].string();
    if (lookup.ok()) {
      lookup->reset();
      lookup->bind(1, rc.name);
      auto found = lookup->step();
      if (found.ok() && *found && lookup->column_type(0) == db::ValueType::Text) {
        rc.scryfall_id = lookup->get_text(0);
        rc.image_small = lookup->get_opt_text(1);
      }
    }
    out.push_back(std::move(rc));
  }
  return out;
}

}  // namespace tcg
