#include "collection/valuation.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/pricing.hpp"
#include "base/money.hpp"
#include "core/games.hpp"
#include "db/ordered_walk.hpp"

namespace tcg {

void to_json(Json& j, const CollectionSummary& s) {
  write_record(j, "unique_cards", s.unique_cards, "total_cards", s.total_cards, "estimated_value_usd",
               s.estimated_value_usd, "total_spent_usd", s.total_spent_usd);
}

void to_json(Json& j, const CollectionPnl& p) {
  write_record(j, "cost_basis", p.cost_basis, "market_value", p.market_value, "unrealized", p.unrealized, "roi_percent",
               p.roi_percent, "tracked_cards", p.tracked_cards, "untracked_cards", p.untracked_cards);
}

void to_json(Json& j, const MissingCard& m) {
  write_record(j, "name", m.name, "needed", m.needed, "owned", m.owned, "missing", m.missing);
}

namespace {

// The collection of the active game (bound as ?1) with the effective prices of its printings, read
// from the owned printings the triggers keep (owned_printings, aliased pr like effective_prices): one
// row per printing that has entries and is in the catalogue, so the inner join keeps exactly the
// entries whose printing is known. The entries are the outer loop, read in printing order from their
// valuation index.
constexpr const char* kValuedEntries =
    " FROM collection_items ci CROSS JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id WHERE pr.game = ?1";

// One row of sums over the valued entries.
Result<db::Statement> valued_sums(db::Connection& conn, const std::string& columns) {
  TCG_ASSIGN(db::Statement st, conn.prepare("SELECT " + columns + kValuedEntries));
  st.bind(1, active_game_id(conn));
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::database(db::no_rows_text());
  return st;
}

}  // namespace

Result<CollectionSummary> summarize_collection(db::Connection& conn) {
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  TCG_ASSIGN(
      db::Statement st,
      valued_sums(conn, "COUNT(DISTINCT ci.scryfall_id), COALESCE(SUM(ci.quantity), 0), COALESCE(SUM(ci.quantity * " +
                            value + "), 0), COALESCE(SUM(ci.quantity * COALESCE(ci.purchase_price, 0)), 0)"));
  CollectionSummary s;
  TCG_ASSIGN(s.unique_cards, st.read_int(0));
  TCG_ASSIGN(s.total_cards, st.read_int(1));
  TCG_ASSIGN(double worth, st.read_double(2));
  TCG_ASSIGN(double spent, st.read_double(3));
  s.estimated_value_usd = round_money(worth);
  s.total_spent_usd = round_money(spent);
  return s;
}

Result<CollectionPnl> collection_profit_and_loss(db::Connection& conn) {
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  TCG_ASSIGN(
      db::Statement st,
      valued_sums(conn,
                  "COALESCE(SUM(CASE WHEN ci.purchase_price IS NOT NULL THEN ci.quantity * ci.purchase_price END), 0), "
                  "COALESCE(SUM(CASE WHEN ci.purchase_price IS NOT NULL THEN ci.quantity * " +
                      value +
                      " END), 0), "
                      "COALESCE(SUM(CASE WHEN ci.purchase_price IS NOT NULL THEN ci.quantity END), 0), "
                      "COALESCE(SUM(CASE WHEN ci.purchase_price IS NULL THEN ci.quantity END), 0)"));
  TCG_ASSIGN(double cost, st.read_double(0));
  TCG_ASSIGN(double market, st.read_double(1));
  CollectionPnl p;
  TCG_ASSIGN(p.tracked_cards, st.read_int(2));
  TCG_ASSIGN(p.untracked_cards, st.read_int(3));
  const double difference = market - cost;
  p.cost_basis = round_money(cost);
  p.market_value = round_money(market);
  p.unrealized = round_money(difference);
  p.roi_percent = cost > 0 ? round_percent(difference / cost * 100.0) : 0.0;
  return p;
}

Result<std::vector<MissingCard>> cards_missing_from_decks(db::Connection& conn) {
  // The needs walk the decks' cards, grouped per card. Each needed card's owned copies are then added
  // from its owned printings (through their card index) and their entries: a few look-ups per card of
  // the decks, where grouping the whole collection per card read every entry and sought its printing.
  // The needs reach the ordering in the order of their grouping, as before.
  TCG_ASSIGN(
      db::Statement st,
      conn.prepare(
          "WITH needed AS ( SELECT p.oracle_id AS oid, MAX(p.name) AS name, SUM(dc.quantity) AS need FROM deck_cards "
          "dc CROSS JOIN card_printings p ON p.scryfall_id = dc.scryfall_id WHERE dc.category IN "
          "('mainboard','commander') AND p.game = ?1 GROUP BY p.oracle_id ), counted AS MATERIALIZED ( SELECT "
          "needed.name AS name, needed.need AS need, COALESCE(( SELECT SUM(ci.quantity) FROM owned_printings o "
          "INDEXED BY idx_owned_printings_card CROSS JOIN collection_items ci ON ci.scryfall_id = o.scryfall_id "
          "WHERE o.oracle_id = needed.oid AND o.game = ?1 ), 0) AS have FROM needed ) SELECT name, need, have FROM "
          "counted WHERE need > have ORDER BY (need - have) DESC, name"));
  st.bind(1, active_game_id(conn));
  return db::collect_rows(st, [](const db::Statement& row) -> Result<MissingCard> {
    MissingCard m;
    TCG_ASSIGN(m.name, row.read_text(0));
    TCG_ASSIGN(m.needed, row.read_int(1));
    TCG_ASSIGN(m.owned, row.read_int(2));
    // A collection row may hold any count (edits take the number as given): a difference past 64 bits
    // is refused rather than wrapped.
    if (__builtin_sub_overflow(m.needed, m.owned, &m.missing)) {
      return AppError::invalid_input("the deck's or the collection's quantities are too large to count");
    }
    return m;
  });
}

namespace {

// Lets a map keyed by text be searched with a view of a row's text, without copying it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

Result<JsonText> owned_quantities_by_card(db::Connection& conn) {
  // The entries in printing order through their (printing, quantity) index, and the owned printings the
  // triggers keep (a row per printing with an entry and a card_printings row, its card among its
  // columns) in id order, walked side by side: each is read once in order, where a join sought every
  // entry's printing in the owned printings and SQLite's grouping of the joined rows cost as much again.
  // A printing's copies are added up (in the index's order, an overflow failing as SQLite's SUM fails),
  // then its card's; entries of a printing without an owned row take no part. The cards are put in id
  // order and written straight into the reply's text, not built as a tree of one member per card.
  TCG_ASSIGN(db::Statement entries,
             conn.prepare("SELECT scryfall_id, quantity FROM collection_items INDEXED BY idx_collection_card_quantity "
                          "ORDER BY scryfall_id"));
  TCG_ASSIGN(db::Statement printings,
             conn.prepare("SELECT scryfall_id, oracle_id FROM owned_printings ORDER BY scryfall_id"));
  db::OrderedCursor owned(printings, 0);
  TCG_TRY(owned.next());
  std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>> by_card;
  int64_t copies = 0;    // of the owned printing at the cursor
  bool counted = false;  // an entry of it was seen
  const auto add_printing = [&]() -> Status {
    if (!counted) return ok();
    counted = false;
    const db::Statement& row = owned.row();
    if (row.column_type(1) != db::ValueType::Text) return row.read_text(1).error();
    const std::string_view oracle_id = row.get_text_view(1);
    auto it = by_card.find(oracle_id);
    if (it == by_card.end()) {
      by_card.emplace(std::string(oracle_id), copies);
    } else if (__builtin_add_overflow(it->second, copies, &it->second)) {
      return AppError::database("integer overflow");
    }
    return ok();
  };
  TCG_TRY(db::each_row(entries, [&](const db::Statement& row) -> Status {
    const db::RowKey key = db::key_of(row, 0);
    while (owned.more()) {
      const int order = db::compare_keys(owned.key(), key);
      if (order > 0) return ok();  // no owned row for this entry's printing
      if (order == 0) {
        TCG_ASSIGN(int64_t quantity, row.read_int(1));
        if (!counted) copies = 0;
        if (__builtin_add_overflow(copies, quantity, &copies)) return AppError::database("integer overflow");
        counted = true;
        return ok();
      }
      TCG_TRY(add_printing());
      TCG_TRY(owned.next());
    }
    return ok();
  }));
  if (owned.more()) TCG_TRY(add_printing());
  std::vector<const std::pair<const std::string, int64_t>*> cards;
  cards.reserve(by_card.size());
  for (const auto& card : by_card) cards.push_back(&card);
  std::sort(cards.begin(), cards.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  JsonWriter out;
  out.reserve(cards.size() * 52 + kReplyEnvelopeRoom);
  out.begin_object();
  for (const auto* card : cards) {
    out.key(card->first);
    out.integer(card->second);
  }
  out.end_object();
  return std::move(out).take();
}

}  // namespace tcg
