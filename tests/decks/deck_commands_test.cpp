/*
 * Runs the deck commands through the command table of a started app and compares their JSON
 * answers, their error texts and the rows they leave behind. Most tests make a deck, fill it
 * through commands and then read it back both as a command answer and straight from the database.
 * Direct SQL is used where a state cannot be reached by a command, such as a NULL format or a
 * quantity that is text. Several tests also follow what an edit does to the deck's own row, namely
 * its colour identity and its time of last change.
 */
#include <gtest/gtest.h>

#include "decks/deck_app.hpp"
#include "decks/deck_records.hpp"

namespace tcg {
namespace {

using test::strings;

// Each test gets its own app and database, which is why some queries below can look up a printing
// without naming the deck.
class DeckCommands : public ::testing::Test {
 protected:
  test::DeckApp app;
};

TEST(DeckRecords, SplitTagsNormalises) {
  // Tags are trimmed, blanks dropped, duplicates removed without regard to case, and the rest
  // sorted by lower-case form. The first spelling wins: "B,a,A" keeps a and B. A no-break space
  // counts as blank. In UTF-8 the first byte of é is above z, so zèbre comes before Éclair.
  const std::pair<std::optional<std::string>, std::vector<std::string>> cases[] = {
      {"ramp,Removal,, ramp ,draw", {"draw", "ramp", "Removal"}},
      {std::nullopt, {}},
      {"", {}},
      {"B,a,A", {"a", "B"}},
      {"Ramp, ramp", {"Ramp"}},
      {" \u00a0,\t", {}},
      {"Éclair,éclair,zèbre", {"zèbre", "Éclair"}},  // byte order of the lower-case forms
  };
  for (const auto& [text, tags] : cases) EXPECT_EQ(split_tags(text), tags) << text.value_or("(null)");
}

TEST_F(DeckCommands, EntriesOrderedByCategoryThenNameWithPricesOfTheCurrency) {
  const int64_t d = app.new_deck();
  // The rows go in out of order, so the order read back cannot be that of insertion.
  app.set(d, "bolt-m10", "sideboard", 1);
  app.set(d, "krenko-m13", "commander", 1);
  app.set(d, "opt-xln", "mainboard", 2);
  app.set(d, "counter-mh2", "mainboard", 1);
  app.set(d, "thopter-atq", "mainboard", 1);
  std::vector<std::string> order;
  for (const auto& e : app.entries(d))
    order.push_back(e["category"].get<std::string>() + " " + e["card"]["name"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"commander Krenko, Mob Boss", "mainboard Counterspell", "mainboard Opt",
                                             "mainboard Ornithopter", "sideboard Lightning Bolt"}));
  // Fetches the deck again on each call, so a change of currency shows at once. The pair is the
  // normal and the foil price.
  auto price_of = [&](const char* name) {
    for (const auto& e : app.entries(d))
      if (e["card"]["name"] == name) return std::make_pair(e["card"]["usd"], e["card"]["usd_foil"]);
    return std::make_pair(Json(), Json());
  };
  EXPECT_EQ(price_of("Lightning Bolt"), std::make_pair(Json(2.5), Json(10.0)));
  EXPECT_EQ(price_of("Ornithopter"), std::make_pair(Json(), Json()));  // no price row: nulls, still an entry
  app.set_currency("eur");
  // The fields keep the names usd and usd_foil whatever the currency; only the numbers change.
  EXPECT_EQ(price_of("Lightning Bolt"), std::make_pair(Json(2.0), Json(8.0)));
  app.set_currency("tix");
  // Both fields get the same tix price.
  EXPECT_EQ(price_of("Lightning Bolt"), std::make_pair(Json(0.5), Json(0.5)));
  // An unknown code falls back to the dollar prices.
  app.set_currency("gold");
  EXPECT_EQ(price_of("Lightning Bolt"), std::make_pair(Json(2.5), Json(10.0)));
  // A row whose card is missing from the catalogue is no entry, but still a row.
  app.exec("PRAGMA foreign_keys = OFF");
  // The foreign key would refuse this row, hence the switch around it.
  app.exec("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (" + std::to_string(d) +
           ", 'gone', 'mainboard', 1)");
  app.exec("PRAGMA foreign_keys = ON");
  EXPECT_EQ(app.deck(d)["entries"].size(), 5u);
  EXPECT_EQ(app.rows(d).size(), 6u);
}

TEST_F(DeckCommands, CreateListUpdateDeleteAndOpen) {
  // The blanks around the name are trimmed before it is stored.
  const Json made = app.ok("create_deck", Json{{"deck", {{"name", "  Burn  "}, {"format", "modern"}}}});
  EXPECT_EQ(made["name"], "Burn");
  EXPECT_EQ(made["description"], nullptr);
  EXPECT_EQ(made["color_identity"], "[]");
  // Equal to the last digit, so both columns come from one reading of the clock.
  EXPECT_EQ(made["created_at"], made["updated_at"]);
  std::vector<std::string> keys;
  for (auto it = made.begin(); it != made.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "format", "description", "color_identity", "game",
                                            "cover_image", "created_at", "updated_at"}));
  EXPECT_EQ(app.fails("create_deck", Json{{"deck", {{"name", " \t "}, {"format", "modern"}}}}),
            "invalid input: deck name is required");
  EXPECT_EQ(app.fails("create_deck", Json{{"deck", {{"name", "x"}}}}),
            "invalid args `deck` for command `create_deck`: missing field `format`");

  // The active game decides three things here: the game stored on a new deck, its starting
  // categories, and which decks list_decks shows.
  app.set_game("yugioh");
  const int64_t ygo = app.new_deck("Dragons");
  EXPECT_EQ(app.deck(ygo)["deck"]["game"], "yugioh");
  EXPECT_EQ(app.text("SELECT group_concat(name || sort_order, ',') FROM deck_categories WHERE deck_id = " +
                     std::to_string(ygo)),
            "mainboard0,extra1,sideboard2");
  // Only Dragons is listed, as Burn was made under the other game.
  EXPECT_EQ(app.ok("list_decks").size(), 1u);
  app.set_game("mtg");
  const int64_t other = app.new_deck("Other");
  EXPECT_EQ(app.text("SELECT group_concat(name, ',') FROM deck_categories WHERE deck_id = " + std::to_string(other)),
            "mainboard,sideboard,maybeboard");
  // Two decks made moments apart could share a time. Ageing one of them makes the order of the
  // list, latest change first, certain.
  app.exec("UPDATE decks SET updated_at = '2020-01-01T00:00:00+00:00' WHERE id = " + std::to_string(other));
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& d : app.ok("list_decks")) out.push_back(d["name"]);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Burn", "Other"}));

  // A null name means leave it alone, not clear it, so only the format changes.
  app.ok("update_deck", Json{{"deckId", other}, {"format", "legacy"}, {"name", nullptr}});
  const Json updated = app.deck(other)["deck"];
  EXPECT_EQ(updated["format"], "legacy");
  EXPECT_EQ(updated["name"], "Other");
  // The update also stamped the deck, which brings it to the front.
  EXPECT_EQ(names(), (std::vector<std::string>{"Other", "Burn"}));
  // Updating or deleting a deck that is not there succeeds with null, whereas get_deck reports it
  // as not found.
  EXPECT_EQ(app.ok("update_deck", Json{{"deckId", 999}, {"name", "x"}}), nullptr);

  const Json empty = app.deck(other);
  EXPECT_TRUE(empty["entries"].empty());
  EXPECT_EQ(empty["stats"]["total_cards"], 0);
  EXPECT_EQ(app.ok("delete_deck", Json{{"deckId", other}}), nullptr);
  EXPECT_EQ(app.fails("get_deck", Json{{"deckId", other}}), "not found: deck " + std::to_string(other));
  EXPECT_EQ(app.ok("delete_deck", Json{{"deckId", other}}), nullptr);
}

