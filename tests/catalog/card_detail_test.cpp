/*
 * Runs the catalogue commands that read cards, printings, sets, rarities and related parts against
 * a fresh CatalogApp per test, and compares their JSON replies or error texts. Tests change the
 * stored rows, the currency or the active game through the app between commands, and the next
 * command must reflect the change. The last test poisons the database lock and expects one and the
 * same refusal from each command it lists.
 */
#include <gtest/gtest.h>

#include <set>

#include "catalog/catalog_test_support.hpp"

namespace tcg {
namespace {

using test::names_of;

// Holds 26 distinct names. With the size check in the test below, finding each of them also proves
// that a record has no other members.
const char* const kCardKeys[] = {"scryfall_id", "oracle_id",    "name",
                                 "mana_cost",   "cmc",          "type_line",
                                 "oracle_text", "colors",       "color_identity",
                                 "keywords",    "legalities",   "rarity",
                                 "set_code",    "set_name",     "collector_number",
                                 "image_small", "image_normal", "finishes",
                                 "usd",         "usd_foil",     "eur",
                                 "power",       "toughness",    "loyalty",
                                 "game",        "attributes"};

TEST(CardRecord, AllKeysAlwaysPresentAndPricesFollowTheCurrency) {
  test::CatalogApp app;
  Json thopter = app.ok("get_printings", {{"oracleId", "o-thopter"}})[0];
  // Counts members that are null too: a value that is not known is sent as null, and its key is
  // not dropped.
  ASSERT_EQ(thopter.size(), 26u);
  for (const char* key : kCardKeys) EXPECT_TRUE(thopter.contains(key)) << key;
  EXPECT_EQ(thopter["cmc"], 0);  // stored NULL
  EXPECT_TRUE(thopter["colors"].is_null());
  EXPECT_TRUE(thopter["usd"].is_null());  // no prices row, no fallback
  EXPECT_TRUE(thopter["usd_foil"].is_null());
  EXPECT_TRUE(thopter["eur"].is_null());
  EXPECT_TRUE(thopter["power"].is_null());  // only get_card fills the detail members

  Json ring = app.ok("get_printings", {{"oracleId", "o-solring"}})[0];
  EXPECT_EQ(ring["colors"], "[]");  // stored JSON text, passed through as a string
  EXPECT_EQ(ring["finishes"], "[\"nonfoil\",\"foil\"]");

  struct Case {
    const char* currency;
    Json usd, usd_foil, eur;
  };
  // The usd members carry the amount in the chosen currency: with "eur" the usd member becomes
  // 2.0, equal to the eur member. With "tix" the plain and foil members show the same 0.5. Codes
  // are matched by exact case, so "TIX" gives the same amounts as "usd", and so does the unknown
  // "gbp". The eur member stays 2.0 throughout.
  const Case cases[] = {
      {"usd", 2.5, 10.0, 2.0}, {"eur", 2.0, 8.0, 2.0},  {"tix", 0.5, 0.5, 2.0},
      {"TIX", 2.5, 10.0, 2.0}, {"gbp", 2.5, 10.0, 2.0},
  };
  for (const auto& c : cases) {
    // The setting is written to the database while the app is running, so the command has to read
    // it afresh to pass.
    app.set_currency(c.currency);
    Json bolt = app.ok("get_card", {{"scryfallId", "bolt-m10"}});
    EXPECT_EQ(bolt["usd"], c.usd) << c.currency;
    EXPECT_EQ(bolt["usd_foil"], c.usd_foil) << c.currency;
    EXPECT_EQ(bolt["eur"], c.eur) << c.currency;
  }
  // A printing without its own prices takes its card's cheapest known ones.
  app.set_currency("usd");
  Json fallback = app.ok("get_card", {{"scryfallId", "bolt-2x2"}});
  EXPECT_EQ(fallback["usd"], 2.5);
  EXPECT_EQ(fallback["eur"], 2.0);
}

TEST(CardRecord, UnexpectedStorageClassFailsTheWholeCommand) {
  test::CatalogApp app;
  // SQLite stores text in a column of another declared type when it can't convert it, so the row
  // is accepted here and the mismatch shows only on reading.
  app.exec("UPDATE cards SET cmc = 'two' WHERE oracle_id = 'o-counter'");
  std::string err = app.fails("search_cards", {{"query", Json::object()}});
  // The index counts from zero: cmc is the fifth column, after the ids, the name and the mana
  // cost. One bad row fails the search as a whole and is not skipped.
  EXPECT_TRUE(err.starts_with("database error: Invalid column type Text at index: 4")) << err;
}

TEST(CardDetail, GetCardFillsTheDetailMembers) {
  test::CatalogApp app;
  Json goyf = app.ok("get_card", {{"scryfallId", "goyf-fut"}});
  EXPECT_EQ(goyf["name"], "Tarmogoyf");
  EXPECT_EQ(goyf["power"], "*");
  // Power and toughness are text, as values like 1+* have no number.
  EXPECT_EQ(goyf["toughness"], "1+*");
  EXPECT_TRUE(goyf["loyalty"].is_null());
  EXPECT_EQ(goyf["game"], "mtg");
  Json elsa = app.ok("get_card", {{"scryfallId", "lorcana:tfc-42"}});  // not limited to the active game
  EXPECT_EQ(elsa["game"], "lorcana");
  EXPECT_EQ(elsa["attributes"], R"({"lore":3,"willpower":3,"strength":4})");
  EXPECT_EQ(app.fails("get_card", {{"scryfallId", "no-such"}}), "not found: no-such");
  // Argument names must match exactly; the snake_case key used in replies counts as missing in a
  // request.
  EXPECT_EQ(app.fails("get_card", {{"scryfall_id", "goyf-fut"}}),
            "invalid args `scryfallId` for command `get_card`: command get_card missing required key scryfallId");
}

TEST(CardDetail, PrintingsNewestFirst) {
  test::CatalogApp app;
  Json printings = app.ok("get_printings", {{"oracleId", "o-bolt"}});
  std::vector<std::string> ids;
  for (const auto& p : printings) {
    ids.push_back(p["scryfall_id"]);
    // A detail member that get_card fills is null in a list of printings.
    EXPECT_TRUE(p["game"].is_null());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"bolt-2x2", "bolt-m10", "bolt-lea"}));
  // An unknown card gives an empty list, not an error.
  EXPECT_EQ(app.ok("get_printings", {{"oracleId", "o-none"}}), Json::array());
}

