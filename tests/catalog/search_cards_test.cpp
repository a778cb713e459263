/*
 * Drives the search_cards command through the catalogue test application and checks what comes
 * back: the page's card names in order, the total, or the text of a refusal. Each test builds its
 * own CatalogApp and wraps its search in query() before handing it to ok() or fails(). The page
 * and the total are checked apart, because the total counts every match while the page holds only
 * the slice that limit and offset select. Where a test switches game or currency or edits rows, it
 * does so after the checks that need the untouched catalogue, so the order of the steps inside a
 * test matters.
 */
#include <gtest/gtest.h>

#include "catalog/catalog_test_support.hpp"

namespace tcg {
namespace {

using test::names_of;

// Puts the value under the one argument name the command reads. It takes any Json, not just an
// object, so ArgumentShapes can also send null and arrays through it.
Json query(Json q) { return {{"query", std::move(q)}}; }

// The expected lists are in name order because no sort is given. The second half switches the game
// in the same application, so it also shows that the active game is read again for the next
// search.
TEST(SearchCards, EmptyQueryListsTheActiveGameByNameOneRowPerCard) {
  test::CatalogApp app;
  Json page = app.ok("search_cards", query(Json::object()));
  EXPECT_EQ(names_of(page["cards"]), test::catalog_mtg_names());
  EXPECT_EQ(page["total"], 20);
  // The reply holds exactly two members, cards and total; a member added to it fails here.
  ASSERT_EQ(page.size(), 2u);

  app.set_game("pokemon");
  page = app.ok("search_cards", query(Json::object()));
  EXPECT_EQ(names_of(page["cards"]), (std::vector<std::string>{"Bulbasaur", "Charizard", "Pikachu"}));
  EXPECT_EQ(page["total"], 3);
}

// The catalogue has 20 cards in the active game, and the total must stay 20 whatever slice is
// asked for. Offset 18 with limit 5, for example, leaves positions 18 and 19, so two names and
// still a total of 20.
TEST(SearchCards, PagingLimitsAndTotals) {
  test::CatalogApp app;
  auto all = test::catalog_mtg_names();
  struct Case {
    Json q;
    size_t first;  // index into the full name list
    size_t count;
  };
  const Case cases[] = {
      {{{"limit", 5}}, 0, 5},
      {{{"limit", 5}, {"offset", 5}}, 5, 5},
      {{{"limit", 5}, {"offset", 18}}, 18, 2},
      {{{"limit", 1000}}, 0, 20},  // capped at 200, which holds everything
      {{{"offset", 20}}, 0, 0},    // past the end: empty page, real total
      {{{"limit", 0}}, 0, 0},      // empty page, real total from the count statement
      {{{"limit", nullptr}, {"offset", nullptr}}, 0, 20},
  };
  for (const auto& c : cases) {
    Json page = app.ok("search_cards", query(c.q));
    // The slice is cut from the full list, so first + count of a row must not exceed its 20 names.
    // Offset 20 gives first 20 and count 0, an empty range at the end.
    std::vector<std::string> want(all.begin() + static_cast<long>(c.first),
                                  all.begin() + static_cast<long>(c.first + c.count));
    EXPECT_EQ(names_of(page["cards"]), want) << c.q.dump();
    EXPECT_EQ(page["total"], 20) << c.q.dump();
  }
  // An empty page with a total of 0 means nothing matched, unlike the empty pages above, which
  // keep the real total.
  Json none = app.ok("search_cards", query({{"text", "nothing matches this"}}));
  EXPECT_TRUE(none["cards"].empty());
  EXPECT_EQ(none["total"], 0);
}

TEST(SearchCards, DefaultPageIsSixtyAndLimitIsCappedAtTwoHundred) {
  test::CatalogApp app;
  // Widen the catalogue beyond both page sizes.
  app.exec(R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)
    INSERT INTO cards (oracle_id, name, cmc, game) SELECT 'o-filler-' || i, printf('Filler %03d', i), 1, 'mtg' FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250)
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, game)
      SELECT 'filler-' || i, 'o-filler-' || i, printf('Filler %03d', i), 'FIL', 'mtg' FROM n;
    INSERT OR REPLACE INTO default_printing (oracle_id, scryfall_id)
      SELECT oracle_id, scryfall_id FROM card_printings WHERE set_code = 'FIL';)");
  // No limit is given, so the page stops at the default of 60 while the total counts all 250
  // fillers.
  Json page = app.ok("search_cards", query({{"text", "filler"}}));
  EXPECT_EQ(page["cards"].size(), 60u);
  EXPECT_EQ(page["total"], 250);
  page = app.ok("search_cards", query({{"text", "filler"}, {"limit", 1000}}));
  EXPECT_EQ(page["cards"].size(), 200u);
  // Index 199 is the last row of the capped page, and with the padded names it must be the 200th
  // filler.
  EXPECT_EQ(page["cards"][199]["name"], "Filler 200");
}

