/*
 * Runs the deck tools for comparison, buildability, printing choice and basic lands through a test
 * application, and checks both their JSON replies and the deck rows they leave behind. A test
 * fills decks with printing ids, seeds the collection, prices or triggers by SQL where it needs
 * them, calls a tool by name and then reads the deck back. Google Test builds the fixture anew for
 * every test, so nothing held in it carries over, but within one test the state piles up and
 * several steps rely on what the step before them left.
 */
#include <gtest/gtest.h>

#include "decks/deck_app.hpp"

namespace tcg {
namespace {

class DeckTools : public ::testing::Test {
 protected:
  test::DeckApp app;

  // Rows written here belong to the collection as a whole and not to a deck, so decks made later
  // in the same test can draw on them too.
  void own(const std::string& printing, int64_t quantity) {
    app.exec("INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('" + printing + "', " +
             std::to_string(quantity) + ", '2024-01-01T00:00:00+00:00')");
  }
  // Flattens the list to "name a/b" strings so that one comparison checks names, quantities and
  // order. dump() writes an integer as 3 and a floating number as 3.0, so the type of the number
  // is checked as well.
  static std::vector<std::string> rows_of(const Json& list) {
    std::vector<std::string> out;
    for (const auto& r : list)
      out.push_back(r["name"].get<std::string>() + " " + r["qty_a"].dump() + "/" + r["qty_b"].dump());
    return out;
  }
  // Entries of extra are written over the two standard arguments, so a key present in both takes
  // its value from extra.
  Json optimize(int64_t deck, const std::string& criterion, Json extra = Json::object()) {
    Json args{{"deckId", deck}, {"criterion", criterion}};
    for (auto it = extra.begin(); it != extra.end(); ++it) args[it.key()] = it.value();
    return app.ok("optimize_deck_printings", args);
  }
};

TEST_F(DeckTools, CompareByCardAcrossPrintingsAndMainCategories) {
  const int64_t a = app.new_deck("Alpha");
  // Two printings of Lightning Bolt, 2 + 1 copies, have to come out as one card with quantity 3.
  app.set(a, "bolt-m10", "mainboard", 2);
  app.set(a, "bolt-lea", "mainboard", 1);
  app.set(a, "opt-xln", "mainboard", 4);
  app.set(a, "counter-mh2", "commander", 1);
  const int64_t b = app.new_deck("Beta");
  // A commander entry still matches the other deck's mainboard copies, while sideboard cards are
  // left out. That is why Opt is reported as 4/0 although both decks hold four.
  app.set(b, "bolt-m10", "commander", 2);
  app.set(b, "opt-xln", "sideboard", 4);
  app.set(b, "goyf-fut", "mainboard", 1);
  const Json c = app.ok("compare_decks", Json{{"aId", a}, {"bId", b}});
  EXPECT_EQ(c["deck_a"], "Alpha");
  EXPECT_EQ(c["deck_b"], "Beta");
  EXPECT_EQ(rows_of(c["shared"]), (std::vector<std::string>{"Lightning Bolt 3/2"}));
  EXPECT_EQ(rows_of(c["only_a"]), (std::vector<std::string>{"Counterspell 1/0", "Opt 4/0"}));
  EXPECT_EQ(rows_of(c["only_b"]), (std::vector<std::string>{"Tarmogoyf 0/1"}));
  EXPECT_DOUBLE_EQ(c["value_a"].get<double>(), 7.9);  // 3 bolts at the cheaper 2.50, 4 Opt at 0.10
  EXPECT_DOUBLE_EQ(c["value_b"].get<double>(), 25.0);
  // The shared value takes the smaller quantity: min(3, 2) = 2 bolts at 2.50.
  EXPECT_DOUBLE_EQ(c["shared_value"].get<double>(), 5.0);

  const Json self = app.ok("compare_decks", Json{{"aId", a}, {"bId", a}});
  EXPECT_TRUE(self["only_a"].empty());
  EXPECT_TRUE(self["only_b"].empty());
  EXPECT_EQ(self["value_a"], self["shared_value"]);
  EXPECT_EQ(self["value_b"], self["shared_value"]);

  // Unknown ids do not fail here: the reply carries names made from the ids and empty lists.
  // optimize_deck_basics, in contrast, reports an error for an unknown deck.
  const Json none = app.ok("compare_decks", Json{{"aId", 17}, {"bId", 18}});
  EXPECT_EQ(none["deck_a"], "Deck 17");
  EXPECT_EQ(none["deck_b"], "Deck 18");
  EXPECT_TRUE(none["shared"].empty());
  EXPECT_EQ(none["value_a"], 0.0);
}

TEST_F(DeckTools, BuildabilityAgainstTheWholeCollection) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-m10", "mainboard", 4);
  app.set(d, "counter-mh2", "mainboard", 3);
  app.set(d, "goyf-fut", "commander", 2);
  app.set(d, "charm-rtr", "mainboard", 3);
  // These four stay out of the sum: 4 + 3 + 2 + 3 = 12 cards are to be built.
  app.set(d, "opt-xln", "sideboard", 4);
  // The half cent tells apart rounding the unit price and rounding the cost: two missing charms
  // cost 2 × 0.335 = 0.67, while two at the displayed 0.34 would give 0.68.
  app.exec("UPDATE prices SET usd = 0.335 WHERE scryfall_id = 'charm-rtr'");
  // Ownership is matched by card, so LEA bolts cover the M10 ones, and surplus copies do not help
  // other cards: min(6, 4) + 1 + 1 + 0 = 6 owned.
  own("bolt-lea", 6);
  own("counter-mh2", 1);
  own("charm-rtr", 1);
  const Json r = app.ok("deck_buildability", Json{{"deckId", d}});
  EXPECT_EQ(r["total_cards"], 12);
  EXPECT_EQ(r["owned_cards"], 6);
  EXPECT_DOUBLE_EQ(r["buildable_pct"].get<double>(), 50.0);
  // Counts the cards that fall short, not the copies, of which 2 + 2 + 2 = 6 are missing.
  EXPECT_EQ(r["missing_count"], 3);
  EXPECT_DOUBLE_EQ(r["missing_cost_usd"].get<double>(), 40.67);
  std::vector<std::string> rows;
  for (const auto& m : r["missing"])
    rows.push_back(m["name"].get<std::string>() + " " + m["needed"].dump() + " " + m["owned"].dump() + " " +
                   m["missing"].dump() + " " + m["unit_usd"].dump() + " " + m["cost"].dump());
  // The order runs from the highest total cost to the lowest, so Counterspell at 0.0 comes last.
  EXPECT_EQ(rows, (std::vector<std::string>{"Tarmogoyf 2 0 2 20.0 40.0", "Azorius Charm 3 1 2 0.34 0.67",
                                            "Counterspell 3 1 2 0.0 0.0"}));

