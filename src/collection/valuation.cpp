#include "collection/valuation.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/pricing.hpp"
#include "collection/money.hpp"
#include "core/games.hpp"

namespace tcg {

void to_json(Json& j, const CollectionSummary& s) {
  j = Json::object();
  j["unique_cards"] = s.unique_cards;
  j["total_cards"] = s.total_cards;
  j["estimated_value_usd"] = s.estimated_value_usd;
  j["total_spent_usd"] = s.total_spent_usd;
}

void to_json(Json& j, const CollectionPnl& p) {
  j = Json::object();
  j["cost_basis"] = p.cost_basis;
  j["market_value"] = p.market_value;
  j["unrealized"] = p.unrealized;
  j["roi_percent"] = p.roi_percent;
  j["tracked_cards"] = p.tracked_cards;
  j["untracked_cards"] = p.untracked_cards;
}

void to_json(Json& j, const MissingCard& m) {
  j = Json::object();
  j["name"] = m.name;
  j["needed"] = m.needed;
  j["owned"] = m.owned;
  j["missing"] = m.missing;
}

namespace {

// The collection of the active game with the prices of its printings. effective_prices has one row per
// printing, so the inner join keeps every entry (and lets SQLite read the view row by row).
std::string valued_entries(db::Connection& conn) {
  return " FROM collection_items ci CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
         "JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id WHERE p.game = " +
         active_game_sql(conn);
}

}  // namespace

Result<CollectionSummary> summarize_collection(db::Connection& conn) {
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "SELECT COUNT(DISTINCT ci.scryfall_id), COALESCE(SUM(ci.quantity), 0), COALESCE(SUM(ci.quantity * " + value +
      "), 0), COALESCE(SUM(ci.quantity * COALESCE(ci.purchase_price, 0)), 0)" + valued_entries(conn)));
  TCG_TRY(st.step());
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
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "SELECT COALESCE(SUM(CASE WHEN ci.purchase_price IS NOT NULL THEN ci.quantity * ci.purchase_price END), 0), "
      "COALESCE(SUM(CASE WHEN ci.purchase_price IS NOT NULL THEN ci.quantity * " + value + " END), 0), "
      "COALESCE(SUM(CASE WHEN ci.purchase_price IS NOT NULL THEN ci.quantity END), 0), "
      "COALESCE(SUM(CASE WHEN ci.purchase_price IS NULL THEN ci.quantity END), 0)" + valued_entries(conn)));
  TCG_TRY(st.step());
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
  const std::string game = active_game_sql(conn);
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "WITH needed AS ( SELECT p.oracle_id AS oid, MAX(p.name) AS name, SUM(dc.quantity) AS need FROM deck_cards dc "
      "CROSS JOIN card_printings p ON p.scryfall_id = dc.scryfall_id WHERE dc.category IN ('mainboard','commander') AND "
      "p.game = " + game + " GROUP BY p.oracle_id ), owned AS ( SELECT p.oracle_id AS oid, SUM(ci.quantity) AS have "
      "FROM collection_items ci CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id WHERE p.game = " + game +
      " GROUP BY p.oracle_id ) SELECT needed.name, needed.need, COALESCE(owned.have, 0) FROM needed "
      "LEFT JOIN owned ON owned.oid = needed.oid WHERE needed.need > COALESCE(owned.have, 0) "
      "ORDER BY (needed.need - COALESCE(owned.have,0)) DESC, needed.name"));
  std::vector<MissingCard> out;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return out;
    MissingCard m;
    TCG_ASSIGN(m.name, st.read_text(0));
    TCG_ASSIGN(m.needed, st.read_int(1));
    TCG_ASSIGN(m.owned, st.read_int(2));
    m.missing = m.needed - m.owned;
    out.push_back(std::move(m));
  }
}

namespace {

// Lets a map keyed by text be searched with a view of a row's text, without copying it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

Result<Json> owned_quantities_by_card(db::Connection& conn) {
  // The collection is walked in printing order through its (printing, quantity) index, so the sums per
  // printing need no sorting, and each printing's card is read from the printings' (id, card) index
  // without touching the rows. CROSS JOIN keeps the collection the outer loop: the planner would
  // otherwise walk every printing of the catalogue and probe the collection for each. The cards owned
  // in more than one printing are added up here, then the cards are put in id order.
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "SELECT p.oracle_id, SUM(ci.quantity) FROM collection_items ci "
      "CROSS JOIN card_printings p INDEXED BY idx_printings_card_of ON p.scryfall_id = ci.scryfall_id "
      "GROUP BY ci.scryfall_id"));
  std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>> by_card;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) break;
    TCG_ASSIGN(int64_t quantity, st.read_int(1));
    if (st.column_type(0) != db::ValueType::Text) return st.read_text(0).error();
    const std::string_view oracle_id = st.get_text_view(0);
    auto it = by_card.find(oracle_id);
    if (it == by_card.end()) {
      by_card.emplace(std::string(oracle_id), quantity);
    } else if (__builtin_add_overflow(it->second, quantity, &it->second)) {
      return AppError::database("integer overflow");
    }
  }
  std::vector<const std::pair<const std::string, int64_t>*> cards;
  cards.reserve(by_card.size());
  for (const auto& card : by_card) cards.push_back(&card);
  std::sort(cards.begin(), cards.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  Json out = Json::object();
  // Appended in order: inserting by key would search the ordered object at every row.
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(cards.size());
  for (const auto* card : cards) members.emplace_back(card->first, card->second);
  return out;
}

}  // namespace tcg
