// Valuation and needs: the summary in each currency with conditions and foils, profit and loss with
// its rounding, the cards the decks miss, and the owned copies per card.
#include <gtest/gtest.h>

#include <random>

#include "collection/collection_test_support.hpp"
#include "collection/valuation.hpp"

namespace tcg {
namespace {

using test::CollectionApp;

// Runs the commands behind the collection's money and ownership figures on test apps with a small
// known catalogue. The tests add entries, choose a game or currency and compare the JSON reply
// with numbers worked out by hand. Two of them instead fill the database from a seeded generator
// and compare the result with a slower reference computed in the test itself. Game and currency
// are settings of the app, so they stay in force for later calls until changed.
TEST(Valuation, SummaryValuesFoilsAndConditionsInEachCurrency) {
  CollectionApp app;
  Json empty = app.ok("collection_summary");
  // An empty collection gives zeros, not nulls, and comparing the whole object also rules out
  // extra members.
  EXPECT_EQ(empty,
            (Json{{"unique_cards", 0}, {"total_cards", 0}, {"estimated_value_usd", 0.0}, {"total_spent_usd", 0.0}}));

  // An entry is worth quantity times price times condition factor: 2 x 10 x 0.85 = 17 here, and 2
  // x 10 x 0.35 = 7 for the next one.
  app.add("bolt-m10", 2, {{"foil", true}, {"condition", "LP"}, {"purchase_price", 3.0}});   // foil price 10 x 0.85
  app.add("bolt-m10", 2, {{"foil", true}, {"condition", "DMG"}, {"purchase_price", 0.5}});  // 10 x 0.35
  app.add("bolt-2x2", 1, {{"foil", true}, {"condition", "lp"}});  // lower case counts 1.0; the card's cheapest prices
  app.add("counter-mh2", 3);                                      // euros only
  int64_t opt = app.add("opt-xln", 3);
  app.exec("UPDATE collection_items SET condition = NULL WHERE id = " + std::to_string(opt));  // counts 1.0
  app.add("pokemon:base1-4", 1, {{"purchase_price", 100.0}});                                  // another game

  struct Case {
    const char* currency;
    double value;
  };
  // usd: 17 + 7 + 10 + 0 + 0.3; eur (no foil euro price on bolt-2x2: its euro price): 13.6 + 5.6 + 2 + 2.7 + 0.15;
  // tix (the foil price is the tix price; unpriced counts 0): 0.85 + 0.35 + 0 + 0 + 0.03.
  const Case cases[] = {{"usd", 34.3}, {"eur", 24.05}, {"tix", 1.23}, {"EUR", 34.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.currency);
    app.set_currency(c.currency);
    Json s = app.ok("collection_summary");
    // Unique cards are counted per printing: the two bolt-m10 entries count once and bolt-2x2
    // counts separately, which makes 4 out of five entries. The total adds up quantities: 2 + 2 +
    // 1 + 3 + 3 = 11.
    EXPECT_EQ(s["unique_cards"], 4);
    EXPECT_EQ(s["total_cards"], 11);
    EXPECT_DOUBLE_EQ(s["estimated_value_usd"].get<double>(), c.value);
    // The amount spent is 2 x 3.0 + 2 x 0.5 = 7 in each currency, because purchase prices are not
    // converted; entries without one add nothing.
    EXPECT_DOUBLE_EQ(s["total_spent_usd"].get<double>(), 7.0);
  }
  app.set_currency("usd");
  // After the switch only the Pokémon entry counts, so both sums come from that single copy.
  app.set_game("pokemon");
  Json pokemon = app.ok("collection_summary");
  EXPECT_EQ(pokemon["unique_cards"], 1);
  EXPECT_DOUBLE_EQ(pokemon["estimated_value_usd"].get<double>(), 350.0);
  EXPECT_DOUBLE_EQ(pokemon["total_spent_usd"].get<double>(), 100.0);
}

TEST(Valuation, ProfitAndLossRoundsHalvesAwayFromZero) {
  struct Entry {
    const char* id;
    int64_t quantity;
    Json extra;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    Json want;
  };
  // In "gain" the tracked copies are worth 2.125 + 6 = 8.125, a tie that rounds up to 8.13; the
  // gain of 0.125 becomes 0.13, and 0.125 / 8 is 1.5625 percent, shown as 1.6. The two copies
  // without a purchase price are only counted as untracked, and their worth stays out of the
  // market value. In "free cards" a purchase price of 0 still makes a copy tracked, and a zero
  // cost basis gives a return of 0 instead of a division by zero.
  const Case cases[] = {
      {"empty",
       {},
       {{"cost_basis", 0.0},
        {"market_value", 0.0},
        {"unrealized", 0.0},
        {"roi_percent", 0.0},
        {"tracked_cards", 0},
        {"untracked_cards", 0}}},
      {"gain",
       {{"bolt-m10", 1, {{"condition", "LP"}, {"purchase_price", 4.0}}},  // worth 2.125
        {"helix-rav", 1, {{"foil", true}, {"purchase_price", 4.0}}},      // worth 6
        {"opt-xln", 2, Json::object()}},
       {{"cost_basis", 8.0},
        {"market_value", 8.13},
        {"unrealized", 0.13},
        {"roi_percent", 1.6},
        {"tracked_cards", 2},
        {"untracked_cards", 2}}},
      {"loss",
       {{"krenko-m13", 1, {{"purchase_price", 5.0}}}, {"bolt-m10", 1, {{"purchase_price", 5.0}}}},
       {{"cost_basis", 10.0},
        {"market_value", 7.5},
        {"unrealized", -2.5},
        {"roi_percent", -25.0},
        {"tracked_cards", 2},
        {"untracked_cards", 0}}},
      {"free cards",
       {{"opt-xln", 3, {{"purchase_price", 0.0}}}, {"thopter-atq", 1, {{"purchase_price", 0.0}}}},  // no price: worth 0
       {{"cost_basis", 0.0},
        {"market_value", 0.3},
        {"unrealized", 0.3},
        {"roi_percent", 0.0},
        {"tracked_cards", 4},
        {"untracked_cards", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new app, so entries of an earlier case cannot leak into the sums.
    CollectionApp app;
    for (const auto& e : c.entries) app.add(e.id, e.quantity, e.extra);
    app.add("pokemon:base1-4", 1, {{"purchase_price", 1.0}});  // another game never counts
    Json got = app.ok("collection_pnl");
    // The loop below visits just the expected members, so the size check is what catches an
    // additional one.
    ASSERT_EQ(got.size(), c.want.size());
    for (auto it = c.want.begin(); it != c.want.end(); ++it) {
      // Amounts are compared with a tolerance of a few units in the last place, while the card
      // counts must match exactly.
      if (it->is_number_float()) EXPECT_DOUBLE_EQ(got[it.key()].get<double>(), it->get<double>()) << it.key();
      else EXPECT_EQ(got[it.key()], *it) << it.key();
    }
  }
}

TEST(Valuation, MissingCardsCountMainDecksAndCommandersOverEveryPrinting) {
  CollectionApp app;
  EXPECT_TRUE(app.ok("missing_cards").empty());
  app.exec(R"(
    INSERT INTO decks (id, name, game, created_at, updated_at) VALUES (1, 'Burn', 'mtg', 'x', 'x'), (2, 'Goblins', 'mtg', 'x', 'x');
    INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES
      (1, 'bolt-m10', 'mainboard', 2), (1, 'counter-mh2', 'mainboard', 4), (1, 'opt-xln', 'sideboard', 4),
      (2, 'bolt-lea', 'mainboard', 2), (2, 'krenko-m13', 'commander', 1), (2, 'helix-rav', 'maybeboard', 3),
      (2, 'jace-wwk', 'mainboard', 1), (2, 'pokemon:base1-58', 'mainboard', 2);)");
  // Two other printings cover part of the need for Lightning Bolt: the decks want 2 + 2 = 4, and
  // these two copies count whatever their foil or condition, leaving 2 missing. The four copies of
  // counter-mh2 meet their need exactly, so that card is not listed.
  app.add("bolt-2x2");
  app.add("bolt-lea", 1, {{"foil", true}, {"condition", "HP"}});
  app.add("counter-mh2", 4);
  app.add("opt-xln", 1);
  // Rows run from most to fewest missing and then by name, which puts Jace before Krenko at one
  // each. Sideboard and maybeboard cards create no need.
  Json want = Json::array({
      {{"name", "Lightning Bolt"}, {"needed", 4}, {"owned", 2}, {"missing", 2}},
      {{"name", "Jace, the Mind Sculptor"}, {"needed", 1}, {"owned", 0}, {"missing", 1}},
      {{"name", "Krenko, Mob Boss"}, {"needed", 1}, {"owned", 0}, {"missing", 1}},
  });
  EXPECT_EQ(app.ok("missing_cards"), want);
  // Pikachu sits in an mtg deck, yet it is reported here and not above: the game of the card
  // decides, not that of the deck.
  app.set_game("pokemon");
  EXPECT_EQ(app.ok("missing_cards"), Json::array({{{"name", "Pikachu"}, {"needed", 2}, {"owned", 0}, {"missing", 2}}}));
}

// The cards the decks miss as the statement grouping the whole collection per card gave them (the
// form the look-ups per needed card replace), read the same way.
Json grouped_missing_cards(db::Connection& c, const std::string& game) {
  // Needs and owned copies are summed per oracle_id before they are joined, so several printings
  // cannot multiply each other's quantities. The LEFT JOIN keeps cards of which no copy is owned,
  // and COALESCE turns their missing sum into 0; otherwise the comparison with NULL would drop
  // them.
  auto st = c.prepare(
                 "WITH needed AS ( SELECT p.oracle_id AS oid, MAX(p.name) AS name, SUM(dc.quantity) AS need FROM "
                 "deck_cards dc CROSS JOIN card_printings p ON p.scryfall_id = dc.scryfall_id WHERE dc.category IN "
                 "('mainboard','commander') AND p.game = ?1 GROUP BY p.oracle_id ), owned AS ( SELECT o.oracle_id AS "
                 "oid, SUM(ci.quantity) AS have FROM collection_items ci CROSS JOIN owned_printings o ON "
                 "o.scryfall_id = ci.scryfall_id WHERE o.game = ?1 GROUP BY o.oracle_id ) SELECT needed.name, "
                 "needed.need, COALESCE(owned.have, 0) FROM needed LEFT JOIN owned ON owned.oid = needed.oid WHERE "
                 "needed.need > COALESCE(owned.have, 0) ORDER BY (needed.need - COALESCE(owned.have,0)) DESC, "
                 "needed.name")
                .value();
  st.bind(1, game);
  std::vector<MissingCard> out;
  while (st.step().value())
    out.push_back({st.get_text(0), st.get_int(1), st.get_int(2), st.get_int(1) - st.get_int(2)});
  return out;
}

TEST(Valuation, MissingCardsAreWhatTheGroupedStatementGave) {
  // Cards of several printings (two cards of one name), in decks of two games in every category, owned
  // in some printings in several entries, some printings without a catalogue row; missing counts that
  // tie.
  CollectionApp app;
  std::vector<std::string> ids;
  {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    db::Connection& c = **db;
    std::vector<std::string> numbers;
    for (int i = 1; i <= 90; ++i) numbers.push_back(std::to_string(i));
    ids = test::add_test_set(c, "mtg", "NED", "Needed", numbers);
    for (const std::string& id : test::add_test_set(c, "pokemon", "PKN", "Pokemon", {"1", "2", "3", "4"}))
      ids.push_back(id);
    // Printings 1 to 3 become one card, and so do 4 and 5, while 10 and 11 share a name but remain
    // two cards. Grouping by name instead of oracle_id would wrongly merge the last pair.
    ASSERT_TRUE(c.exec("UPDATE card_printings SET oracle_id = 'o-NED-1' WHERE scryfall_id IN ('NED-2', 'NED-3'); "
                       "UPDATE card_printings SET oracle_id = 'o-NED-4' WHERE scryfall_id = 'NED-5'; "
                       "UPDATE card_printings SET name = 'Needed 10' WHERE scryfall_id = 'NED-11'; "
                       "INSERT INTO decks (id, name, game, created_at, updated_at) VALUES (1, 'A', 'mtg', 'x', 'x'), "
                       "(2, 'B', 'mtg', 'x', 'x'), (3, 'C', 'pokemon', 'x', 'x')")
                    .ok());
    // The fixed seed repeats the same draws on each run, so a mismatch can be reproduced.
    std::mt19937 rng(5);
    // "mainboard" appears twice to be drawn more often; three of the five slots create a need.
    const char* categories[] = {"mainboard", "commander", "sideboard", "maybeboard", "mainboard"};
    auto card =
        c.prepare("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (?1, ?2, ?3, ?4)").value();
    for (int i = 0; i < 160; ++i) {
      const std::string& id = ids[rng() % ids.size()];
      const int64_t deck = id.starts_with("pokemon:") ? 3 : 1 + static_cast<int64_t>(rng() % 2);
      ASSERT_TRUE(card.execute(deck, id, std::string(categories[rng() % 5]), static_cast<int64_t>(1 + rng() % 4)).ok());
    }
    // Nine more copies wanted of one Pokémon card make a shortage likely in that game, which the
    // emptiness check below requires.
    ASSERT_TRUE(card.execute(int64_t{3}, std::string("pokemon:PKN-1"), std::string("mainboard"), int64_t{9}).ok());
    std::vector<test::OwnedCopy> copies;
    for (int i = 0; i < 120; ++i)
      copies.push_back({ids[rng() % ids.size()], static_cast<int64_t>(1 + rng() % 3), "NM", rng() % 2 == 0});
    test::add_collection(c, copies);
    // Enforcement is off only for this deletion, so deck and collection rows can go on pointing at
    // printings that no longer exist. Such rows find no partner in the joins and must drop out of
    // both results alike.
    ASSERT_TRUE(c.exec("PRAGMA foreign_keys = OFF; DELETE FROM card_printings WHERE scryfall_id IN ('NED-8', "
                       "'NED-80'); PRAGMA foreign_keys = ON")
                    .ok());
  }
  for (const char* game : {"mtg", "pokemon", "lorcana"}) {
    app.set_game(game);
    Json want;
    {
      auto db = app.state().db.lock();
      ASSERT_TRUE(db.ok());
      want = grouped_missing_cards(**db, game);
    }
    // Guards against an empty comparison: both games with decks must miss something, and lorcana,
    // which has no cards here, must miss nothing.
    EXPECT_EQ(want.empty(), std::string(game) == "lorcana") << game;
    // Comparing the dumped text checks the order of the rows as well as their values.
    EXPECT_EQ(app.ok("missing_cards").dump(), want.dump()) << game;
  }
}

TEST(Valuation, OwnedQuantitiesCoverEveryGame) {
  CollectionApp app;
  EXPECT_EQ(app.ok("owned_oracle_quantities"), Json::object());
  app.add("bolt-m10", 2);
  app.add("bolt-m10", 1, {{"condition", "LP"}});
  app.add("bolt-lea", 3);
  app.add("pokemon:base1-58", 1);
  // Nothing is owned in this game, so a reply limited to the chosen game would be empty.
  app.set_game("lorcana");
  // One member per card, however many entries and printings it has.
  Json got = app.ok("owned_oracle_quantities");
  EXPECT_EQ(got.size(), 2u);
  // Two conditions of one printing and a second printing add up to 2 + 1 + 3 = 6.
  EXPECT_EQ(got["o-bolt"], 6);
  EXPECT_EQ(got["pokemon:pikachu"], 1);
  EXPECT_EQ(got.dump(), R"({"o-bolt":6,"pokemon:pikachu":1})");  // in card id order
}

// The owned copies per card as a tree of one member per card gave them (the form the written text
// replaces), dumped as the transports dump a reply: the text must not change by a byte.
TEST(Valuation, OwnedQuantitiesTextIsWhatTheTreeGave) {
  CollectionApp app;
  {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    db::Connection& c = **db;
    std::vector<std::string> numbers;
    for (int i = 1; i <= 40; ++i) numbers.push_back(std::to_string(i));
    // Card ids with quotes, a backslash, letters beyond ASCII and a control character, which order by
    // their bytes.
    std::vector<std::string> ids = test::add_test_set(c, "mtg", "GEN", "Generated", numbers);
    // The quote, the backslash and the tab cannot stand raw inside a JSON string, so writing the
    // text by hand must escape them just as the dump does.
    for (const char* code : {"Q\"\\", "\xc3\x9cn", "T\t", "zz\xe2\x82\xac"}) {
      for (const std::string& id : test::add_test_set(c, "mtg", code, std::string("Odd ") + code, {"1", "2"}))
        ids.push_back(id);
    }
    // Several printings of one card.
    ASSERT_TRUE(c.exec("UPDATE card_printings SET oracle_id = 'o-GEN-1' WHERE scryfall_id IN ('GEN-2', 'GEN-3')").ok());
    std::mt19937 rng(11);
    std::vector<test::OwnedCopy> copies;
    for (int i = 0; i < 300; ++i)
      copies.push_back({ids[rng() % ids.size()], static_cast<int64_t>(1 + rng() % 5), "NM", rng() % 2 == 0});
    // One card of another game shows that the text is not limited to mtg.
    copies.push_back({"pokemon:base1-58", 2});
    test::add_collection(c, copies);
  }
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  // Casting the id to BLOB makes SQLite compare raw bytes, whatever collation the column has.
  auto st = (*db)->prepare(
      "SELECT p.oracle_id, SUM(ci.quantity) FROM collection_items ci JOIN card_printings p ON p.scryfall_id = "
      "ci.scryfall_id "
      "GROUP BY p.oracle_id ORDER BY CAST(p.oracle_id AS BLOB)");
  ASSERT_TRUE(st.ok());
  Json tree = Json::object();
  while (st->step().value()) tree[st->get_text(0)] = st->get_int(1);
  // The plain set yields at most 38 cards after the merge, and the Pokémon card makes 39, so more
  // than 40 members prove that some of the odd ids are present.
  EXPECT_GT(tree.size(), 40u);
  const auto written = owned_quantities_by_card(**db);
  ASSERT_TRUE(written.ok()) << written.error().display();
  EXPECT_EQ(written->text, json_text(tree));
}

}  // namespace
}  // namespace tcg
