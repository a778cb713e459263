#include "catalog/card_search.hpp"

#include <algorithm>
#include <cctype>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "catalog/search.hpp"
#include "core/games.hpp"

namespace tcg {

namespace {

constexpr uint32_t kDefaultPageSize = 60;
constexpr uint32_t kMaxPageSize = 200;

struct SortKey {
  std::string expr;
  bool descending = false;
};

// The ORDER BY terms of a sort name, the price terms over the sort price column of the currency.
std::vector<SortKey> sort_keys(const std::optional<std::string>& sort, std::string_view currency) {
  std::string price = price_columns_for_currency(currency, "pr").normal;
  std::string s = sort.value_or("");
  const SortKey by_name{"c.name", false};
  if (s == "cmc") return {{"c.cmc", false}, by_name};
  if (s == "cmc_desc") return {{"c.cmc", true}, by_name};
  if (s == "released") return {{"p.released_at", true}, by_name};
  if (s == "price") return {{"COALESCE(" + price + ", 0)", true}, by_name};
  if (s == "price_asc") return {{"COALESCE(" + price + ", 1e9)", false}, by_name};
  if (s == "rarity") return {{kRarityRankSql, true}, by_name};
  return {by_name};
}

bool uses_prices(const std::vector<SortKey>& keys) {
  for (const auto& k : keys)
    if (k.expr.find("pr.") != std::string::npos) return true;
  return false;
}

// Whether the SQL text names a column of the alias ("p" finds "p.name", not "rep.name"). Fragments
// are our own SQL over the aliases p and c; user values are bound, never part of the text.
bool names_alias(std::string_view sql, char alias) {
  for (size_t i = 0; i + 1 < sql.size(); ++i) {
    if (sql[i] != alias || sql[i + 1] != '.') continue;
    if (i == 0) return true;
    unsigned char before = static_cast<unsigned char>(sql[i - 1]);
    if (!std::isalnum(before) && before != '_') return true;
  }
  return false;
}

// One WHERE condition of the search with its own bound values.
struct Condition {
  std::string sql;
  std::vector<SearchParam> params;
};

// Splits the compiled clauses into conditions: each fragment owns as many values as it has
// placeholders, in order.
void append_conditions(std::vector<Condition>& out, SearchClauses clauses) {
  size_t next = 0;
  for (auto& sql : clauses.fragments) {
    Condition c{std::move(sql), {}};
    for (char ch : c.sql)
      if (ch == '?' && next < clauses.params.size()) c.params.push_back(std::move(clauses.params[next++]));
    out.push_back(std::move(c));
  }
}

// Joins conditions with " AND " into `sql`, their values onto `params`.
void append_all(std::string& sql, std::vector<SearchParam>& params, const std::vector<const Condition*>& conds) {
  for (size_t i = 0; i < conds.size(); ++i) {
    sql += (i ? " AND " : "") + conds[i]->sql;
    params.insert(params.end(), conds[i]->params.begin(), conds[i]->params.end());
  }
}

}  // namespace

// The page is found in two stages inside one statement: the matches are ranked on their ids and sort
// keys alone, then only the page's rows are joined to the select list and the prices (the prices
// join the ranking only when the sort needs them). Both stages join exactly as the card query does,
// so rows, order and total are those of the plain query over the full select list.
Result<CardSearchPage> search_catalog(db::Connection& conn, const CardSearchQuery& q) {
  std::string currency = price_currency(conn);
  std::string columns = card_select_list(currency);
  // A set code, even an empty one, lists printings; otherwise one row per card (its default printing).
  const bool per_card = !q.set_code;
  std::string from = per_card ? "FROM default_printing rep JOIN card_printings p ON p.scryfall_id = rep.scryfall_id "
                                "JOIN cards c ON c.oracle_id = p.oracle_id"
                              : "FROM card_printings p CROSS JOIN cards c ON c.oracle_id = p.oracle_id";

  std::vector<Condition> conds{{"c.game = ?", {active_game_id(conn)}}};
  if (q.text && !unicode::trim(*q.text).empty()) append_conditions(conds, build_search_clauses(*q.text));
  if (q.rarity && !q.rarity->empty()) conds.push_back({"p.rarity = ?", {*q.rarity}});
  if (q.set_code && !q.set_code->empty()) conds.push_back({"p.set_code = ?", {*q.set_code}});
  if (q.format && !q.format->empty()) {
    std::string format = keep_ascii_alphanumeric(lower_text(*q.format));
    if (!format.empty()) conds.push_back({"c.legalities LIKE ?", {"%\"" + format + "\":\"legal\"%"}});
  }
  if (q.cmc_min) conds.push_back({"c.cmc >= ?", {*q.cmc_min}});
  if (q.cmc_max) conds.push_back({"c.cmc <= ?", {*q.cmc_max}});
  if (q.colors && !q.colors->empty()) {
    Condition any{"(", {}};
    for (const auto& colour : *q.colors) {
      any.sql += any.params.empty() ? "c.colors LIKE ?" : " OR c.colors LIKE ?";
      any.params.push_back("%\"" + colour + "\"%");
    }
    any.sql += ")";
    conds.push_back(std::move(any));
  }

  // The full WHERE text, then two implied conditions that let SQLite discard rows before it looks
  // up their printing or card: a printing or card matches its own conditions exactly when its
  // unique id is among the ids that match them.
  std::vector<const Condition*> all, on_printing, on_card;
  for (const auto& c : conds) {
    all.push_back(&c);
    const bool p = names_alias(c.sql, 'p'), cc = names_alias(c.sql, 'c');
    if (p && !cc) on_printing.push_back(&c);
    if (cc && !p) on_card.push_back(&c);
  }
  std::string where_sql = " WHERE ";
  std::vector<SearchParam> params;
  append_all(where_sql, params, all);
  if (per_card && !on_printing.empty()) {
    where_sql += " AND rep.scryfall_id IN (SELECT p.scryfall_id FROM card_printings p WHERE ";
    append_all(where_sql, params, on_printing);
    where_sql += ")";
  }
  // The game condition alone filters too little to pay for the set of card ids.
  if (on_card.size() > 1) {
    // The unary plus keeps this a membership test on the printing already read: as an index
    // constraint it would make SQLite look every printing up by card instead of scanning them.
    where_sql += " AND +p.oracle_id IN (SELECT c.oracle_id FROM cards c WHERE ";
    append_all(where_sql, params, on_card);
    where_sql += ")";
  }

  uint32_t page_size = q.limit ? std::min(*q.limit, kMaxPageSize) : kDefaultPageSize;
  uint32_t offset = q.offset.value_or(0);

  std::vector<SortKey> keys = sort_keys(q.sort, price_currency(conn));
  std::string ranked_from = uses_prices(keys) ? from + " " + std::string(kPriceJoin) : from;
  std::string key_columns, inner_order, outer_order;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string name = "hit_k" + std::to_string(i);
    std::string dir = keys[i].descending ? " DESC" : " ASC";
    key_columns += ", " + keys[i].expr + " AS " + name;
    inner_order += (i ? ", " : "") + name + dir;
    outer_order += (i ? ", " : "") + std::string("hit.") + name + dir;
  }
  std::string sql = "WITH hit AS (SELECT p.rowid AS hit_row" + key_columns + ", COUNT(*) OVER () AS hit_total " +
                    ranked_from + where_sql + " ORDER BY " + inner_order + " LIMIT " + std::to_string(page_size) +
                    " OFFSET " + std::to_string(offset) + ") SELECT " + columns +
                    ", hit.hit_total FROM hit CROSS JOIN card_printings p ON p.rowid = hit.hit_row "
                    "JOIN cards c ON c.oracle_id = p.oracle_id " + std::string(kPriceJoin) + " ORDER BY " +
                    outer_order;
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  bind_search_params(st, params);
  CardSearchPage page;
  while (true) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) break;
    TCG_ASSIGN(Card card, read_card_row(st));
    TCG_ASSIGN(page.total, st.read_int(kCardColumns));
    page.cards.push_back(std::move(card));
  }
  // The window count rides on the rows; an empty page needs its own count.
  if (page.cards.empty()) {
    TCG_ASSIGN(db::Statement count, conn.prepare("SELECT COUNT(*) " + from + where_sql));
    bind_search_params(count, params);
    TCG_ASSIGN(bool row, count.step());
    if (!row) return AppError::database(db::no_rows_text());
    TCG_ASSIGN(page.total, count.read_int(0));
  }
  return page;
}

}  // namespace tcg
