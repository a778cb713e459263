// The search command finds its matches through indexes and stored copies (the trigram index of folded
// names, the cards' listing columns and sort prices) and ranks ids before it joins the page; these
// cases hold it to the plain one-statement form over the full card query, for names (indexed, short,
// with wildcards, exact, negated), card fields alone, printing fields, every sort and currency, and
// again after rows were written behind the rebuilds' back.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>

#include "catalog/catalog_test_support.hpp"
#include "catalog/card_search.hpp"
#include "catalog/search.hpp"
#include "db/derived_tables.hpp"

namespace tcg {
namespace {

struct Reference {
  std::vector<std::string> ids;
  int64_t total = 0;
};

// The plain statement: every condition over the full card query, its ORDER BY, LIMIT and OFFSET.
Reference plain_search(test::CatalogApp& app, const std::string& text, bool per_card, const std::string& order,
                       int limit, int offset) {
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  SearchClauses clauses = build_search_clauses(text);
  std::string from =
      std::string(per_card ? "FROM default_printing rep JOIN card_printings p ON p.scryfall_id = rep.scryfall_id "
                             "JOIN cards c ON c.oracle_id = p.oracle_id "
                           : "FROM card_printings p JOIN cards c ON c.oracle_id = p.oracle_id ") +
      "LEFT JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id WHERE c.game = 'mtg'";
  for (const auto& f : clauses.fragments) from += " AND " + f;
  Reference out;
  auto st = (*db)->prepare("SELECT p.scryfall_id " + from + " ORDER BY " + order + " LIMIT " + std::to_string(limit) +
                           " OFFSET " + std::to_string(offset));
  EXPECT_TRUE(st.ok()) << from;
  bind_search_params(*st, clauses.params);
  while (true) {
    auto row = st->step();
    EXPECT_TRUE(row.ok());
    if (!row.ok() || !*row) break;
    out.ids.push_back(st->get_text(0));
  }
  auto count = (*db)->prepare("SELECT COUNT(*) " + from);
  EXPECT_TRUE(count.ok());
  bind_search_params(*count, clauses.params);
  EXPECT_TRUE(*count->step());
  out.total = count->get_int(0);
  return out;
}

// The plain ORDER BY of a sort name in the currency.
std::string plain_order(const std::string& sort, const std::string& currency) {
  const std::string price = "pr." + currency;
  if (sort == "price") return "COALESCE(" + price + ", 0) DESC, c.name ASC";
  if (sort == "price_asc") return "COALESCE(" + price + ", 1e9) ASC, c.name ASC";
  if (sort == "cmc") return "c.cmc ASC, c.name ASC";
  if (sort == "cmc_desc") return "c.cmc DESC, c.name ASC";
  if (sort == "rarity") return std::string(kRarityRankSql) + " DESC, c.name ASC";
  if (sort == "released") return "p.released_at DESC, c.name ASC";
  return "c.name ASC";
}

struct Case {
  std::string text;
  std::string sort;
};

// Every case per card and per printing (printings of one card tie on name; the release sort keeps
// their order defined), at the first pages and past the end.
void expect_plain_results(test::CatalogApp& app, const std::vector<Case>& cases, const std::string& currency) {
  for (const auto& c : cases) {
    for (bool per_card : {true, false}) {
      const std::string sort = per_card ? c.sort : "released";
      for (int offset : {0, 2, 40}) {
        Json q{{"text", c.text}, {"sort", sort}, {"limit", 3}, {"offset", offset}};
        if (!per_card) q["set_code"] = "";
        Json page = app.ok("search_cards", {{"query", q}});
        Reference want = plain_search(app, c.text, per_card, plain_order(sort, currency), 3, offset);
        std::vector<std::string> got;
        for (const auto& card : page["cards"]) got.push_back(card["scryfall_id"]);
        EXPECT_EQ(got, want.ids) << q.dump() << " in " << currency;
        EXPECT_EQ(page["total"], want.total) << q.dump() << " in " << currency;
      }
    }
  }
}

const std::vector<Case> kCases = {
    // Names through the index: words, several words, quoted, exact, folded letters, printing sets.
    {"lightning", ""},
    {"lightning bolt", "price"},
    {"\"lightning bolt\"", "cmc"},
    {"!\"lightning bolt\"", ""},
    {"!opt", ""},
    {"aether", ""},
    {"ÆTHER vial", "price_asc"},
    {"n:serra", "rarity"},
    {"ning -helix", "cmc_desc"},
    {"bolt s:lea", ""},
    {"goblin t:creature", "price"},
    // Names the index cannot answer: short words, LIKE wildcards, negated words.
    {"l", ""},
    {"of", "price"},
    {"n:%ol%", ""},
    {"l_ghtning", ""},
    {"-bolt c:r", ""},
    {"-lightning", "price"},
    {"!ox", ""},
    {"of -c:r", "price_asc"},
    // Card fields alone, counted from cards.
    {"", ""},
    {"", "price"},
    {"", "price_asc"},
    {"", "cmc"},
    {"c:wu", ""},
    {"c<=ur -n:helix", "price_asc"},
    {"t:creature", "price"},
    {"cmc>=2 cmc<=4", "cmc_desc"},
    {"o:target", "price"},
    {"f:modern", "price_asc"},
    {"-\"lightning bolt\" f:modern", "cmc_desc"},
    {"pow>1 -c:g", "rarity"},
    // Printing fields.
    {"r:uncommon t:instant", "price"},
    {"-r:common o:target", "cmc"},
    {"s:lea", "released"},
};

TEST(SearchCardsPlan, MatchesThePlainQueryInEveryCurrency) {
  test::CatalogApp app;
  for (const std::string currency : {"usd", "eur", "tix"}) {
    app.set_currency(currency);
    expect_plain_results(app, kCases, currency);
  }
}

// Rows written without the rebuilds (another client, a hand-made seed): names not folded yet, a
// renamed printing, a card with a default printing but no prices, a default printing moved by hand,
// another one's rarity, set and date changed.
TEST(SearchCardsPlan, MatchesThePlainQueryAfterWritesBehindTheRebuilds) {
  test::CatalogApp app;
  app.exec(R"sql(
    INSERT INTO cards (oracle_id, name, cmc, type_line, colors, legalities, game)
      VALUES ('o-rod', 'Lightning Rod', 3, 'Artifact', '[]', '{"modern":"legal"}', 'mtg');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, rarity, released_at, game)
      VALUES ('rod-lea', 'o-rod', 'Lightning Rod', 'LEA', 'rare', '2024-01-01', 'mtg');
    INSERT INTO default_printing (oracle_id, scryfall_id) VALUES ('o-rod', 'rod-lea');
    UPDATE card_printings SET name = 'Lightning Bolt of Old' WHERE scryfall_id = 'bolt-lea';
    UPDATE default_printing SET scryfall_id = 'bolt-lea' WHERE oracle_id = 'o-bolt';
    DELETE FROM default_printing WHERE oracle_id = 'o-opt';
    UPDATE card_printings SET rarity = 'mythic', set_code = 'NEW', released_at = '2030-01-01'
      WHERE scryfall_id = 'serra-dom';
  )sql");
  expect_plain_results(app, kCases, "usd");
  expect_plain_results(app,
                       {{"old", ""},
                        {"rod", "price"},
                        {"lightning", "price_asc"},
                        {"r:mythic", "released"},
                        {"s:new", ""},
                        {"", "rarity"},
                        {"", "released"}},
                       "usd");
}

// The listing without a condition counts the listed cards of the active game alone: not the game's
// cards without a default printing, nor another game's (the catalogue holds cards of four games).
TEST(SearchCardsPlan, AListingWithoutConditionsCountsTheGamesListedCards) {
  test::CatalogApp app;
  app.exec(R"sql(
    INSERT INTO cards (oracle_id, name, cmc, type_line, game) VALUES ('o-unprinted', 'Unprinted Idea', 2, 'Sorcery', 'mtg');
    INSERT INTO cards (oracle_id, name, cmc, type_line, game) VALUES ('o-unprinted-2', 'Unprinted Pokemon', 1, 'Pokémon', 'pokemon');
  )sql");
  expect_plain_results(app, {{"", ""}, {"", "cmc"}, {"", "price"}, {"", "rarity"}, {"", "released"}}, "usd");
}

// Legalities and printings written behind the rebuilds: legalities changed in place (their stored
// members go) and written with other letter cases, nested members and format names no term can be; a
// new card with printings, a printing of another name added to a card, one moved to another card and
// one removed (the cards' printing counts and shared names go).
TEST(SearchCardsPlan, FormatsAndPrintingCountsMatchThePlainQueryAfterWritesBehindTheRebuilds) {
  test::CatalogApp app;
  app.exec(R"sql(
    UPDATE cards SET legalities = '{"modern":"Banned","Legacy":"LEGAL"}' WHERE oracle_id = 'o-bolt';
    UPDATE cards SET legalities = '{"x":{"modern":"legal"},"pre-modern":"legal","":"legal"}' WHERE oracle_id = 'o-opt';
    INSERT INTO cards (oracle_id, name, cmc, type_line, colors, legalities, game)
      VALUES ('o-rod', 'Lightning Rod', 3, 'Artifact', '[]', '{"modern":"legal","commander":"restricted"}', 'mtg');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, rarity, released_at, game)
      VALUES ('rod-lea', 'o-rod', 'Lightning Rod', 'LEA', 'rare', '2024-01-01', 'mtg'),
             ('rod-m10', 'o-rod', 'Lightning Rod', 'M10', 'rare', '2009-01-01', 'mtg'),
             ('bolt-new', 'o-bolt', 'Bolt of Lightning', 'NEW', 'common', '2031-01-01', 'mtg');
    UPDATE card_printings SET oracle_id = 'o-helix' WHERE scryfall_id = 'serra-lea';
    DELETE FROM prices WHERE scryfall_id = 'bolt-m10';
    DELETE FROM price_history WHERE scryfall_id = 'bolt-m10';
    DELETE FROM card_printings WHERE scryfall_id = 'bolt-m10';
  )sql");
  const std::vector<Case> cases = {{"f:modern", ""},
                                   {"-f:modern", "price"},
                                   {"legal:legacy", "cmc"},
                                   {"banned:modern", ""},
                                   {"restricted:commander", ""},
                                   {"f:premodern", ""},
                                   {"", ""},
                                   {"t:instant", ""},
                                   {"lightning", ""},
                                   {"c:r -f:legacy", ""},
                                   {"of", ""},
                                   {"ni", "price"},
                                   {"!\"bolt of lightning\"", ""},
                                   {"l_ght", ""}};
  expect_plain_results(app, cases, "usd");
  // The counted printings, as the listing of printings in name order gives them.
  for (const std::string text : {"", "f:modern", "t:instant", "c:w", "-f:vintage"}) {
    Json page = app.ok("search_cards", {{"query", {{"text", text}, {"set_code", ""}, {"limit", 0}}}});
    EXPECT_EQ(page["total"], plain_search(app, text, false, "c.name ASC", 1, 0).total) << text;
  }
  // And again once the rebuild has filled what the writes cleared.
  {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db::rebuild_default_printing(**db).ok());
  }
  expect_plain_results(app, cases, "usd");
}