  const int64_t partly = app.new_deck();
  app.set(partly, "elves-dom", "mainboard", 9);
  own("elves-dom", 7);
  // 7 of 9 is 77.78 percent, rounded to one decimal.
  EXPECT_DOUBLE_EQ(app.ok("deck_buildability", Json{{"deckId", partly}})["buildable_pct"].get<double>(), 77.8);

  const int64_t side = app.new_deck();
  app.set(side, "opt-xln", "sideboard", 4);
  const Json empty = app.ok("deck_buildability", Json{{"deckId", side}});
  // With nothing but a sideboard the total is zero, and the percentage must be 0 instead of the
  // result of a division by zero.
  EXPECT_EQ(empty["total_cards"], 0);
  EXPECT_EQ(empty["buildable_pct"], 0.0);
  EXPECT_TRUE(empty["missing"].empty());
}

TEST_F(DeckTools, PrintingsByCriterion) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-lea", "mainboard", 1);
  app.set(d, "serra-dom", "token", 1);
  struct Case {
    const char* criterion;
    const char* bolt;
  };
  // The cases run in order on one deck, each starting from the printing the previous one chose.
  // Letter case makes no difference, but the leading space is not trimmed: " newest" moves the
  // bolt from 2X2 to M10, the same choice as "cheapest".
  const Case cases[] = {{"OLDEST", "bolt-lea"}, {"cheapest", "bolt-m10"}, {"most_expensive", "bolt-lea"},
                        {"newest", "bolt-2x2"}, {" newest", "bolt-m10"},  {"Expensive", "bolt-lea"}};
  for (const auto& c : cases) {
    optimize(d, c.criterion);
    EXPECT_EQ(app.text("SELECT scryfall_id FROM deck_cards WHERE deck_id = " + std::to_string(d) +
                       " AND category = 'mainboard'"),
              c.bolt)
        << c.criterion;
  }
  // Tokens move too (both Serra Angels cost the card's 150.00: the newest wins the tie), but count for no value.
  EXPECT_EQ(app.text("SELECT scryfall_id FROM deck_cards WHERE category = 'token'"), "serra-dom");
  const Json r = optimize(d, "cheapest");
  // Both rows move, the token included, yet the 400.00 before the run is the LEA bolt alone.
  EXPECT_EQ(r["swapped"], 2);
  EXPECT_DOUBLE_EQ(r["value_before"].get<double>(), 400.0);
  EXPECT_DOUBLE_EQ(r["value_after"].get<double>(), 2.5);
  // Repeating the run must settle the angels' price tie the same way, or the token would be
  // swapped again.
  EXPECT_EQ(optimize(d, "cheapest")["swapped"], 0);
}