TEST_F(DeckCommands, StampsComeFromTheStatesClock) {
  // The commands take "now" from the state's clock, so a test (or a replayed run) sees its own time.
  using namespace std::chrono;
  TimePoint at = sys_days{2030y / 3 / 4} + 5h + 6min + 7s + 250ms;
  // The clock reads the local variable by reference, so moving that variable on moves the app's
  // time.
  app.state().clock = [&] { return at; };
  const int64_t d = app.new_deck("Timed");
  // The 250 ms come out as three fraction digits, and the zone is written +00:00, not Z.
  EXPECT_EQ(app.deck(d)["deck"]["created_at"], "2030-03-04T05:06:07.250+00:00");
  at += 1h;
  app.ok("update_deck", Json{{"deckId", d}, {"name", "Timed again"}});
  // An update takes a fresh reading, one hour on, instead of reusing the time of creation.
  EXPECT_EQ(app.deck(d)["deck"]["updated_at"], "2030-03-04T06:06:07.250+00:00");
}

TEST_F(DeckCommands, BlankNameRefusedBeforeTheLock) {
  {
    // The inner block gives the lock back before the commands run. The poisoned state stays
    // behind, so whichever command asks for the lock after this fails.
    auto db = app.state().db.lock();
    db->poison();
  }
  // Getting the name error and not the lock error shows that the name is checked first. The valid
  // name that follows does reach the lock.
  EXPECT_EQ(app.fails("create_deck", Json{{"deck", {{"name", "  "}, {"format", "x"}}}}),
            "invalid input: deck name is required");
  EXPECT_EQ(app.fails("create_deck", Json{{"deck", {{"name", "ok"}, {"format", "x"}}}}),
            "state is locked or unavailable");
  // The same holds for a deck code: it is decoded before the database is touched.
  EXPECT_EQ(app.fails("import_deck_code", Json{{"code", "%%%"}}), "invalid input: not a valid Tallowmere deck code");
}