// The names of the printings' cards, in the order given.
std::vector<std::string> card_names_of(test::CatalogApp& app, const std::vector<std::string>& printings) {
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  std::vector<std::string> out;
  for (const auto& id : printings) {
    auto st = (*db)->prepare(
        "SELECT c.name FROM card_printings p JOIN cards c ON c.oracle_id = p.oracle_id WHERE p.scryfall_id = ?1");
    EXPECT_TRUE(st.ok());
    st->bind(1, id);
    EXPECT_TRUE(*st->step()) << id;
    out.push_back(st->get_text(0));
  }
  return out;
}

// Printings in name order with conditions on the card alone walk the cards in name order: the page holds
// the plain query's names in its order (printings of one name tie, in any order) and its total.
TEST(SearchCardsPlan, PrintingsByCardFieldsMatchThePlainQueryInNameOrder) {
  test::CatalogApp app;
  for (const std::string text :
       {"", "c:wu", "t:creature", "o:target", "-c:r cmc>=1", "f:modern", "o:\"no such words\""}) {
    for (int offset : {0, 2, 5, 40}) {
      Json page =
          app.ok("search_cards", {{"query", {{"text", text}, {"set_code", ""}, {"limit", 3}, {"offset", offset}}}});
      Reference want = plain_search(app, text, false, "c.name ASC", 3, offset);
      std::vector<std::string> got;
      for (const auto& card : page["cards"]) got.push_back(card["scryfall_id"]);
      EXPECT_EQ(card_names_of(app, got), card_names_of(app, want.ids)) << text << " at " << offset;
      EXPECT_EQ(page["total"], want.total) << text;
    }
  }
}

