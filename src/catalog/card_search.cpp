#include "catalog/card_search.hpp"

#include <algorithm>
#include <cctype>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "catalog/search.hpp"
#include "core/games.hpp"

namespace tcg {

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

namespace {

constexpr uint32_t kDefaultPageSize = 60;
constexpr uint32_t kMaxPageSize = 200;

// The folded name as stored, or folded here for a printing the rebuild has not reached yet.
constexpr std::string_view kStoredFoldedName = "COALESCE(p.name_folded, fold(p.name))";
// The same of a card's default printing, from the card's copy.
constexpr std::string_view kCardFoldedName =
    "COALESCE(c.default_name_folded, (SELECT fold(name) FROM card_printings WHERE scryfall_id = "
    "c.default_scryfall_id))";

// A card's legalities as a format term reads them: the card's stored members that such a term can
// match, or the text itself while they are not filled. The text is looked up by rowid, so a pass
// over an index holding the members reads a card's row only for such a card.
constexpr std::string_view kLegalitiesSql = "c.legalities LIKE ?";
constexpr std::string_view kStoredLegalitiesSql =
    "COALESCE(c.legal_formats, (SELECT legalities FROM cards WHERE rowid = c.rowid)) LIKE ?";
// A card's number of printings: the stored count, or the printings counted while it is not filled (the
// same lookup by rowid).
constexpr std::string_view kStoredPrintingCount =
    "COALESCE(c.printing_count, (SELECT COUNT(*) FROM card_printings WHERE oracle_id = "
    "(SELECT oracle_id FROM cards WHERE rowid = c.rowid)))";

// The printings whose folded names contain every indexed term, and those not folded yet; the name
// conditions themselves still decide.
constexpr std::string_view kNameCandidates =
    "p.rowid IN (SELECT rowid FROM printing_names WHERE printing_names MATCH ? "
    "UNION ALL SELECT rowid FROM card_printings WHERE name_folded IS NULL)";

// The listed cards whose default printing's folded name contains every indexed term, and the listed
// cards whose copy of it is not folded yet; the name conditions themselves still decide.
constexpr std::string_view kCardNameCandidates =
    "c.rowid IN (SELECT rowid FROM card_names WHERE card_names MATCH ? "
    "UNION ALL SELECT rowid FROM cards INDEXED BY idx_cards_listed_unfolded "
    "WHERE default_name_folded IS NULL AND default_scryfall_id IS NOT NULL)";

// One WHERE condition of the search with its own bound values.
struct Condition {
  std::string sql;
  std::vector<SearchParam> params;
  bool name_term = false;  // a term on the printing's name that is not negated
};

struct SortKey {
  std::string expr;
  bool descending = false;
};

// Whether the SQL text names a column of the alias ("p" finds "p.name", not "rep.name"). Fragments
// are our own SQL over the aliases p, c and pr; user values are bound, never part of the text.
bool names_alias(std::string_view sql, std::string_view alias) {
  const std::string column = std::string(alias) + ".";
  for (size_t at = sql.find(column); at != std::string_view::npos; at = sql.find(column, at + 1)) {
    if (at == 0) return true;
    unsigned char before = static_cast<unsigned char>(sql[at - 1]);
    if (!std::isalnum(before) && before != '_') return true;
  }
  return false;
}

// The ORDER BY terms of a sort name. Per card the price terms read the card's stored sort price (its
// default printing's), per printing the printing's own price.
std::vector<SortKey> sort_keys(const std::optional<std::string>& sort, std::string_view currency, bool per_card) {
  std::string price =
      per_card ? card_sort_price_column(currency, "c") : price_columns_for_currency(currency, "pr").normal;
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

// Whether the trigram index can find every printing the term matches: three characters or more, and
// for a contains term no LIKE wildcard.
bool indexable(const NameTerm& term) {
  if (!trigram_searchable(term.folded)) return false;
  return term.exact || term.folded.find_first_of("%_") == std::string::npos;
}

// The index query holding every term: each a phrase (a run of trigrams), all of them required, in the
// column `column` when one is given.
std::string match_expression(const std::vector<NameTerm>& terms, std::string_view column = {}) {
  std::string out;
  for (const NameTerm& t : terms) {
    if (!out.empty()) out += ' ';
    if (!column.empty()) out.append(column).append(" : ");
    out += trigram_phrase(t.folded);
  }
  return out;
}

// Per card the printing is the card's default printing, whose rarity, set code, release date and
// folded name the card keeps a copy of: conditions and sort keys on them read the copies, the card
// alone (a short name term scans the cards, not every card joined to its printing).
std::string on_card_copies(std::string sql) {
  sql = replace_all(std::move(sql), kStoredFoldedName, kCardFoldedName);
  sql = replace_all(std::move(sql), "p.rarity", "c.default_rarity");
  sql = replace_all(std::move(sql), "p.set_code", "c.default_set_code");
  return replace_all(std::move(sql), "p.released_at", "c.default_released_at");
}

// Splits the compiled clauses into conditions (each fragment owns as many values as it has
// placeholders, in order), reading the stored folded names; the name terms the index can answer go
// to `indexed`.
void append_conditions(std::vector<Condition>& out, std::vector<NameTerm>& indexed, std::vector<NameTerm>& unindexed,
                       SearchClauses clauses) {
  size_t next = 0;
  for (size_t i = 0; i < clauses.fragments.size(); ++i) {
    Condition c{replace_all(replace_all(std::move(clauses.fragments[i]), kFoldedNameSql, kStoredFoldedName),
                            kLegalitiesSql, kStoredLegalitiesSql),
                {}};
    for (char ch : c.sql)
      if (ch == '?' && next < clauses.params.size()) c.params.push_back(std::move(clauses.params[next++]));
    c.name_term = clauses.names[i].has_value();
    out.push_back(std::move(c));
    if (!clauses.names[i]) continue;
    (indexable(*clauses.names[i]) ? indexed : unindexed).push_back(std::move(*clauses.names[i]));
  }
}

// Joins conditions with " AND " onto `sql`, their values onto `params`.
void append_all(std::string& sql, std::vector<SearchParam>& params, const std::vector<const Condition*>& conds) {
  for (size_t i = 0; i < conds.size(); ++i) {
    sql += (i ? " AND " : "") + conds[i]->sql;
    params.insert(params.end(), conds[i]->params.begin(), conds[i]->params.end());
  }
}

// The conditions of the query's filter fields, after the game.
void append_filter_fields(std::vector<Condition>& conds, const CardSearchQuery& q) {
  if (q.rarity && !q.rarity->empty()) conds.push_back({"p.rarity = ?", {*q.rarity}});
  if (q.set_code && !q.set_code->empty()) conds.push_back({"p.set_code = ?", {*q.set_code}});
  if (q.format && !q.format->empty()) {
    std::string format = keep_ascii_alphanumeric(lower_text(*q.format));
    if (!format.empty()) conds.push_back({std::string(kStoredLegalitiesSql), {"%\"" + format + "\":\"legal\"%"}});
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
}

// How the matches are found:
// - CardNames: per card, from the trigram index of the cards' default printings' folded names (a name
//   term of three characters or more), ranked and counted on the cards alone;
// - Names: per card otherwise (the conditions read the default printing), from the trigram index of
//   printing names (a name term of three characters or more);
// - Cards: per card with every condition and sort key on the card, from the active game's cards alone
//   (the listing index serves the name and price sorts; the total counts cards alone);
// - DefaultPrintings: per card otherwise, from the game's cards to their default printings;
// - CardPrintings: every printing in name order with every condition on the card: the cards are walked
//   in name order and each one's printings taken in turn, up to the page's end (no sort of every match);
//   the total adds up the matching cards' stored printing counts (a listed card's from the index of the
//   listed cards' columns; a card whose count is not filled yet, and every card that is not listed,
//   counted in the index of printings by card);
// - Printings: every printing otherwise, the printings scanned first; with a name term the cards first,
//   by the folded name their printings share.
enum class Shape { CardNames, Names, Cards, DefaultPrintings, CardPrintings, Printings };

// The statement's text and values without the sort, the page and the select list.
struct Plan {
  Shape shape = Shape::Printings;
  std::string from;   // FROM clause of the matches, over p and c (Cards: c alone)
  std::string count;  // the count's SELECT, when it is not a count of `from`
  std::vector<SearchParam> count_params;
  std::string where;  // " WHERE ..."
  std::vector<SearchParam> params;
};

// The game's listed cards in the order of the table: a pass over all of them reads each page once, and
// a count needs the index alone. (The listing indexes in sort order would read the table's pages all
// over, one per card.)
constexpr std::string_view kGameCards = "cards c INDEXED BY idx_cards_listed";
// The same cards from the index of their short columns, when the conditions read no other column: the
// pass reads the index alone, a fraction of the rows' size.
constexpr std::string_view kGameCardsShort = "cards c INDEXED BY idx_cards_listed_search";
// The number of the game's listed cards, bound to the game twice: every card of the game (its index by
// game alone) less those without a default printing (a partial index of the few).
constexpr std::string_view kGameCardCount =
    "((SELECT COUNT(*) FROM cards c INDEXED BY idx_cards_game WHERE c.game = ?) - "
    "(SELECT COUNT(*) FROM cards c INDEXED BY idx_cards_unlisted WHERE c.game = ? AND c.default_scryfall_id IS NULL))";
constexpr std::string_view kShortCardColumns[] = {"rowid",
                                                  "game",
                                                  "name",
                                                  "cmc",
                                                  "colors",
                                                  "color_identity",
                                                  "type_line",
                                                  "keywords",
                                                  "power",
                                                  "toughness",
                                                  "loyalty",
                                                  "default_rarity",
                                                  "default_set_code",
                                                  "default_released_at",
                                                  "default_name_folded",
                                                  "default_scryfall_id",
                                                  "legal_formats",
                                                  "printing_count"};

// The columns of the cards that the index of a printing's card holds, beside the rowid.
constexpr std::string_view kCardOfPrintingColumns[] = {"rowid", "oracle_id", "game", "default_scryfall_id", "name"};

// Whether every column of the alias c that the SQL names is one of `columns`.
template <size_t N>
bool reads_card_columns(std::string_view sql, const std::string_view (&columns)[N]) {
  for (size_t at = sql.find("c."); at != std::string_view::npos; at = sql.find("c.", at + 1)) {
    if (at > 0) {
      unsigned char before = static_cast<unsigned char>(sql[at - 1]);
      if (std::isalnum(before) || before == '_') continue;
    }
    size_t end = at + 2;
    while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
    const std::string_view column = sql.substr(at + 2, end - at - 2);
    if (std::find(std::begin(columns), std::end(columns), column) == std::end(columns)) return false;
  }
  return true;
}

// `card_of_printing`: every column of the cards that the conditions and sort keys read is in the index
// of a printing's card.
Plan plan_search(Shape shape, const std::vector<Condition>& conds, const std::vector<NameTerm>& indexed,
                 const std::vector<NameTerm>& unindexed, bool per_card, bool card_of_printing) {
  Plan plan{shape, {}, {}, {}, " WHERE ", {}};
  std::vector<const Condition*> all;
  for (const auto& c : conds) all.push_back(&c);
  Condition candidates{std::string(kNameCandidates), {match_expression(indexed)}};
  Condition listed{"c.default_scryfall_id IS NOT NULL", {}};
  Condition is_default{"c.default_scryfall_id = p.scryfall_id", {}};
  Condition card_candidates{std::string(kCardNameCandidates), {match_expression(indexed, "default_name_folded")}};
  switch (shape) {
    case Shape::CardNames:
      // NOT INDEXED: the candidates' rowids lead; any index of the cards (by game, by name) would have
      // SQLite pass over every card of the game and test each against them.
      plan.from = "FROM cards c NOT INDEXED";
      all.insert(all.begin(), &card_candidates);
      all.push_back(&listed);
      append_all(plan.where, plan.params, all);
      break;
    case Shape::Names:
      // The found printings' cards from the index of a printing's card when it holds what is read, not
      // from the cards' rows.
      plan.from =
          card_of_printing
              ? "FROM card_printings p CROSS JOIN cards c INDEXED BY idx_cards_of_printing ON c.oracle_id = p.oracle_id"
              : "FROM card_printings p CROSS JOIN cards c ON c.oracle_id = p.oracle_id";
      all.insert(all.begin(), &candidates);
      if (per_card) all.push_back(&is_default);
      append_all(plan.where, plan.params, all);
      break;
    case Shape::Cards:
    case Shape::DefaultPrintings: {
      bool short_columns = shape == Shape::Cards;
      for (const auto& c : conds) short_columns = short_columns && reads_card_columns(c.sql, kShortCardColumns);
      plan.from = "FROM " + std::string(short_columns ? kGameCardsShort : kGameCards);
      if (shape == Shape::DefaultPrintings)
        plan.from += " CROSS JOIN card_printings p ON p.scryfall_id = c.default_scryfall_id";
      all.push_back(&listed);
      append_all(plan.where, plan.params, all);
      break;
    }
    case Shape::CardPrintings: {
      plan.from = "FROM cards c INDEXED BY idx_cards_name CROSS JOIN card_printings p ON p.oracle_id = c.oracle_id";
      append_all(plan.where, plan.params, all);
      bool short_columns = true;
      for (const auto& c : conds) short_columns = short_columns && reads_card_columns(c.sql, kShortCardColumns);
      std::string listed_where = " WHERE ", unlisted_where = " WHERE ";
      Condition unlisted{"c.default_scryfall_id IS NULL", {}};
      std::vector<const Condition*> listed_conds = all, unlisted_conds = all;
      listed_conds.push_back(&listed);
      unlisted_conds.push_back(&unlisted);
      append_all(listed_where, plan.count_params, listed_conds);
      append_all(unlisted_where, plan.count_params, unlisted_conds);
      plan.count = "SELECT (SELECT COALESCE(SUM(" + std::string(kStoredPrintingCount) + "), 0) FROM " +
                   std::string(short_columns ? kGameCardsShort : kGameCards) + listed_where +
                   ") + (SELECT COUNT(*) FROM cards c INDEXED BY idx_cards_unlisted CROSS JOIN card_printings p "
                   "ON p.oracle_id = c.oracle_id" +
                   unlisted_where + ")";
      break;
    }
    case Shape::Printings: {
      if (!indexed.empty() || !unindexed.empty()) {
        // With a name term, the cards are passed over in the index of the folded name their printings
        // share: a card whose shared name does not hold the term has no printing that does, and every
        // printing of one whose shared name holds it does, so only the printings of the cards whose
        // printings differ (or whose shared name is not filled) are read for their own names. The pass
        // reads two small indexes where the trigrams' printings would be read row by row.
        plan.from =
            "FROM cards c INDEXED BY idx_cards_printings_name CROSS JOIN card_printings p ON p.oracle_id = c.oracle_id";
        std::vector<NameTerm> terms = indexed;
        terms.insert(terms.end(), unindexed.begin(), unindexed.end());
        std::vector<Condition> decided;
        for (const NameTerm& t : terms)
          decided.push_back({std::string("(c.printings_name_folded IS NULL OR c.printings_name_folded ") +
                                 (t.exact ? "= ?)" : "LIKE ?)"),
                             {t.exact ? t.folded : "%" + t.folded + "%"}});
        for (const auto& c : conds)
          decided.push_back(c.name_term ? Condition{"(c.printings_name_folded IS NOT NULL OR " + c.sql + ")", c.params}
                                        : c);
        std::vector<const Condition*> with_shared;
        for (const auto& c : decided) with_shared.push_back(&c);
        append_all(plan.where, plan.params, with_shared);
        break;
      }
      plan.from = std::string("FROM card_printings p CROSS JOIN cards c") +
                  (card_of_printing ? " INDEXED BY idx_cards_of_printing" : "") + " ON c.oracle_id = p.oracle_id";
      append_all(plan.where, plan.params, all);
      // A printing matches the card conditions exactly when its card id is among the ids that match
      // them; the set lets SQLite discard printings before it looks up their card. The game condition
      // alone filters too little to pay for the set. The unary plus keeps this a membership test on
      // the printing already read: as an index constraint it would make SQLite look every printing up
      // by card instead of scanning them.
      std::vector<const Condition*> on_card;
      for (const auto& c : conds)
        if (names_alias(c.sql, "c") && !names_alias(c.sql, "p")) on_card.push_back(&c);
      if (on_card.size() > 1) {
        plan.where += " AND +p.oracle_id IN (SELECT c.oracle_id FROM cards c WHERE ";
        append_all(plan.where, plan.params, on_card);
        plan.where += ")";
      }
      break;
    }
  }
  return plan;
}

}  // namespace

// The page is found in two stages inside one statement: the matches are ranked on their ids and sort
// keys alone, then only the page's rows are joined to the select list and the prices (the prices
// join the ranking only when a printing's price is a sort key). Both stages join as the card query
// does, so rows, order and total are those of the plain query over the full select list.
Result<CardSearchPage> search_catalog(db::Connection& conn, const CardSearchQuery& q) {
  const std::string currency = price_currency(conn);
  const std::string columns = card_select_list(currency);
  // A set code, even an empty one, lists printings; otherwise one row per card (its default printing).
  const bool per_card = !q.set_code;

  std::vector<Condition> conds{{"c.game = ?", {active_game_id(conn)}}};
  std::vector<NameTerm> indexed, unindexed;
  if (q.text && !unicode::trim(*q.text).empty())
    append_conditions(conds, indexed, unindexed, build_search_clauses(*q.text));
  append_filter_fields(conds, q);

  std::vector<SortKey> keys = sort_keys(q.sort, currency, per_card);
  if (per_card) {
    for (auto& c : conds) c.sql = on_card_copies(std::move(c.sql));
    for (auto& k : keys) k.expr = on_card_copies(std::move(k.expr));
  }
  bool printing_read = false, prices_read = false;
  for (const auto& c : conds) printing_read = printing_read || names_alias(c.sql, "p");
  for (const auto& k : keys) {
    printing_read = printing_read || names_alias(k.expr, "p");
    prices_read = prices_read || names_alias(k.expr, "pr");
  }
  const bool by_name_alone = keys.size() == 1 && keys[0].expr == "c.name";
  const Shape shape = !indexed.empty() && per_card && !printing_read ? Shape::CardNames
                      : !indexed.empty() && per_card                 ? Shape::Names
                      : per_card && !printing_read                   ? Shape::Cards
                      : per_card                                     ? Shape::DefaultPrintings
                      : by_name_alone && !printing_read              ? Shape::CardPrintings
                                                                     : Shape::Printings;
  bool card_of_printing = true;
  for (const auto& c : conds) card_of_printing = card_of_printing && reads_card_columns(c.sql, kCardOfPrintingColumns);
  for (const auto& k : keys) card_of_printing = card_of_printing && reads_card_columns(k.expr, kCardOfPrintingColumns);
  const Plan plan = plan_search(shape, conds, indexed, unindexed, per_card, card_of_printing);

  const uint32_t page_size = q.limit ? std::min(*q.limit, kMaxPageSize) : kDefaultPageSize;
  const uint32_t offset = q.offset.value_or(0);
  std::string key_columns, inner_order, outer_order;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string name = "hit_k" + std::to_string(i);
    std::string dir = keys[i].descending ? " DESC" : " ASC";
    key_columns += ", " + keys[i].expr + " AS " + name;
    inner_order += (i ? ", " : "") + keys[i].expr + dir;
    outer_order += (i ? ", " : "") + std::string("hit.") + name + dir;
  }
  const std::string ranked_from = prices_read ? plan.from + " " + std::string(kPriceJoin) : plan.from;
  const std::string page_tail =
      " ORDER BY " + inner_order + " LIMIT " + std::to_string(page_size) + " OFFSET " + std::to_string(offset) + ")";
  std::vector<SearchParam> params = plan.params;
  std::string sql;
  if (shape == Shape::Cards) {
    // Cards alone are ranked and counted; the page's cards are joined to their default printings. The
    // ranking may walk a listing index in the order of the sort and stop at the page's end. With no
    // condition but the game, the listed cards are counted as the game's cards less its unlisted few:
    // two narrow indexes of about a hundred pages, where the pass over the short index reads ten times
    // as many (each of them from the file at a connection's first search).
    const bool game_alone = conds.size() == 1;
    const std::string count =
        game_alone ? std::string(kGameCardCount) : "(SELECT COUNT(*) " + plan.from + plan.where + ")";
    sql = "WITH hit AS (SELECT c.rowid AS hit_card" + key_columns + " FROM cards c" + plan.where + page_tail +
          " SELECT " + columns + ", " + count +
          " FROM hit CROSS JOIN cards c ON c.rowid = hit.hit_card "
          "CROSS JOIN card_printings p ON p.scryfall_id = c.default_scryfall_id ";
    if (game_alone) params.insert(params.end(), {conds[0].params[0], conds[0].params[0]});
    else params.insert(params.end(), plan.params.begin(), plan.params.end());
  } else if (shape == Shape::CardNames) {
    sql = "WITH hit AS (SELECT c.rowid AS hit_card" + key_columns + ", COUNT(*) OVER () AS hit_total " + plan.from +
          plan.where + page_tail + " SELECT " + columns +
          ", hit.hit_total FROM hit CROSS JOIN cards c ON c.rowid = hit.hit_card "
          "CROSS JOIN card_printings p ON p.scryfall_id = c.default_scryfall_id ";
  } else if (shape == Shape::CardPrintings) {
    sql =
        "WITH hit AS (SELECT p.rowid AS hit_row, c.rowid AS hit_card" + key_columns + " " + plan.from + plan.where +
        page_tail + " SELECT " + columns + ", (" + plan.count +
        ") FROM hit CROSS JOIN card_printings p ON p.rowid = hit.hit_row CROSS JOIN cards c ON c.rowid = hit.hit_card ";
    params.insert(params.end(), plan.count_params.begin(), plan.count_params.end());
  } else {
    sql = "WITH hit AS (SELECT p.rowid AS hit_row, c.rowid AS hit_card" + key_columns +
          ", COUNT(*) OVER () AS hit_total " + ranked_from + plan.where + page_tail + " SELECT " + columns +
          ", hit.hit_total FROM hit CROSS JOIN card_printings p ON p.rowid = hit.hit_row "
          "CROSS JOIN cards c ON c.rowid = hit.hit_card ";
  }
  sql += std::string(kPriceJoin) + " ORDER BY " + outer_order;

  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  bind_search_params(st, params);
  CardSearchPage page;
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(Card card, read_card_row(row));
    TCG_ASSIGN(page.total, row.read_int(kCardColumns));
    page.cards.push_back(std::move(card));
    return ok();
  }));
  // The count rides on the rows; an empty page needs its own count.
  if (page.cards.empty()) {
    TCG_ASSIGN(db::Statement count,
               conn.prepare(plan.count.empty() ? "SELECT COUNT(*) " + plan.from + plan.where : plan.count));
    bind_search_params(count, plan.count.empty() ? plan.params : plan.count_params);
    TCG_ASSIGN(bool row, count.step());
    if (!row) return AppError::database(db::no_rows_text());
    TCG_ASSIGN(page.total, count.read_int(0));
  }
  return page;
}

}  // namespace tcg