// Cards that tie on the sort value fall back to name order: by rarity the rare Atarka's Command
// leads, the four uncommons follow by name, and the common Opt ends the list. A missing price
// sorts last in both directions, so Counterspell closes price and price_asc alike. Sort names are
// matched with their case, so CMC, like the empty string, gives plain name order.
TEST(SearchCards, SortOrders) {
  test::CatalogApp app;
  struct Case {
    std::string sort;
    std::vector<std::string> names;
  };
  // Instants: Atarka's Command (2, rare, 0.75), Azorius Charm (2, uncommon, 0.25), Counterspell (2,
  // uncommon, no dollar price), Lightning Bolt (1, uncommon, fallback 2.5), Lightning Helix (2,
  // uncommon, 1.25), Opt (1, common, 0.1).
  const Case cases[] = {
      {"cmc", {"Lightning Bolt", "Opt", "Atarka's Command", "Azorius Charm", "Counterspell", "Lightning Helix"}},
      {"cmc_desc", {"Atarka's Command", "Azorius Charm", "Counterspell", "Lightning Helix", "Lightning Bolt", "Opt"}},
      {"released", {"Lightning Bolt", "Counterspell", "Opt", "Atarka's Command", "Azorius Charm", "Lightning Helix"}},
      {"price", {"Lightning Bolt", "Lightning Helix", "Atarka's Command", "Azorius Charm", "Opt", "Counterspell"}},
      {"price_asc", {"Opt", "Azorius Charm", "Atarka's Command", "Lightning Helix", "Lightning Bolt", "Counterspell"}},
      {"rarity", {"Atarka's Command", "Azorius Charm", "Counterspell", "Lightning Bolt", "Lightning Helix", "Opt"}},
      {"CMC", {"Atarka's Command", "Azorius Charm", "Counterspell", "Lightning Bolt", "Lightning Helix", "Opt"}},
      {"", {"Atarka's Command", "Azorius Charm", "Counterspell", "Lightning Bolt", "Lightning Helix", "Opt"}},
  };
  for (const auto& c : cases) {
    Json page = app.ok("search_cards", query({{"text", "t:instant"}, {"sort", c.sort}}));
    EXPECT_EQ(names_of(page["cards"]), c.names) << c.sort;
  }
  // In euros Counterspell has a price (0.9) and each card's usd key carries the euro price.
  app.set_currency("eur");
  // With its price of 0.9 Counterspell moves from last to third, which is why index 2 is read
  // below.
  Json page = app.ok("search_cards", query({{"text", "t:instant"}, {"sort", "price"}}));
  EXPECT_EQ(names_of(page["cards"]), (std::vector<std::string>{"Lightning Bolt", "Lightning Helix", "Counterspell",
                                                               "Atarka's Command", "Azorius Charm", "Opt"}));
  EXPECT_EQ(page["cards"][2]["usd"], 0.9);
  EXPECT_EQ(page["cards"][2]["eur"], 0.9);
}

