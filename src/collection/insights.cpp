#include "collection/insights.hpp"

#include "catalog/card_record.hpp"
#include "catalog/pricing.hpp"
#include "collection/money.hpp"
#include "core/games.hpp"

namespace tcg {
namespace {

// The colour and type groups: a land is a land whatever its colours; the first matching test decides.
constexpr const char* kColorLabel =
    "CASE WHEN LOWER(c.type_line) LIKE '%land%' THEN 'Lands' "
    "WHEN c.colors IS NULL OR c.colors = '[]' THEN 'Colorless' "
    "WHEN c.colors LIKE '%\",\"%' THEN 'Multicolor' "
    "WHEN c.colors LIKE '%W%' THEN 'White' WHEN c.colors LIKE '%U%' THEN 'Blue' "
    "WHEN c.colors LIKE '%B%' THEN 'Black' WHEN c.colors LIKE '%R%' THEN 'Red' "
    "WHEN c.colors LIKE '%G%' THEN 'Green' ELSE 'Colorless' END";
constexpr const char* kTypeLabel =
    "CASE WHEN LOWER(c.type_line) LIKE '%land%' THEN 'Lands' "
    "WHEN LOWER(c.type_line) LIKE '%creature%' THEN 'Creatures' "
    "WHEN LOWER(c.type_line) LIKE '%planeswalker%' THEN 'Planeswalkers' "
    "WHEN LOWER(c.type_line) LIKE '%instant%' THEN 'Instants' "
    "WHEN LOWER(c.type_line) LIKE '%sorcery%' THEN 'Sorceries' "
    "WHEN LOWER(c.type_line) LIKE '%artifact%' THEN 'Artifacts' "
    "WHEN LOWER(c.type_line) LIKE '%enchantment%' THEN 'Enchantments' ELSE 'Other' END";

// Runs one breakdown: rows of (label, copies, value).
Result<std::vector<InsightBucket>> query_insight_buckets(db::Connection& conn, const std::string& sql) {
  TCG_ASSIGN(auto st, conn.prepare(sql));
  std::vector<InsightBucket> buckets;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return buckets;
    InsightBucket b;
    TCG_ASSIGN(b.label, st.read_text(0));
    TCG_ASSIGN(b.count, st.read_int(1));
    b.value = round_money(st.get_double(2));
    buckets.push_back(std::move(b));
  }
}

}  // namespace

void to_json(Json& j, const InsightBucket& b) {
  j = Json::object();
  j["label"] = b.label;
  j["count"] = b.count;
  j["value"] = b.value;
}

void to_json(Json& j, const InsightCard& c) {
  j = Json::object();
  j["scryfall_id"] = c.scryfall_id;
  j["name"] = c.name;
  j["set_code"] = c.set_code;
  j["image_small"] = c.image_small;
  j["quantity"] = c.quantity;
  j["unit_usd"] = c.unit_usd;
  j["total_usd"] = c.total_usd;
  j["foil"] = c.foil;
}

void to_json(Json& j, const CollectionInsights& i) {
  j = Json::object();
  j["by_color"] = i.by_color;
  j["by_rarity"] = i.by_rarity;
  j["by_type"] = i.by_type;
  j["top_cards"] = i.top_cards;
}

void to_json(Json& j, const SetCompletionRow& r) {
  j = Json::object();
  j["code"] = r.code;
  j["name"] = r.name;
  j["set_type"] = r.set_type;
  j["released_at"] = r.released_at;
  j["total"] = r.total;
  j["owned"] = r.owned;
  j["value_owned"] = r.value_owned;
}

Result<CollectionInsights> read_collection_insights(db::Connection& conn, std::optional<uint32_t> top) {
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  const std::string from =
      " FROM collection_items ci CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
      "JOIN cards c ON c.oracle_id = p.oracle_id " + std::string(kPriceJoin) + " WHERE p.game = " +
      active_game_sql(conn);
  const std::string sums = ", SUM(ci.quantity), SUM(ci.quantity * " + value + ")" + from;
  CollectionInsights out;
  TCG_ASSIGN(out.by_color, query_insight_buckets(conn, std::string("SELECT ") + kColorLabel + " AS label" + sums +
                                                           " GROUP BY label ORDER BY 3 DESC"));
  TCG_ASSIGN(out.by_rarity, query_insight_buckets(conn, "SELECT COALESCE(p.rarity, 'unknown')" + sums +
                                                            " GROUP BY p.rarity ORDER BY 3 DESC"));
  TCG_ASSIGN(out.by_type, query_insight_buckets(conn, std::string("SELECT ") + kTypeLabel + " AS label" + sums +
                                                          " GROUP BY label ORDER BY 3 DESC"));
  TCG_ASSIGN(auto st, conn.prepare("SELECT ci.scryfall_id, p.name, p.set_code, p.image_small, ci.quantity, " + value +
                                   " AS unit, (ci.quantity * " + value + ") AS total, ci.foil" + from + " AND " +
                                   value + " > 0 ORDER BY total DESC LIMIT " + std::to_string(top.value_or(12))));
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) break;
    InsightCard card;
    TCG_ASSIGN(card.scryfall_id, st.read_text(0));
    TCG_ASSIGN(card.name, st.read_text(1));
    card.set_code = st.get_opt_text(2);
    card.image_small = st.get_opt_text(3);
    TCG_ASSIGN(card.quantity, st.read_int(4));
    card.unit_usd = round_money(st.get_double(5));
    card.total_usd = round_money(st.get_double(6));
    card.foil = st.get_int(7) != 0;
    out.top_cards.push_back(std::move(card));
  }
  return out;
}

Result<std::vector<SetCompletionRow>> read_set_completion(db::Connection& conn) {
  const std::string game = active_game_sql(conn);
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  TCG_ASSIGN(auto st, conn.prepare(
                          "SELECT owned.set_code, COALESCE(s.name, owned.set_code), s.set_type, s.released_at, "
                          "(SELECT COUNT(*) FROM card_printings p INDEXED BY idx_printings_set_game "
                          "WHERE p.set_code = owned.set_code AND p.game = " +
                          game + ") AS total, owned.owned, owned.value FROM ("
                          " SELECT p.set_code AS set_code, COUNT(DISTINCT ci.scryfall_id) AS owned,"
                          " COALESCE(SUM(ci.quantity * " + value + "), 0) AS value"
                          " FROM collection_items ci CROSS JOIN card_printings p ON p.scryfall_id = ci.scryfall_id"
                          " " + std::string(kPriceJoin) +
                          " WHERE p.set_code IS NOT NULL AND p.game = " + game + " GROUP BY p.set_code ) owned"
                          " LEFT JOIN sets s ON s.code = owned.set_code AND s.game = " + game +
                          " ORDER BY owned.owned DESC"));
  std::vector<SetCompletionRow> rows;
  for (;;) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return rows;
    SetCompletionRow r;
    TCG_ASSIGN(r.code, st.read_text(0));
    TCG_ASSIGN(r.name, st.read_text(1));
    r.set_type = st.get_opt_text(2);
    r.released_at = st.get_opt_text(3);
    TCG_ASSIGN(r.total, st.read_int(4));
    TCG_ASSIGN(r.owned, st.read_int(5));
    r.value_owned = round_money(st.get_double(6));
    rows.push_back(std::move(r));
  }
}

}  // namespace tcg