TEST(CardDetail, FindBySetAndNumber) {
  test::CatalogApp app;
  // Blanks and tabs around both values are ignored, and the lower-case code finds the set that
  // list_sets shows as LEA.
  Json found = app.ok("find_by_set_number", {{"setCode", "  lea "}, {"number", "161\t"}});
  EXPECT_EQ(found["scryfall_id"], "bolt-lea");
  // Numbers are compared as text, so 1 does not match 001. No match is a null reply, unlike the
  // error of get_card.
  EXPECT_EQ(app.ok("find_by_set_number", {{"setCode", "zzz"}, {"number", "1"}}), Json(nullptr));  // stored as 001
  // This lookup is not bound to the active game, which the app has not switched here.
  EXPECT_EQ(app.ok("find_by_set_number", {{"setCode", "base1"}, {"number", "58"}})["name"], "Pikachu");
  // Both arguments have the wrong type and the first is reported. Position 13 is right behind
  // "invalid args ", which is 13 characters long.
  EXPECT_EQ(app.fails("find_by_set_number", {{"setCode", 1}, {"number", 2}}).find("`setCode`"), 13u);
}

TEST(CardDetail, SetsAndRaritiesOfTheActiveGame) {
  test::CatalogApp app;
  Json sets = app.ok("list_sets");
  std::vector<std::string> codes;
  for (const auto& s : sets) codes.push_back(s["code"]);
  // Newest first; a set without a date sorts last.
  EXPECT_EQ(codes, (std::vector<std::string>{"2X2", "MH2", "DOM", "TM13", "M10", "LEA", "ZZZ"}));
  EXPECT_EQ(sets[0], Json({{"code", "2X2"},
                           {"name", "Double Masters 2022"},
                           {"set_type", "masters"},
                           {"released_at", "2022-07-08"},
                           {"card_count", 1}}));
  EXPECT_EQ(sets[5]["card_count"], 2);
  EXPECT_TRUE(sets[6]["set_type"].is_null());

  Json rarities = app.ok("list_rarities");
  // The order follows the number of printings, largest first, and not the alphabet.
  EXPECT_EQ(rarities,
            Json({"common", "uncommon", "rare", "mythic"}));  // 9, 8, 3 and 2 printings; the empty one left out

  app.set_game("yugioh");
  EXPECT_EQ(app.ok("list_rarities"), Json({"Ultra Rare", "Rare"}));
  // Prices name their printing by scryfall_id, so they are removed before the printings.
  app.exec("DELETE FROM prices WHERE scryfall_id LIKE 'yugioh:%'; DELETE FROM card_printings WHERE game = 'yugioh'");
  EXPECT_EQ(app.ok("list_rarities"), Json::array());
}

