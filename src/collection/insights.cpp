#include "collection/insights.hpp"

#include <algorithm>

#include "catalog/pricing.hpp"
#include "base/money.hpp"
#include "core/games.hpp"

namespace tcg {
namespace {

// The rows of the one statement: which list a row belongs to, in reply order.
enum InsightList : int64_t { kByColor = 0, kByRarity = 1, kByType = 2, kTopCards = 3 };

// The statement behind every list at once. The entries of the game are read once, with their card's
// colour and type groups as the owned printings keep them (NULL while the card has no row: such
// entries take no part), copies and values, into a materialized table (the reads of every list share
// one pass over the collection and its printings); each breakdown groups it with SQLite's sums in the
// entries' order, and the most valuable entries are its first `?2` rows by total (ties in the entries'
// order). Rows: list, label or printing id, copies, value or total, unit price, foil flag.
std::string insights_sql(const std::string& value) {
  return "WITH e AS MATERIALIZED (SELECT ci.scryfall_id AS id, ci.quantity AS q, ci.foil AS foil, "
         "pr.color_label AS color, pr.rarity AS rarity, pr.type_label AS type, " + value + " AS unit, ci.quantity * " +
         value +
         " AS total FROM collection_items ci CROSS JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id "
         "WHERE pr.game = ?1 AND pr.color_label IS NOT NULL) "
         "SELECT 0, color, SUM(q), SUM(total), NULL, NULL FROM e GROUP BY color "
         "UNION ALL SELECT 1, COALESCE(rarity, 'unknown'), SUM(q), SUM(total), NULL, NULL FROM e GROUP BY rarity "
         "UNION ALL SELECT 2, type, SUM(q), SUM(total), NULL, NULL FROM e GROUP BY type "
         "UNION ALL SELECT 3, id, q, total, unit, foil FROM (SELECT * FROM e WHERE unit > 0 ORDER BY total DESC LIMIT ?2)";
}

// A breakdown's group with its value before rounding, which orders the groups.
struct SummedBucket {
  InsightBucket bucket;
  double sum = 0;
};

// A breakdown's groups come in label order; highest sum first, equal sums keeping that order (as
// SQLite's sorter keeps them).
std::vector<InsightBucket> by_value(std::vector<SummedBucket> groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const SummedBucket& a, const SummedBucket& b) { return a.sum > b.sum; });
  std::vector<InsightBucket> out;
  out.reserve(groups.size());
  for (auto& g : groups) out.push_back(std::move(g.bucket));
  return out;
}

}  // namespace

void to_json(Json& j, const InsightBucket& b) { write_record(j, "label", b.label, "count", b.count, "value", b.value); }

void to_json(Json& j, const InsightCard& c) {
  write_record(j, "scryfall_id", c.scryfall_id, "name", c.name, "set_code", c.set_code, "image_small", c.image_small,
               "quantity", c.quantity, "unit_usd", c.unit_usd, "total_usd", c.total_usd, "foil", c.foil);
}

void to_json(Json& j, const CollectionInsights& i) {
  write_record(j, "by_color", i.by_color, "by_rarity", i.by_rarity, "by_type", i.by_type, "top_cards", i.top_cards);
}

void to_json(Json& j, const SetCompletionRow& r) {
  write_record(j, "code", r.code, "name", r.name, "set_type", r.set_type, "released_at", r.released_at, "total", r.total,
               "owned", r.owned, "value_owned", r.value_owned);
}

Result<CollectionInsights> read_collection_insights(db::Connection& conn, std::optional<uint32_t> top) {
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  TCG_ASSIGN(auto st, conn.prepare(insights_sql(value)));
  st.bind_all(active_game_id(conn), static_cast<int64_t>(top.value_or(12)));
  CollectionInsights out;
  std::vector<SummedBucket> groups[3];
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(int64_t list, row.read_int(0));
    if (list != kTopCards) {
      SummedBucket g;
      TCG_ASSIGN(g.bucket.label, row.read_text(1));
      TCG_ASSIGN(g.bucket.count, row.read_int(2));
      g.sum = row.get_double(3);
      g.bucket.value = round_money(g.sum);
      groups[list].push_back(std::move(g));
      return ok();
    }
    InsightCard card;
    TCG_ASSIGN(card.scryfall_id, row.read_text(1));
    TCG_ASSIGN(card.quantity, row.read_int(2));
    card.total_usd = round_money(row.get_double(3));
    card.unit_usd = round_money(row.get_double(4));
    card.foil = row.get_int(5) != 0;
    out.top_cards.push_back(std::move(card));
    return ok();
  }));
  out.by_color = by_value(std::move(groups[kByColor]));
  out.by_rarity = by_value(std::move(groups[kByRarity]));
  out.by_type = by_value(std::move(groups[kByType]));
  // The shown entries' names and pictures, from their printings.
  TCG_ASSIGN(auto shown, conn.prepare("SELECT name, set_code, image_small FROM card_printings WHERE scryfall_id = ?1"));
  for (InsightCard& card : out.top_cards) {
    shown.reset();
    shown.bind(1, card.scryfall_id);
    TCG_ASSIGN(bool found, shown.step());
    if (!found) return AppError::database(db::no_rows_text());
    TCG_ASSIGN(card.name, shown.read_text(0));
    card.set_code = shown.get_opt_text(1);
    card.image_small = shown.get_opt_text(2);
  }
  return out;
}

Result<std::vector<SetCompletionRow>> read_set_completion(db::Connection& conn) {
  const std::string value = price_expr_for_currency(price_currency(conn), "pr");
  TCG_ASSIGN(auto st, conn.prepare(
                          "SELECT owned.set_code, COALESCE(s.name, owned.set_code), s.set_type, s.released_at, "
                          "(SELECT COUNT(*) FROM card_printings p INDEXED BY idx_printings_set_game "
                          "WHERE p.set_code = owned.set_code AND p.game = ?1) AS total, owned.owned, owned.value FROM ("
                          " SELECT pr.set_code AS set_code, COUNT(DISTINCT ci.scryfall_id) AS owned,"
                          " COALESCE(SUM(ci.quantity * " + value + "), 0) AS value"
                          " FROM collection_items ci CROSS JOIN owned_printings pr ON pr.scryfall_id = ci.scryfall_id"
                          " WHERE pr.set_code IS NOT NULL AND pr.game = ?1 GROUP BY pr.set_code ) owned"
                          " LEFT JOIN sets s ON s.code = owned.set_code AND s.game = ?1"
                          " ORDER BY owned.owned DESC"));
  st.bind(1, active_game_id(conn));
  return db::collect_rows(st, [](const db::Statement& row) -> Result<SetCompletionRow> {
    SetCompletionRow r;
    TCG_ASSIGN(r.code, row.read_text(0));
    TCG_ASSIGN(r.name, row.read_text(1));
    r.set_type = row.get_opt_text(2);
    r.released_at = row.get_opt_text(3);
    TCG_ASSIGN(r.total, row.read_int(4));
    TCG_ASSIGN(r.owned, row.read_int(5));
    r.value_owned = round_money(row.get_double(6));
    return r;
  });
}

}  // namespace tcg