TEST_F(DeckCommands, NullFormatReadsAsCasual) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-m10", "mainboard", 4);
  // A NULL format has to be written directly; each place that reads a deck must then cope with it,
  // and the calls below go through them one by one.
  app.exec("UPDATE decks SET format = NULL WHERE id = " + std::to_string(d));
  EXPECT_EQ(app.ok("list_decks")[0]["format"], "casual");
  const Json detail = app.deck(d);
  EXPECT_EQ(detail["deck"]["format"], "casual");
  EXPECT_EQ(detail["stats"]["legality"]["messages"].back(), "Casual format — no legality constraints enforced.");
  app.set(d, "opt-xln", "mainboard", 1);  // the colour-identity refresh reads the deck too
  // Red from the Bolt and blue from Opt, with the letters in alphabetical order.
  EXPECT_EQ(app.text("SELECT color_identity FROM decks WHERE id = " + std::to_string(d)), R"(["R","U"])");
  EXPECT_TRUE(app.ok("export_deck_code", Json{{"deckId", d}}).get<std::string>().rfind("TMDECK1:", 0) == 0);
  EXPECT_EQ(app.ok("duplicate_deck", Json{{"deckId", d}})["format"], "casual");
}

TEST_F(DeckCommands, SetAndIncrementRows) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-m10", "mainboard", 3);
  // Setting replaces the quantity and does not add to it: 5, not 8.
  app.set(d, "bolt-m10", "mainboard", 5);
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"mainboard bolt-m10 5"}));
  // A quantity of zero or less deletes the row, and doing so when there is no row is no error.
  app.set(d, "bolt-m10", "mainboard", 0);
  EXPECT_TRUE(app.rows(d).empty());
  app.set(d, "bolt-m10", "mainboard", -2);
  EXPECT_TRUE(app.rows(d).empty());

  // The command returns the quantity the row has afterwards.
  auto inc = [&](const char* printing, int64_t delta) {
    return app.ok("increment_deck_card",
                  Json{{"deckId", d}, {"scryfallId", printing}, {"category", "mainboard"}, {"delta", delta}});
  };
  EXPECT_EQ(inc("opt-xln", 1), 1);
  EXPECT_EQ(inc("opt-xln", -1), 0);
  EXPECT_TRUE(app.rows(d).empty());
  EXPECT_EQ(inc("opt-xln", 2), 2);
  // 2 - 5 would be -3; the row is deleted and the answer is 0, never a negative number.
  EXPECT_EQ(inc("opt-xln", -5), 0);
  EXPECT_TRUE(app.rows(d).empty());

  EXPECT_EQ(
      app.fails("set_deck_card",
                Json{{"entry", {{"deck_id", d}, {"scryfall_id", "nope"}, {"category", "mainboard"}, {"quantity", 1}}}}),
      "database error: FOREIGN KEY constraint failed");
  // An argument of the wrong type is refused while the arguments are read, and the message names
  // both the argument and the command.
  EXPECT_EQ(
      app.fails("set_deck_card", Json{{"entry", "x"}}),
      "invalid args `entry` for command `set_deck_card`: invalid type: string \"x\", expected struct UpdateDeckCard");
  // An edit of a deck that does not exist fails; nothing stays of it.
  EXPECT_EQ(
      app.fails(
          "set_deck_card",
          Json{{"entry", {{"deck_id", 999}, {"scryfall_id", "opt-xln"}, {"category", "mainboard"}, {"quantity", 1}}}}),
      "database error: FOREIGN KEY constraint failed");
  // With a negative delta there is no row to insert, so the foreign key is not what stops this.
  // The error comes from a query that finds nothing.
  EXPECT_EQ(app.fails("increment_deck_card",
                      Json{{"deckId", 999}, {"scryfallId", "opt-xln"}, {"category", "x"}, {"delta", -1}}),
            "database error: Query returned no rows");
}

