/*
 * Checks the Pokémon import, which reads a set list and then one card file per listed set. The
 * fixture serves the whole sample catalogue before each test; tests replace single paths to add a
 * set or to make a request fail, then sync and query the database. The main concerns are that sets
 * are committed one at a time, that a failure keeps the earlier ones, and that stored prices
 * survive a sync without new ones. The rule tests at the end call the text and price helpers
 * directly.
 */
#include <gtest/gtest.h>

#include "import/sources/pokemon.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using test::FixtureReply;

// Common start of the served paths: the set list is at /sets/en.json below it and the cards of a
// set at /cards/en/ plus the set id and .json.
const std::string kData = test::kPokemonDataPath;

// The samples are registered in the constructor, so a test can call sync at once and override only
// the path it cares about.
struct PokemonSync : ::testing::Test {
  test::CatalogFixture f;
  PokemonSync() { test::serve_catalog_samples(f.server, {}); }
};

TEST_F(PokemonSync, ImportsEverySetFileWithOneRunTimeAndReportsEachSet) {
  auto summary = f.sync("pokemon");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // The data set carries no tcgplayer prices.
  EXPECT_EQ(*summary, (ImportSummary{220, 220, 220, 0}));
  // The count runs on across sets: 102 after the first, 40 more with set 3, 30 with set 6, 16 with
  // set 7 and 32 with set 8. Sets 2, 4 and 5 send no event, and the total stays 0 until "done".
  EXPECT_EQ(f.progress(), (std::vector<std::string>{
                              "index 0/0 Fetching Pokémon set list…",
                              "import 102/0 Importing Pokémon cards… (set 1/8)",
                              "import 142/0 Importing Pokémon cards… (set 3/8)",
                              "import 172/0 Importing Pokémon cards… (set 6/8)",
                              "import 188/0 Importing Pokémon cards… (set 7/8)",
                              "import 220/0 Importing Pokémon cards… (set 8/8)",
                              "done 220/220 Pokémon sync complete",
                              "fallback 0/1 Updating price estimates…",
                          }));
  EXPECT_EQ(f.server.requests(kData + "/cards/en/ecard1.json"), 1);  // 404: skipped
  EXPECT_EQ(f.server.last_header(kData + "/sets/en.json", "User-Agent"), "TallowmereTCG/0.5 (+local)");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM cards WHERE game = 'pokemon'"), 220);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM default_printing WHERE oracle_id LIKE 'pokemon:%'"), 220);
  // Matches the five sets that reported progress out of the eight listed.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sets WHERE game = 'pokemon'"), 5);
  // The run takes its time once; a clock read per set could leave several values here.
  EXPECT_EQ(f.count("SELECT COUNT(DISTINCT updated_at) FROM card_printings WHERE game = 'pokemon'"), 1);
  EXPECT_EQ(f.text("SELECT MAX(captured_at) FROM prices"), test::kFixedNowText);
  EXPECT_EQ(
      f.text("SELECT type_line || '|' || legalities || '|' || colors FROM cards WHERE oracle_id = 'pokemon:base1-1'"),
      R"(Pokémon — Stage 2|{"unlimited":"legal"}|["Psychic"])");
  // SQLite counts characters, not bytes, so the accented letter and the dash each count as one of
  // the 28.
  EXPECT_EQ(f.text("SELECT substr(oracle_text, 1, 28) FROM cards WHERE oracle_id = 'pokemon:base1-1'"),
            "Pokémon Power: Damage Swap —");
  // The release date keeps the slashes of the source, and the rarity is stored in lower case.
  EXPECT_EQ(f.text("SELECT set_code || '|' || set_name || '|' || released_at || '|' || rarity || '|' || image_normal "
                   "FROM card_printings WHERE scryfall_id = 'base1-1'"),
            "base1|Base|1999/01/09|rare holo|https://images.pokemontcg.io/base1/1_hires.png");
  EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = 'last_sync_at_pokemon'"), test::kFixedNowText);
}

// The first sync creates a price row for base1-1 even though the data has no price for it, and the
// update then fills that row with recognisable values. A second sync that again has no price for
// the card must leave them alone, including the capture time.
TEST_F(PokemonSync, KeepsStoredPricesWithoutAMarketPriceAndEncodesTheSetId) {
  ASSERT_TRUE(f.sync("pokemon").ok());
  f.exec("UPDATE prices SET usd = 1.25, usd_foil = 3.5, captured_at = 'earlier' WHERE scryfall_id = 'base1-1'");
  // One more set whose id is not a plain path segment, with a card that has a market price.
  Json sets = Json::parse(test::read_file(test::fixtures_dir() / "pokemontcg/sets/en.json"));
  // The question mark would start the query part of the address if it were sent unencoded, and the
  // card file would not be found.
  sets.push_back({{"id", "q?x y"}, {"name", "Odd"}, {"releaseDate", "2030/01/01"}});
  f.server.serve(kData + "/sets/en.json", FixtureReply::json(sets.dump()));
  // The first price entry has a null market value, so the 1.5 of the next one is used and stored
  // as usd. The elements null and 7 are not cards and must not fail the sync.
  f.server.serve(kData + "/cards/en/q?x y.json", FixtureReply::json(R"([
    {"id": "odd-1", "name": "Odd", "tcgplayer": {"prices": {"normal": {"market": null}, "holofoil": {"market": 1.5}}}},
    null, 7])"));
  auto summary = f.sync("pokemon");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(summary->prices_recorded, 1u);
  EXPECT_EQ(f.text("SELECT usd || '|' || usd_foil || '|' || captured_at FROM prices WHERE scryfall_id = 'base1-1'"),
            "1.25|3.5|earlier");
  EXPECT_EQ(f.text("SELECT usd || '|' || captured_at FROM prices WHERE scryfall_id = 'odd-1'"),
            std::string("1.5|") + test::kFixedNowText);
  // Only odd-1 has a history row: neither sync writes one for cards without a market price.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history WHERE source = 'pokemontcg'"), 1);
}