TEST_F(DeckTools, PrintingsMergeRowsAndHonourTheFilters) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-lea", "mainboard", 1);
  app.set(d, "bolt-2x2", "mainboard", 2);
  app.set(d, "thopter-atq", "mainboard", 1);
  // Rows are counted, not copies: one LEA and two 2X2 bolts make two swaps. Both land on the same
  // printing, so their quantities are added up to 3 in a single row.
  EXPECT_EQ(optimize(d, "cheapest")["swapped"], 2);
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"mainboard bolt-m10 3", "mainboard thopter-atq 1"}));

  // Only owned printings: none owned keeps the printing; an owned one is taken even when dearer.
  optimize(d, "cheapest", {{"limitToCollection", true}});
  EXPECT_EQ(app.rows(d)[0], "mainboard bolt-m10 3");
  own("bolt-lea", 1);
  // One owned copy is enough for all three to move to that printing. A null filter is accepted
  // like one that was not sent.
  optimize(d, "cheapest", {{"limitToCollection", true}, {"requirePriced", nullptr}});
  EXPECT_EQ(app.rows(d)[0], "mainboard bolt-lea 3");
  // An unpriced printing is never chosen when a price is required.
  app.set(d, "elves-dom", "mainboard", 1);
  // The bolts are already on their dearest printing, and the other two rows keep the printings
  // they have.
  EXPECT_EQ(optimize(d, "expensive", {{"requirePriced", true}})["swapped"], 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM deck_cards WHERE scryfall_id IN ('elves-dom','thopter-atq')"), 2);
}

TEST_F(DeckTools, BasicsFollowTheColouredSymbols) {
  const int64_t d = app.new_deck();
  app.set(d, "island-lea", "mainboard", 10);
  app.set(d, "mountain-dom", "mainboard", 7);
  app.set(d, "counter-mh2", "mainboard", 3);  // U 6
  app.set(d, "bolt-m10", "mainboard", 3);     // R 3
  app.set(d, "niv-war", "commander", 1);      // the commander's pips do not count
  app.set(d, "plains-lea", "sideboard", 2);   // nor do other categories
  const Json plan = app.ok("optimize_deck_basics", Json{{"deckId", d}});
  EXPECT_EQ(plan["changed"], true);
  EXPECT_EQ(plan["total"], 17);
  // The 17 basics are shared out by 6 blue and 3 red symbols: 17 × 6/9 = 11.33 and 17 × 3/9 =
  // 5.67, which become 11 and 6 so that the total stays 17.
  EXPECT_EQ(plan["counts"], Json::parse(R"([["Island",11],["Mountain",6]])"));
  // The new counts go to the printings the deck already used, LEA for Island and DOM for Mountain.
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"commander niv-war 1", "mainboard bolt-m10 3",
                                                   "mainboard counter-mh2 3", "mainboard island-lea 11",
                                                   "mainboard mountain-dom 6", "sideboard plains-lea 2"}));
}