// Checks the separate filter members, alone and beside the query text. Both mana value bounds are
// inclusive, so cmc_min 4 keeps Jace at 4. The rarity is compared with its case, and an empty one
// filters nothing. A format is reduced to its letters and digits first: Standard! still finds the
// standard cards, while !! leaves nothing and drops the filter.
TEST(SearchCards, FilterFields) {
  test::CatalogApp app;
  struct Case {
    Json q;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // colours: any of them (the query text's colour term asks for all instead)
      {{{"colors", {"W", "U"}}, {"cmc_max", 2}},
       {"Azorius Charm", "Counterspell", "Delver of Secrets // Insectile Aberration", "Lightning Helix", "Opt"}},
      {{{"rarity", "mythic"}}, {"Jace, the Mind Sculptor", "Niv-Mizzet Reborn"}},
      {{{"rarity", "Mythic"}}, {}},
      {{{"rarity", ""}, {"text", "bolt"}}, {"Lightning Bolt"}},
      {{{"format", "Standard!"}}, {"Llanowar Elves", "Opt"}},
      {{{"format", "!!"}, {"text", "bolt"}}, {"Lightning Bolt"}},
      {{{"cmc_min", 4}, {"cmc_max", 4.5}}, {"Jace, the Mind Sculptor", "Krenko, Mob Boss"}},
      {{{"text", "   "}, {"cmc_min", 5}}, {"Niv-Mizzet Reborn", "Serra Angel"}},
  };
  for (const auto& c : cases) {
    Json page = app.ok("search_cards", query(c.q));
    EXPECT_EQ(names_of(page["cards"]), c.names) << c.q.dump();
    // The total can be compared with the list's length because every expected list fits in one
    // default page.
    EXPECT_EQ(page["total"], c.names.size()) << c.q.dump();
  }
}

// The presence of set_code, even empty, switches the search from one row per card to one row per
// printing. That is why bolt gives three rows here and only one in a search without the member.
TEST(SearchCards, SetCodeListsPrintings) {
  test::CatalogApp app;
  // Present but empty: every printing, no set filter.
  Json page = app.ok("search_cards", query({{"text", "bolt"}, {"set_code", ""}, {"sort", "released"}}));
  std::vector<std::string> sets;
  for (const auto& c : page["cards"]) sets.push_back(c["set_code"]);
  EXPECT_EQ(sets, (std::vector<std::string>{"2X2", "M10", "LEA"}));
  EXPECT_EQ(page["total"], 3);
  // Exact and case-sensitive, unlike the s: term.
  page = app.ok("search_cards", query({{"set_code", "LEA"}}));
  EXPECT_EQ(names_of(page["cards"]), (std::vector<std::string>{"Lightning Bolt", "Serra Angel"}));
  page = app.ok("search_cards", query({{"set_code", "lea"}}));
  EXPECT_EQ(page["total"], 0);
  // A card without a default printing is found only through printings.
  app.exec("DELETE FROM default_printing WHERE oracle_id = 'o-opt'");
  EXPECT_EQ(app.ok("search_cards", query({{"text", "!opt"}}))["total"], 0);
  EXPECT_EQ(app.ok("search_cards", query({{"text", "!opt"}, {"set_code", ""}}))["total"], 1);
}

TEST(SearchCards, ArgumentShapes) {
  test::CatalogApp app;
  // The ten values as an array, in member order.
  Json page = app.ok("search_cards",
                     query(Json::array({"bolt", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0})));
  EXPECT_EQ(names_of(page["cards"]), (std::vector<std::string>{"Lightning Bolt"}));
  // These refusals are compared word for word, since callers see the text: a missing query, a null
  // one, and an array with the wrong number of values.
  struct Refusal {
    Json args;
    std::string text;
  };
  const Refusal refusals[] = {
      {Json::object(),
       "invalid args `query` for command `search_cards`: command search_cards missing required key query"},
      {query(nullptr),
       "invalid args `query` for command `search_cards`: invalid type: null, expected struct CardSearchQuery"},
      {query(Json::array({1, 2})),
       "invalid args `query` for command `search_cards`: invalid length 2, expected struct CardSearchQuery with 10 "
       "elements"},
  };
  for (const auto& r : refusals) EXPECT_EQ(app.fails("search_cards", r.args), r.text);
  // Each value has the wrong type or range for its member; 4294967296 is one more than an unsigned
  // 32-bit number can hold. Only the shared start of the message is checked, so the detail after
  // it may change.
  for (Json bad : {Json{{"limit", -1}}, Json{{"limit", 4294967296}}, Json{{"offset", 1.5}}, Json{{"colors", "W"}},
                   Json{{"cmc_min", "3"}}, Json{{"text", 3}}}) {
    std::string err = app.fails("search_cards", query(bad));
    EXPECT_TRUE(err.starts_with("invalid args `query` for command `search_cards`: ")) << err;
  }
  // Unknown members are ignored.
  EXPECT_EQ(app.ok("search_cards", query({{"text", "bolt"}, {"whatever", 1}}))["total"], 1);
}

}  // namespace
}  // namespace tcg
