#include "catalog/commands/cards.hpp"

#include <algorithm>
#include <cctype>

#include "core/config.hpp"
#include "core/games.hpp"
#include "catalog/pricing.hpp"
#include "catalog/scan_match.hpp"
#include "catalog/search.hpp"
#include "base/text.hpp"

namespace tcg {

namespace {

constexpr uint32_t kDefaultPageSize = 60;
constexpr uint32_t kMaxPageSize = 200;
constexpr int64_t kDefaultScanResults = 8;
constexpr int64_t kMaxScanResults = 25;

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

// Reads every row of a card query.
Result<std::vector<Card>> read_cards(db::Statement& st) {
  std::vector<Card> cards;
  while (true) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return cards;
    TCG_ASSIGN(Card card, read_card_row(st));
    cards.push_back(std::move(card));
  }
}

}  // namespace

Status read_json(const Json& v, CardSearchQuery& q) {
  if (v.is_array()) {
    if (v.size() != 10) {
      return AppError::invalid_input("invalid length " + std::to_string(v.size()) +
                                     ", expected struct CardSearchQuery with 10 elements");
    }
    TCG_TRY(read_json(v[0], q.text));
    TCG_TRY(read_json(v[1], q.colors));
    TCG_TRY(read_json(v[2], q.rarity));
    TCG_TRY(read_json(v[3], q.set_code));
    TCG_TRY(read_json(v[4], q.format));
    TCG_TRY(read_json(v[5], q.cmc_min));
    TCG_TRY(read_json(v[6], q.cmc_max));
    TCG_TRY(read_json(v[7], q.sort));
    TCG_TRY(read_json(v[8], q.limit));
    return read_json(v[9], q.offset);
  }
  TCG_TRY(expect_object(v, "CardSearchQuery"));
  TCG_TRY(read_member(v, "text", q.text));
  TCG_TRY(read_member(v, "colors", q.colors));
  TCG_TRY(read_member(v, "rarity", q.rarity));
  TCG_TRY(read_member(v, "set_code", q.set_code));
  TCG_TRY(read_member(v, "format", q.format));
  TCG_TRY(read_member(v, "cmc_min", q.cmc_min));
  TCG_TRY(read_member(v, "cmc_max", q.cmc_max));
  TCG_TRY(read_member(v, "sort", q.sort));
  TCG_TRY(read_member(v, "limit", q.limit));
  return read_member(v, "offset", q.offset);
}

void to_json(Json& j, const CardSearchPage& page) {
  j = Json::object();
  Json cards = Json::array();
  for (const auto& c : page.cards) {
    Json one;
    to_json(one, c);
    cards.push_back(std::move(one));
  }
  j["cards"] = std::move(cards);
  j["total"] = page.total;
}

void to_json(Json& j, const RelatedCard& r) {
  j = Json::object();
  j["name"] = r.name;
  j["component"] = r.component;
  j["type_line"] = json_or_null(r.type_line);
  j["scryfall_id"] = json_or_null(r.scryfall_id);
  j["image_small"] = json_or_null(r.image_small);
}