TEST_F(DeckTools, BasicsEdgeCases) {
  // One basic over three colours of equal weight goes to the first of them.
  const int64_t one = app.new_deck();
  // The single Island is replaced by a Plains, so the kind of basic already in the deck has no
  // claim to stay.
  app.set(one, "island-dom", "mainboard", 1);
  app.set(one, "niv-war", "mainboard", 1);
  EXPECT_EQ(app.ok("optimize_deck_basics", Json{{"deckId", one}})["counts"], Json::parse(R"([["Plains",1]])"));

  const int64_t colourless = app.new_deck();
  app.set(colourless, "island-dom", "mainboard", 5);
  // No coloured symbol means no weights to divide by, so the five Islands stay and counts is
  // empty.
  app.set(colourless, "solring-c21", "mainboard", 1);
  const Json none = app.ok("optimize_deck_basics", Json{{"deckId", colourless}});
  EXPECT_EQ(none["changed"], false);
  EXPECT_EQ(none["total"], 5);
  EXPECT_TRUE(none["counts"].empty());
  EXPECT_EQ(app.rows(colourless), (std::vector<std::string>{"mainboard island-dom 5", "mainboard solring-c21 1"}));

  const int64_t no_basics = app.new_deck();
  app.set(no_basics, "bolt-m10", "mainboard", 4);
  EXPECT_EQ(app.ok("optimize_deck_basics", Json{{"deckId", no_basics}})["total"], 0);

  EXPECT_EQ(app.fails("optimize_deck_basics", Json{{"deckId", 999}}), "database error: Query returned no rows");
  // The game is set before the deck is made, since new_deck is given none here.
  app.set_game("pokemon");
  const int64_t pokemon = app.new_deck();
  app.set(pokemon, "pokemon:base1-58", "mainboard", 4);
  EXPECT_EQ(app.fails("optimize_deck_basics", Json{{"deckId", pokemon}}),
            "invalid input: basic-land optimization is only for Magic decks");
  EXPECT_EQ(app.rows(pokemon), (std::vector<std::string>{"mainboard pokemon:base1-58 4"}));
}

TEST_F(DeckTools, BasicsChangeNothingWhenANeededPrintingIsMissing) {
  app.exec("DELETE FROM card_printings WHERE name = 'Swamp'");
  const int64_t d = app.new_deck();
  app.set(d, "island-lea", "mainboard", 6);
  app.set(d, "counter-mh2", "mainboard", 1);
  app.exec(
      "INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, game, updated_at) VALUES "
      "('o-dark', 'Dark Ritual', '{B}', 1, 'Instant', 'mtg', 'x')");
  app.exec(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, game) VALUES "
      "('dark-lea', 'o-dark', 'Dark Ritual', 'LEA', 'mtg')");
  // Four black symbols against Counterspell's two would turn the 6 Islands into 2 Islands and 4
  // Swamps, so a Swamp printing is needed.
  app.set(d, "dark-lea", "mainboard", 4);
  const std::string error = app.fails("optimize_deck_basics", Json{{"deckId", d}});
  EXPECT_EQ(error, "invalid input: no Magic printing of Swamp is in the card database; the deck was left as it was");
  EXPECT_EQ(app.rows(d),
            (std::vector<std::string>{"mainboard counter-mh2 1", "mainboard dark-lea 4", "mainboard island-lea 6"}));
}

// A write refused half-way through takes back every change of the same run.
TEST_F(DeckTools, BothOptimisersWriteAllOrNothing) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-lea", "mainboard", 1);
  app.set(d, "serra-dom", "token", 1);
  app.set(d, "island-lea", "mainboard", 6);
  app.set(d, "mountain-dom", "mainboard", 4);
  // Blue 4 against red 1 asks for 8 Islands and 2 Mountains instead of 6 and 4, so the basics run
  // has something to write.
  app.set(d, "counter-mh2", "mainboard", 2);
  app.set(d, "bolt-m10", "sideboard", 1);
  // The snapshot and the deck come before the triggers, because filling the deck inserts an Island
  // row itself.
  const std::vector<std::string> before = app.rows(d);
  // To the oldest printings, the sideboard's Lightning Bolt moves last, after the token and the main
  // deck's cards; the basics insert Island after deleting both basics.
  app.exec(
      "CREATE TRIGGER refuse_sideboard BEFORE UPDATE ON deck_cards WHEN NEW.category = 'sideboard' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  app.exec(
      "CREATE TRIGGER refuse_island BEFORE INSERT ON deck_cards WHEN NEW.scryfall_id LIKE 'island%' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(app.fails("optimize_deck_printings", Json{{"deckId", d}, {"criterion", "oldest"}}),
            "database error: refused");
  // In SQLite, RAISE(ABORT) undoes just the refused statement and leaves the transaction open. The
  // token's earlier move disappears only if the tool rolls back the whole run.
  EXPECT_EQ(app.rows(d), before);
  EXPECT_EQ(app.fails("optimize_deck_basics", Json{{"deckId", d}}), "database error: refused");
  EXPECT_EQ(app.rows(d), before);
}

}  // namespace
}  // namespace tcg
