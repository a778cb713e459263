// The search command ranks ids first and joins the page afterwards; these cases hold it to the plain
// one-statement form over the full card query, for terms on printings, on cards, negated and mixed.
#include <gtest/gtest.h>

#include "catalog/catalog_test_support.hpp"
#include "catalog/search.hpp"

namespace tcg {
namespace {

struct Reference {
  std::vector<std::string> ids;
  int64_t total = 0;
};

Reference plain_search(test::CatalogApp& app, const std::string& text, bool per_card, const std::string& order,
                       int limit, int offset) {
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  SearchClauses clauses = build_search_clauses(text);
  std::string sql =
      "SELECT p.scryfall_id, COUNT(*) OVER () " +
      std::string(per_card ? "FROM default_printing rep JOIN card_printings p ON p.scryfall_id = rep.scryfall_id "
                             "JOIN cards c ON c.oracle_id = p.oracle_id "
                           : "FROM card_printings p JOIN cards c ON c.oracle_id = p.oracle_id ") +
      "LEFT JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id WHERE c.game = 'mtg'";
  for (const auto& f : clauses.fragments) sql += " AND " + f;
  sql += " ORDER BY " + order + " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
  auto st = (*db)->prepare(sql);
  EXPECT_TRUE(st.ok()) << sql;
  bind_search_params(*st, clauses.params);
  Reference out;
  while (true) {
    auto row = st->step();
    EXPECT_TRUE(row.ok());
    if (!row.ok() || !*row) break;
    out.ids.push_back(st->get_text(0));
    out.total = st->get_int(1);
  }
  return out;
}

TEST(SearchCardsPlan, MatchesThePlainQuery) {
  test::CatalogApp app;
  struct Case {
    std::string text;
    std::string sort;
    std::string order;  // the plain ORDER BY of that sort
  };
  const Case cases[] = {
      {"l", "", "c.name ASC"},
      {"-bolt c:r", "", "c.name ASC"},
      {"r:uncommon t:instant", "price", "COALESCE(pr.usd, 0) DESC, c.name ASC"},
      {"-r:common o:target", "cmc", "c.cmc ASC, c.name ASC"},
      {"pow>1 -c:g", "rarity", std::string(kRarityRankSql) + " DESC, c.name ASC"},
      {"c<=ur -n:helix", "price_asc", "COALESCE(pr.usd, 1e9) ASC, c.name ASC"},
      {"s:lea", "", "c.name ASC"},
      {"!opt", "", "c.name ASC"},
      {"-\"lightning bolt\" f:modern", "cmc_desc", "c.cmc DESC, c.name ASC"},
  };
  for (const auto& c : cases) {
    for (bool per_card : {true, false}) {
      // Printings of one card tie on name; the release sort keeps their order defined.
      std::string sort = per_card ? c.sort : "released";
      std::string order = per_card ? c.order : "p.released_at DESC, c.name ASC";
      for (int offset : {0, 2}) {
        Json q{{"text", c.text}, {"sort", sort}, {"limit", 3}, {"offset", offset}};
        if (!per_card) q["set_code"] = "";
        Json page = app.ok("search_cards", {{"query", q}});
        Reference want = plain_search(app, c.text, per_card, order, 3, offset);
        std::vector<std::string> got;
        for (const auto& card : page["cards"]) got.push_back(card["scryfall_id"]);
        EXPECT_EQ(got, want.ids) << q.dump();
        if (!want.ids.empty()) EXPECT_EQ(page["total"], want.total) << q.dump();
      }
    }
  }
}

}  // namespace
}  // namespace tcg