int record_statement(unsigned type, void* context, void* statement, void*) {
  if (type != SQLITE_TRACE_STMT) return 0;
  char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql && std::string_view(sql).starts_with("WITH hit"))
    static_cast<std::vector<std::string>*>(context)->push_back(sql);
  sqlite3_free(sql);
  return 0;
}

// The plan of the one statement the search runs, line by line.
std::vector<std::string> search_plan(test::CatalogApp& app, const CardSearchQuery& q) {
  std::vector<std::string> statements, details;
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  sqlite3_trace_v2((*db)->raw(), SQLITE_TRACE_STMT, &record_statement, &statements);
  auto page = search_catalog(**db, q);
  sqlite3_trace_v2((*db)->raw(), 0, nullptr, nullptr);
  EXPECT_TRUE(page.ok());
  EXPECT_EQ(statements.size(), 1u);
  if (statements.size() != 1) return details;
  auto plan = (*db)->prepare("EXPLAIN QUERY PLAN " + statements[0]);
  EXPECT_TRUE(plan.ok());
  while (*plan->step()) details.push_back(plan->get_text(3));
  return details;
}

// A search of card fields passes over every card of the game to count its matches (and, for a rare
// match, to rank them): when the conditions read only the short columns (the stored legalities among
// them) the pass reads their index alone, never the cards' rows in name order; with the rules text it
// reads the rows in table order. Printings of such cards are counted from the cards' stored counts in
// the same index (and the few cards that are not listed), not from the printings of every match. A name term of three characters or more takes the cards from the index of their names
// and passes over none. The plans are made without statistics, as the program makes them.
TEST(SearchCardsPlan, CardFieldsArePassedOverInTheirIndex) {
  test::CatalogApp app;
  const std::string short_pass = "SEARCH c USING COVERING INDEX idx_cards_listed_search (game=?)";
  const std::string unlisted_pass = "SEARCH c USING INDEX idx_cards_unlisted (game=?)";
  const struct {
    std::string text, sort;
    std::set<std::string> game_passes;  // the plan lines over all of the game's cards
    bool printings = false;
    bool by_names = false;  // the candidates come from the index of the cards' names
  } cases[] = {
      // The listing without a condition counts the game's cards and its unlisted few.
      {"", "", {short_pass, "SEARCH c USING COVERING INDEX idx_cards_game (game=?)", unlisted_pass}},
      {"c:wu", "", {short_pass}},
      {"cmc>=2 cmc<=4 t:creature", "", {short_pass}},
      {"of", "", {short_pass}},
      {"r:mythic pow>1", "", {short_pass}},
      {"c:r", "price", {short_pass, "SEARCH c USING INDEX idx_cards_listed_usd (game=?)"}},
      {"c:r", "price_asc", {short_pass, "SEARCH c USING INDEX idx_cards_listed_usd_asc (game=?)"}},
      {"o:target",
       "",
       {"SEARCH c USING INDEX idx_cards_listed (game=?)", "SEARCH c USING INDEX idx_cards_listed_search (game=?)"}},
      {"f:modern", "", {short_pass}},
      {"f:modern r:common", "", {short_pass}},
      {"-banned:legacy r>=rare", "cmc", {short_pass}},
      // Printings: the cards walked in name order to the page's end, counted from the stored counts.
      {"c:u", "", {short_pass, unlisted_pass}, true},
      {"t:creature f:modern", "", {short_pass, unlisted_pass}, true},
      {"o:target", "", {"SEARCH c USING INDEX idx_cards_listed (game=?)", unlisted_pass}, true},
      // Names through the index of the cards' names, whatever else the query holds.
      {"lightning", "", {}, false, true},
      {"!\"lightning bolt\"", "", {}, false, true},
      {"goblin t:creature", "price", {}, false, true},
      {"of the", "cmc", {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CardSearchQuery q;
    q.text = c.text;
    if (!c.sort.empty()) q.sort = c.sort;
    if (c.printings) q.set_code = "";
    const std::vector<std::string> details = search_plan(app, q);
    std::set<std::string> passes;
    int sorts = 0;  // the page's own rows are sorted last; the printings' ranking sorts nothing
    bool name_index = false;
    for (const std::string& detail : details) {
      EXPECT_NE(detail, "SCAN cards") << c.text;
      name_index = name_index || detail.starts_with("SCAN card_names VIRTUAL TABLE");
      EXPECT_FALSE(detail.starts_with("SCAN c ") && !c.printings) << c.text << ": " << detail;
      EXPECT_FALSE(detail.starts_with("SCAN p")) << c.text << ": " << detail;
      if (detail.starts_with("USE TEMP B-TREE")) ++sorts;
      if (detail.ends_with("(game=?)")) passes.insert(detail);
    }
    EXPECT_EQ(passes, c.game_passes) << c.text;
    EXPECT_EQ(name_index, c.by_names) << c.text;
    if (c.printings) {
      EXPECT_EQ(sorts, 1);
    }
  }
}

// Printings found by name: any name term passes over the game's cards in the index of the name their
// printings share and takes the printings of the cards it keeps from the index of printings by card,
// never every printing nor every card's row.
TEST(SearchCardsPlan, PrintingsByNameReadIndexesAlone) {
  test::CatalogApp app;
  const struct {
    std::string text;
    std::string index;  // a plan line names it
  } cases[] = {
      {"of", "INDEX idx_cards_printings_name (game=?)"},
      {"n:%ol% c:r", "INDEX idx_cards_printings_name (game=?)"},
      {"!ox", "INDEX idx_cards_printings_name (game=?)"},
      {"of r:rare", "INDEX idx_cards_printings_name (game=?)"},
      {"of", "SEARCH p USING INDEX idx_printings_oracle_released (oracle_id=?)"},
      {"lightning", "INDEX idx_cards_printings_name (game=?)"},
      {"bolt -of", "INDEX idx_cards_printings_name (game=?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CardSearchQuery q;
    q.text = c.text;
    q.set_code = "";
    bool named = false;
    for (const std::string& detail : search_plan(app, q)) {
      for (const char* table : {"p", "card_printings", "c", "cards"}) EXPECT_NE(detail, std::string("SCAN ") + table);
      named = named || detail.find(c.index) != std::string::npos;
    }
    EXPECT_TRUE(named) << c.index;
  }
}

}  // namespace
}  // namespace tcg