TEST_F(DeckCommands, AFailedQuantityReadNeverAddsADuplicateRow) {
  const int64_t d = app.new_deck();
  // SQLite stores text in a number column when it cannot convert it, which gives a quantity that
  // exists but cannot be read as an integer.
  app.exec("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (" + std::to_string(d) +
           ", 'opt-xln', 'mainboard', 'many')");
  const std::string error = app.fails(
      "increment_deck_card", Json{{"deckId", d}, {"scryfallId", "opt-xln"}, {"category", "mainboard"}, {"delta", 1}});
  EXPECT_EQ(error.rfind("database error: Invalid column type Text", 0), 0u) << error;
  // Taking the failed read for "no such row" would insert a second row beside the first.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM deck_cards WHERE deck_id = " + std::to_string(d)), 1);
  app.fails("move_deck_card",
            Json{{"deckId", d}, {"scryfallId", "opt-xln"}, {"fromCategory", "mainboard"}, {"toCategory", "sideboard"}});
  // The move must not lose the row either: it is still in its old category.
  EXPECT_EQ(
      app.count("SELECT COUNT(*) FROM deck_cards WHERE deck_id = " + std::to_string(d) + " AND category = 'mainboard'"),
      1);
}

TEST_F(DeckCommands, MoveMergesIntoTheTargetRowAndKeepsItsLabels) {
  const int64_t d = app.new_deck();
  // Both rows hold the same printing with different labels, so it can be seen which set survives
  // the merge.
  app.set(d, "bolt-m10", "sideboard", 2);
  app.set(d, "bolt-m10", "mainboard", 1);
  app.ok("set_deck_card_tags",
         Json{{"deckId", d}, {"scryfallId", "bolt-m10"}, {"category", "mainboard"}, {"tags", {"burn"}}});
  app.ok("set_deck_card_category",
         Json{{"deckId", d}, {"scryfallId", "bolt-m10"}, {"category", "mainboard"}, {"customCategory", "Removal"}});
  app.ok("set_deck_card_tags",
         Json{{"deckId", d}, {"scryfallId", "bolt-m10"}, {"category", "sideboard"}, {"tags", {"side"}}});
  auto move = [&](const char* printing, const char* from, const char* to) {
    return app.ok("move_deck_card",
                  Json{{"deckId", d}, {"scryfallId", printing}, {"fromCategory", from}, {"toCategory", to}});
  };
  // 2 + 1 copies end up in the mainboard row. Its tag and custom category stay, and the sideboard
  // row's tag "side" goes with that row.
  EXPECT_EQ(move("bolt-m10", "sideboard", "mainboard"), nullptr);
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"mainboard bolt-m10 3"}));
  const Json e = app.deck(d)["entries"][0];
  EXPECT_EQ(e["tags"], Json({"burn"}));
  EXPECT_EQ(e["custom_category"], "Removal");
  move("bolt-m10", "mainboard", "maybeboard");  // no target row: the row itself moves, with its labels
  EXPECT_EQ(app.deck(d)["entries"][0]["tags"], Json({"burn"}));
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"maybeboard bolt-m10 3"}));

  // A marker that no clock could produce, so any new stamp differs from it.
  app.exec("UPDATE decks SET updated_at = 'old' WHERE id = " + std::to_string(d));
  EXPECT_EQ(move("opt-xln", "sideboard", "mainboard"), nullptr);  // nothing to move
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"maybeboard bolt-m10 3"}));
  // The deck is stamped even though the move found no row.
  EXPECT_NE(app.text("SELECT updated_at FROM decks WHERE id = " + std::to_string(d)), "old");
}

