#include "collection/valuation.hpp"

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
  return " FROM collection_items ci JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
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
      "JOIN card_printings p ON p.scryfall_id = dc.scryfall_id WHERE dc.category IN ('mainboard','commander') AND "
      "p.game = " + game + " GROUP BY p.oracle_id ), owned AS ( SELECT p.oracle_id AS oid, SUM(ci.quantity) AS have "
      "FROM collection_items ci JOIN card_printings p ON p.scryfall_id = ci.scryfall_id WHERE p.game = " + game +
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

Result<Json> owned_quantities_by_card(db::Connection& conn) {
  // CROSS JOIN keeps the collection as the outer loop: the planner would otherwise walk every printing of
  // the catalogue by its card index and probe the collection for each.
  TCG_ASSIGN(db::Statement st, conn.prepare(
      "SELECT p.oracle_id, SUM(ci.quantity) FROM collection_items ci "
      "CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id GROUP BY p.oracle_id"));
  Json out = Json::object();
  // The grouped rows name each card once, so they are appended as they come: inserting by key would
  // search the ordered object at every row, quadratic in a large collection.
  auto& members = out.get_ref<Json::object_t&>();
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return out;
    TCG_ASSIGN(std::string oracle_id, st.read_text(0));
    TCG_ASSIGN(int64_t quantity, st.read_int(1));
    members.emplace_back(std::move(oracle_id), quantity);
  }
}

}  // namespace tcg