TEST_F(PokemonSync, SetFileFailuresFailTheSyncWithoutALastSyncTime) {
  struct Case {
    std::string name;
    std::string path;
    FixtureReply reply;
    std::string error;
    int64_t printings;  // set files before the failing one stay committed
  };
  // The counts are the running totals before the failing set: 102 before np, 172 before sve and
  // 188 before sv8. Both set list failures come before the first card, hence 0.
  const Case cases[] = {
      {"set list 500", "/sets/en.json", FixtureReply::json("", 500),
       "invalid input: Pokémon set list failed: HTTP status 500", 0},
      {"set list not an array", "/sets/en.json", FixtureReply::json("{}"), "network error: ", 0},
      {"card file 503", "/cards/en/sv8.json", FixtureReply::json("", 503), "network error: card file of set 'sv8'",
       188},
      {"card file not JSON", "/cards/en/sve.json", FixtureReply::json("[{"), "network error: ", 172},
      {"card file cut short", "/cards/en/np.json",
       [] {
         // The reply is cut after 100 characters of body, so the sync sees a transfer that ends
         // too early rather than an error status.
         FixtureReply r = FixtureReply::file(test::fixtures_dir() / "pokemontcg/cards/en/np.json");
         r.cut_after = 100;
         return r;
       }(),
       "network error: ", 102},
  };
  // The status and search checks at the end of each case refer to the active game, so it is set
  // once before the loop.
  f.app.ok("set_active_game", {{"game", "pokemon"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the sets committed by one case would otherwise add to the
    // next count. Rows that refer to others are deleted before the rows they refer to.
    f.exec(
        "DELETE FROM prices; DELETE FROM default_printing; DELETE FROM card_printings; DELETE FROM cards; DELETE FROM "
        "sets;");
    f.server.serve(kData + c.path, c.reply);
    auto result = f.sync("pokemon");
    // The override is lifted straight after the sync, because the card file cases need the set
    // list that the first two cases replace.
    f.server.remove(kData + c.path);
    ASSERT_FALSE(result.ok());
    // rfind with position 0 tests for a prefix; the rest of a message may depend on the parser or
    // the network layer.
    EXPECT_EQ(result.error().display().rfind(c.error, 0), 0u) << result.error().display();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings"), c.printings);
    EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = 'last_sync_at_pokemon'"), std::nullopt);
    // A failed Pokémon sync returns its error but sends no "error" progress event.
    for (const auto& line : f.progress()) EXPECT_NE(line.rfind("error", 0), 0u) << line;
    // What the status counts, the search finds: the committed sets have their default printings.
    Json status = f.app.ok("db_status");
    // Cards can be compared with printings because each sample card has exactly one. Setup is
    // still needed only if nothing was committed.
    EXPECT_EQ(status["card_count"], c.printings);
    EXPECT_EQ(status["needs_setup"], c.printings == 0);
    EXPECT_EQ(f.app.ok("search_cards", {{"query", {{"limit", 1}}}})["total"], c.printings);
  }
}

TEST(PokemonRules, TypeLineTextAndMarketPrice) {
  EXPECT_EQ(pokemon_type_line(Json::parse(R"({"supertype": "Pokémon"})")), "Pokémon");
  EXPECT_EQ(pokemon_type_line(Json::object()), "");
  // The order is abilities, attacks, rules, one per line. An ability without text keeps its dash
  // and the space after it, and an empty damage value adds nothing after the attack's name.
  EXPECT_EQ(
      pokemon_card_text(Json::parse(R"({"abilities": [{"name": "A"}], "attacks": [{"name": "Tackle", "damage": ""}],
                                               "rules": ["R1"]})")),
      "Ability: A — \nTackle\nR1");
  EXPECT_EQ(pokemon_card_text(Json::object()), std::nullopt);
  // The "3" of alpha is text and not a number, so it is passed over and zeta's 2 is returned. With
  // only a text value there is no price, as the next check shows.
  EXPECT_EQ(pokemon_market_price(
                Json::parse(R"({"tcgplayer": {"prices": {"zeta": {"market": 2}, "alpha": {"market": "3"}}}})")),
            2.0);
  EXPECT_EQ(pokemon_market_price(Json::parse(R"({"tcgplayer": {"prices": {"normal": {"market": "1.0"}}}})")),
            std::nullopt);
}

}  // namespace
}  // namespace tcg