TEST_F(DeckCommands, ReplaceKeepsTheOldListWhenAPrintingIsUnknown) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-m10", "mainboard", 4);
  // Uses call instead of ok or fails, since both outcomes are wanted and each test reads them from
  // the result.
  auto replace = [&](Json cards) { return app.call("replace_deck_cards", Json{{"deckId", d}, {"cards", cards}}); };
  // The first card is valid and the second is not, so the failure comes after work has begun. The
  // old list must be back in full, with no Opt row beside it.
  auto r = replace(Json::array({{{"scryfall_id", "opt-xln"}, {"category", "mainboard"}, {"quantity", 2}},
                                {{"scryfall_id", "nope"}, {"category", "mainboard"}, {"quantity", 1}}}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"mainboard bolt-m10 4"}));
  EXPECT_TRUE(replace(Json::array({{{"scryfall_id", "opt-xln"}, {"category", "mainboard"}, {"quantity", 2}},
                                   {{"scryfall_id", "opt-xln"}, {"category", "mainboard"}, {"quantity", 1}},
                                   {{"scryfall_id", "goyf-fut"}, {"category", "sideboard"}, {"quantity", 0}}}))
                  .ok);
  // Replacing does not merge: the two Opt lines stay two rows. The line with quantity 0 is left
  // out.
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"mainboard opt-xln 1", "mainboard opt-xln 2"}));
  // Blue alone: the Bolt's red went with the old list, and the card with quantity 0 adds no
  // colour.
  EXPECT_EQ(app.text("SELECT color_identity FROM decks WHERE id = " + std::to_string(d)), R"(["U"])");
}

TEST_F(DeckCommands, PrintingSwitchMergesAndRefreshesIdentity) {
  const int64_t d = app.new_deck();
  // The same card in two printings, 1 and 2 copies, so the first switch has a row to merge into.
  app.set(d, "bolt-lea", "mainboard", 1);
  app.set(d, "bolt-m10", "mainboard", 2);
  app.set(d, "serra-lea", "token", 1);
  auto swap = [&](const char* from, const char* to) {
    return app.call("set_deck_card_printing",
                    Json{{"deckId", d}, {"category", "mainboard"}, {"fromScryfallId", from}, {"toScryfallId", to}});
  };
  EXPECT_TRUE(swap("bolt-lea", "bolt-m10").ok);
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"mainboard bolt-m10 3", "token serra-lea 1"}));
  // Nothing holds the new printing yet, so the row itself changes and keeps its 3 copies.
  EXPECT_TRUE(swap("bolt-m10", "bolt-2x2").ok);
  EXPECT_EQ(app.rows(d), (std::vector<std::string>{"mainboard bolt-2x2 3", "token serra-lea 1"}));
  EXPECT_EQ(swap("bolt-2x2", "nope").value, "database error: FOREIGN KEY constraint failed");
  // The token's white identity does not count.
  EXPECT_EQ(app.text("SELECT color_identity FROM decks WHERE id = " + std::to_string(d)), R"(["R"])");
}