TEST(CardDetail, RandomCardOfTheActiveGame) {
  test::CatalogApp app;
  // Draws by row id land on the whole game, past holes in the ids, and only on it.
  app.exec(
      "DELETE FROM prices WHERE scryfall_id = 'bolt-lea'; DELETE FROM card_printings WHERE scryfall_id = 'bolt-lea'");
  // A random draw has no fixed answer, so the test checks what must hold for each draw, and that
  // 60 draws give more than three different printings.
  std::set<std::string> drawn;
  for (int i = 0; i < 60; ++i) {
    Json card = app.ok("random_card");
    const std::string id = card["scryfall_id"];
    EXPECT_EQ(id.find(':'), std::string::npos) << id;  // the other games' ids are "game:..."
    drawn.insert(id);
  }
  EXPECT_GT(drawn.size(), 3u);
  // A game with a few printings among many is still drawn from.
  app.set_game("lorcana");
  for (int i = 0; i < 5; ++i) {
    Json card = app.ok("random_card");
    EXPECT_TRUE(card["scryfall_id"].get<std::string>().starts_with("lorcana:"));
  }
  app.exec(
      "DELETE FROM prices WHERE scryfall_id LIKE 'lorcana:%'; DELETE FROM default_printing WHERE scryfall_id LIKE "
      "'lorcana:%';"
      "DELETE FROM card_printings WHERE game = 'lorcana'");
  // With no printing left in the game the command fails, while list_rarities answers the same
  // state with an empty list.
  EXPECT_EQ(app.fails("random_card"), "not found: no cards in database");
}

TEST(CardDetail, RelatedParts) {
  test::CatalogApp app;
  Json parts = app.ok("related_cards", {{"oracleId", "o-krenko"}});
  // A part that can't be matched to a printing, like Goblin Shaman, stays in the list with null id
  // and image. Lightning Bolt comes with bolt-2x2, the printing that get_printings lists first.
  Json want = Json::array({
      {{"name", "Goblin"},
       {"component", "token"},
       {"type_line", "Token Creature — Goblin"},
       {"scryfall_id", "goblin-tm13"},
       {"image_small", "https://img.example/small/goblin-tm13.jpg"}},
      {{"name", "Krenko, Mob Boss"},
       {"component", "meld_part"},
       {"type_line", nullptr},
       {"scryfall_id", "krenko-m13"},
       {"image_small", "https://img.example/small/krenko-m13.jpg"}},
      {{"name", "Goblin Shaman"},
       {"component", "token"},
       {"type_line", nullptr},
       {"scryfall_id", nullptr},
       {"image_small", nullptr}},
      {{"name", "Lightning Bolt"},
       {"component", "combo_piece"},
       {"type_line", nullptr},
       {"scryfall_id", "bolt-2x2"},
       {"image_small", "https://img.example/small/bolt-2x2.jpg"}},
  });
  EXPECT_EQ(parts, want);
  // Having no parts to show is an empty list for o-bolt, which has printings, and for o-none,
  // which has none.
  for (const char* id : {"o-broken", "o-objparts", "o-bolt", "o-none"})
    EXPECT_EQ(app.ok("related_cards", {{"oracleId", id}}), Json::array()) << id;
}

}  // namespace
}  // namespace tcg

namespace tcg {
namespace {

TEST(CatalogCommands, PoisonedConnectionLockRefusesEveryCommand) {
  test::CatalogApp app;
  {
    // The block releases the lock before the commands below ask for it; the poison stays behind.
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    db->poison();
  }
  // The arguments are filled in so that a refusal comes from the lock and not from a missing key.
  // cache_image belongs here because a printing without a cached file needs its address from the
  // database.
  const std::pair<const char*, Json> calls[] = {
      {"search_cards", {{"query", Json::object()}}},
      {"get_card", {{"scryfallId", "bolt-lea"}}},
      {"get_printings", {{"oracleId", "o-bolt"}}},
      {"find_by_set_number", {{"setCode", "LEA"}, {"number", "161"}}},
      {"list_sets", Json::object()},
      {"list_rarities", Json::object()},
      {"random_card", Json::object()},
      {"related_cards", {{"oracleId", "o-krenko"}}},
      {"card_rulings", {{"scryfallId", "bolt-lea"}}},
      {"scan_match", {{"text", "bolt"}}},
      {"cache_image", {{"scryfallId", "bolt-lea"}, {"size", "small"}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(app.fails(name, args), "state is locked or unavailable") << name;
}

}  // namespace
}  // namespace tcg