// The page is found in two stages inside one statement: the matches are ranked on their ids and sort
// keys alone, then only the page's rows are joined to the select list and the prices (the prices
// join the ranking only when the sort needs them). Both stages join exactly as the card query does,
// so rows, order and total are those of the plain query over the full select list.
Result<CardSearchPage> search_cards(AppState& state, CardSearchQuery q) {
  TCG_ASSIGN(auto db, state.db.lock());
  db::Connection& conn = *db;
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

Result<Card> get_card(AppState& state, std::string scryfall_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  db::Connection& conn = *db;
  TCG_ASSIGN(db::Statement st, conn.prepare(card_query(conn) + " WHERE p.scryfall_id = ?1"));
  st.bind(1, scryfall_id);
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::not_found(scryfall_id);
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

Result<std::vector<Card>> get_printings(AppState& state, std::string oracle_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(db::Statement st,
             db->prepare(card_query(*db) + " WHERE p.oracle_id = ?1 ORDER BY p.released_at DESC"));
  st.bind(1, oracle_id);
  return read_cards(st);
}

Result<Json> find_by_set_number(AppState& state, std::string set_code, std::string number) {
  TCG_ASSIGN(auto db, state.db.lock());
  auto st = db->prepare(card_query(*db) +
                        " WHERE p.set_code = ?1 COLLATE NOCASE AND p.collector_number = ?2 COLLATE NOCASE LIMIT 1");
  if (!st.ok()) return Json(nullptr);
  st->bind(1, unicode::trim(set_code)).bind(2, unicode::trim(number));
  auto row = st->step();
  if (!row.ok() || !*row) return Json(nullptr);
  auto card = read_card_row(*st);
  if (!card.ok()) return Json(nullptr);
  Json j;
  to_json(j, *card);
  return j;
}

Result<std::vector<CardSet>> list_sets(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  std::string game = active_game_id(*db);
  TCG_ASSIGN(db::Statement st, db->prepare(R"(
    SELECT s.code, s.name, s.set_type, s.released_at,
           (SELECT COUNT(*) FROM card_printings p WHERE p.set_code = s.code)
    FROM sets s WHERE s.game = ?1 ORDER BY s.released_at DESC)"));
  st.bind(1, game);
  std::vector<CardSet> sets;
  while (true) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return sets;
    CardSet s;
    TCG_ASSIGN(s.code, st.read_text(0));
    TCG_ASSIGN(s.name, st.read_text(1));
    s.set_type = st.get_opt_text(2);
    s.released_at = st.get_opt_text(3);
    TCG_ASSIGN(int64_t count, st.read_int(4));
    s.card_count = count;
    sets.push_back(std::move(s));
  }
}

Result<std::vector<std::string>> list_rarities(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  std::string game = active_game_id(*db);
  TCG_ASSIGN(db::Statement st, db->prepare(R"(
    SELECT p.rarity, COUNT(*) AS n FROM card_printings p
    WHERE p.game = ?1 AND p.rarity IS NOT NULL AND p.rarity != ''
    GROUP BY p.rarity ORDER BY n DESC)"));
  st.bind(1, game);
  std::vector<std::string> out;
  while (true) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) return out;
    TCG_ASSIGN(std::string rarity, st.read_text(0));
    out.push_back(std::move(rarity));
  }
}

Result<Card> random_card(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  std::string query = card_query(*db);
  std::string game = active_game_id(*db);
  // Uniform over printings, so a card with more printings comes up more often. The draw runs over
  // the printing ids alone (two indexes), then the one drawn printing is read.
  TCG_ASSIGN(db::Statement st,
             db->prepare(query + " WHERE p.rowid = (SELECT p.rowid FROM cards c JOIN card_printings p "
                                 "ON p.oracle_id = c.oracle_id WHERE c.game = ?1 ORDER BY RANDOM() LIMIT 1)"));
  st.bind(1, game);
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::not_found("no cards in database");
  return read_card_row(st);
}

Result<std::vector<RelatedCard>> related_cards(AppState& state, std::string oracle_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  std::vector<RelatedCard> out;
  // A missing card or an unreadable parts list is an empty list, never an error.
  auto card = db->prepare("SELECT all_parts, name FROM cards WHERE oracle_id = ?1");
  if (!card.ok()) return out;
  card->bind(1, oracle_id);
  auto row = card->step();
  if (!row.ok() || !*row) return out;
  std::optional<std::string> parts_text = card->get_opt_text(0);
  auto own_name = card->read_text(1);
  if (!parts_text || !own_name.ok()) return out;
  auto parts = parse_json(*parts_text);
  if (!parts.ok()) return out;

  auto lookup = db->prepare("SELECT scryfall_id, image_small FROM card_printings WHERE name = ?1 "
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

Result<std::vector<Ruling>> card_rulings(AppState& state, std::string scryfall_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return cached_card_rulings(*db, scryfall_id, config::kScryfallApi);
}

Result<std::vector<Card>> scan_match(AppState& state, std::string text, std::optional<int64_t> limit) {
  int64_t n = limit ? std::clamp<int64_t>(*limit, 1, kMaxScanResults) : kDefaultScanResults;
  TCG_ASSIGN(auto db, state.db.lock());
  return match_scanned_name(*db, text, static_cast<size_t>(n));
}

void register_cards_commands(CommandTable& table) {
  table.sync("search_cards", &search_cards, arg<CardSearchQuery>("query"));
  table.sync("get_card", &get_card, arg<std::string>("scryfallId"));
  table.sync("get_printings", &get_printings, arg<std::string>("oracleId"));
  table.sync("find_by_set_number", &find_by_set_number, arg<std::string>("setCode"), arg<std::string>("number"));
  table.sync("list_sets", &list_sets);
  table.sync("list_rarities", &list_rarities);
  table.sync("random_card", &random_card);
  table.sync("related_cards", &related_cards, arg<std::string>("oracleId"));
  table.sync("card_rulings", &card_rulings, arg<std::string>("scryfallId"));
  table.sync("scan_match", &scan_match, arg<std::string>("text"), arg<std::optional<int64_t>>("limit"));
}

}  // namespace tcg