TEST_F(DeckCommands, CustomCategoriesAndTags) {
  const int64_t d = app.new_deck();
  app.set(d, "bolt-m10", "mainboard", 1);
  app.set(d, "opt-xln", "mainboard", 1);
  app.set(d, "goyf-fut", "mainboard", 1);
  app.set(d, "elves-dom", "mainboard", 1);
  // Returns what is stored after the call, with SQL NULL as an empty optional.
  auto category = [&](const char* printing, Json value) {
    Json args{{"deckId", d}, {"scryfallId", printing}, {"category", "mainboard"}};
    // A discarded value stands for leaving the argument out altogether, which clears the category
    // just as null and a blank text do.
    if (!value.is_discarded()) args["customCategory"] = value;
    app.ok("set_deck_card_category", args);
    return app.text("SELECT custom_category FROM deck_cards WHERE scryfall_id = '" + std::string(printing) + "'");
  };
  EXPECT_EQ(category("bolt-m10", "  Ramp "), "Ramp");
  EXPECT_EQ(category("bolt-m10", "   "), std::nullopt);
  EXPECT_EQ(category("opt-xln", "Draw"), "Draw");
  EXPECT_EQ(category("opt-xln", nullptr), std::nullopt);
  EXPECT_EQ(category("opt-xln", "Ramp"), "Ramp");
  EXPECT_EQ(category("opt-xln", Json(Json::value_t::discarded)), std::nullopt);
  category("bolt-m10", "Ramp");
  category("goyf-fut", "Ramp");
  category("elves-dom", "Draw");
  // The command stores a blank as NULL, so an empty text has to be written by hand. The list below
  // must skip it.
  app.exec("UPDATE deck_cards SET custom_category = '' WHERE scryfall_id = 'opt-xln'");
  EXPECT_EQ(app.ok("list_deck_categories", Json{{"deckId", d}}), Json({"Draw", "Ramp"}));

  auto tags = [&](const char* printing, Json list) {
    app.ok("set_deck_card_tags",
           Json{{"deckId", d}, {"scryfallId", printing}, {"category", "mainboard"}, {"tags", list}});
    return app.text("SELECT tags FROM deck_cards WHERE scryfall_id = '" + std::string(printing) + "'");
  };
  // "Ramp" falls away as a repeat of "ramp", the empty text is dropped, and "a,b" is split at its
  // comma because tags are stored as one comma-separated text.
  EXPECT_EQ(tags("bolt-m10", {"ramp", "Ramp", "", "a,b"}), "a, b, ramp");
  // A list with nothing left in it is stored as NULL, not as an empty text.
  EXPECT_EQ(tags("opt-xln", Json::array()), std::nullopt);
  EXPECT_EQ(tags("opt-xln", {" ", ""}), std::nullopt);
  tags("goyf-fut", {"Ramp"});
  tags("elves-dom", {"ramp", "Draw"});
  // Two rows tagged Ramp and ramp, Draw: the letter case of the row read first survives.
  app.exec("UPDATE deck_cards SET tags = NULL WHERE scryfall_id = 'bolt-m10'");
  const auto listed = strings(app.ok("list_deck_tags", Json{{"deckId", d}}));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], "Draw");
  // Without an ORDER BY the row that comes first is SQLite's choice, so the test asks for it and
  // derives the expected spelling instead of assuming one.
  const std::string first =
      app.text("SELECT tags FROM deck_cards WHERE deck_id = " + std::to_string(d) + " AND tags IS NOT NULL LIMIT 1")
          .value();
  EXPECT_EQ(listed[1], first == "Ramp" ? "Ramp" : "ramp");
  // Tagging a card the deck does not hold succeeds and does nothing.
  app.ok("set_deck_card_tags", Json{{"deckId", d}, {"scryfallId", "none"}, {"category", "mainboard"}, {"tags", {"x"}}});
}

TEST_F(DeckCommands, DuplicateCopiesCardsLabelsAndCategories) {
  const int64_t d =
      app.ok("create_deck", Json{{"deck", {{"name", "Burn"}, {"format", "modern"}, {"description", "fast"}}}})["id"];
  app.set(d, "bolt-m10", "mainboard", 4);
  app.set(d, "helix-rav", "sideboard", 2);
  app.ok("set_deck_card_tags",
         Json{{"deckId", d}, {"scryfallId", "bolt-m10"}, {"category", "mainboard"}, {"tags", {"burn"}}});
  app.ok("set_deck_card_category",
         Json{{"deckId", d}, {"scryfallId", "bolt-m10"}, {"category", "mainboard"}, {"customCategory", "Removal"}});
  const Json copy = app.ok("duplicate_deck", Json{{"deckId", d}});
  EXPECT_EQ(copy["name"], "Burn (copy)");
  EXPECT_EQ(copy["format"], "modern");
  EXPECT_EQ(copy["description"], "fast");
  // White can only come from the sideboard card, as the Bolt is red, so the sideboard counts
  // towards the identity.
  EXPECT_EQ(copy["color_identity"], R"(["R","W"])");
  EXPECT_NE(copy["id"], d);
  const int64_t c = copy["id"];
  EXPECT_EQ(app.rows(c), app.rows(d));
  // Entries are ordered by category, so the first one is the tagged mainboard row.
  EXPECT_EQ(app.deck(c)["entries"][0]["tags"], Json({"burn"}));
  // Three and not six: the copied categories do not come on top of a new deck's starting set.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM deck_categories WHERE deck_id = " + std::to_string(c)), 3);
  EXPECT_EQ(app.rows(d).size(), 2u);
  // A deck without cards can be copied too, and has an empty identity.
  EXPECT_EQ(app.ok("duplicate_deck", Json{{"deckId", app.new_deck("Empty")}})["color_identity"], "[]");
  EXPECT_EQ(app.fails("duplicate_deck", Json{{"deckId", 999}}), "database error: Query returned no rows");
  // One copy each of Burn and Empty; the failed call left no deck behind.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM decks WHERE name LIKE '%(copy)%'"), 2);
}

}  // namespace
}  // namespace tcg
