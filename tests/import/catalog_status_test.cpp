#include <gtest/gtest.h>

#include "core/settings.hpp"
#include "import/status.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::FixtureReply;

TEST(CatalogStatus, FreshDatabaseThenAfterASync) {
  test::CatalogFixture f;
  {
    test::ScopedEnv env("TALLOWMERE_DATA_DIR", " \t ");
    Json status = f.app.ok("db_status");
    EXPECT_EQ(status, (Json{{"card_count", 0}, {"price_points", 0}, {"last_sync_at", nullptr}, {"needs_setup", true},
                            {"game", "mtg"}, {"game_label", "Magic: The Gathering"}, {"staging", false},
                            {"data_dir", f.app.data_dir().string()}}));
  }
  EXPECT_EQ(f.app.ok("price_coverage"), Json::array());
  f.exec("INSERT INTO app_settings (key, value) VALUES ('auto_sync', 'true') "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  EXPECT_EQ(f.app.ok("auto_sync_due"), false);  // nothing to refresh yet

  f.server.mount("/gh/PokemonTCG/pokemon-tcg-data@master", test::fixtures_dir() / "pokemontcg");
  ASSERT_TRUE(f.sync("pokemon").ok());
  f.exec("UPDATE app_settings SET value = 'pokemon' WHERE key = 'active_game'");
  f.exec("UPDATE prices SET usd = 2 WHERE scryfall_id IN ('base1-1', 'base1-2')");
  f.exec("UPDATE prices SET tix = 2 WHERE scryfall_id = 'base1-3'");  // tix alone is no price
  {
    test::ScopedEnv env("TALLOWMERE_DATA_DIR", f.app.data_dir().c_str());
    Json status = f.app.ok("db_status");
    EXPECT_EQ(status["card_count"], 220);
    EXPECT_EQ(status["needs_setup"], false);
    EXPECT_EQ(status["game_label"], "Pokémon TCG");
    EXPECT_EQ(status["last_sync_at"], test::kFixedNowText);
    EXPECT_EQ(status["staging"], true);
  }
  // Synced at the fixed time; the real clock is long past a day later.
  EXPECT_EQ(f.app.ok("auto_sync_due"), true);
  {
    auto db = f.app.state().db.lock();
    ASSERT_TRUE(db.ok());
    EXPECT_FALSE(catalog_import_due_at(**db, test::fixed_now() + std::chrono::hours(1)));
    EXPECT_TRUE(catalog_import_due_at(**db, test::fixed_now() + std::chrono::hours(24)));
  }

  Json coverage = f.app.ok("price_coverage");
  ASSERT_EQ(coverage.size(), 1u);
  EXPECT_EQ(coverage[0]["game"], "pokemon");
  EXPECT_EQ(coverage[0]["printings"], 220);
  EXPECT_EQ(coverage[0]["priced"], 2);
  EXPECT_EQ(coverage[0]["recoverable_by_fallback"], 0);
  EXPECT_EQ(coverage[0]["captured_at"], test::kFixedNowText);
  ASSERT_EQ(coverage[0]["worst_sets"].size(), 5u);
  EXPECT_EQ(coverage[0]["worst_sets"][0], (Json{{"set_code", "base1"}, {"set_name", "Base"}, {"unpriced", 100}}));
}

TEST(CatalogStatus, PriceCoverageCountsFallbackAcrossPrintingsAndNullSets) {
  test::CatalogFixture f;
  f.exec(R"(
INSERT INTO cards (oracle_id, name) VALUES ('o1', 'One'), ('o2', 'Two');
INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name) VALUES
  ('a', 'o1', 'One', 'S1', 'Set one'), ('b', 'o1', 'One', NULL, NULL), ('c', 'o2', 'Two', NULL, NULL),
  ('d', 'o2', 'Two', 'S1', 'Set one');
INSERT INTO prices (scryfall_id, eur, captured_at) VALUES ('a', 1.0, '2024-01-01');
INSERT INTO prices (scryfall_id, usd_foil, captured_at) VALUES ('c', 1.0, '2024-02-01');)");
  Json coverage = f.app.ok("price_coverage");
  ASSERT_EQ(coverage.size(), 1u);
  EXPECT_EQ(coverage[0]["priced"], 1);
  EXPECT_EQ(coverage[0]["recoverable_by_fallback"], 1);  // b through a
  EXPECT_EQ(coverage[0]["captured_at"], "2024-02-01");
  EXPECT_EQ(coverage[0]["worst_sets"][0], (Json{{"set_code", ""}, {"set_name", ""}, {"unpriced", 2}}));
}

TEST(CatalogStatus, AutoSyncDueByTheClock) {
  test::CatalogFixture f;
  f.exec("INSERT INTO cards (oracle_id, name, game) VALUES ('o', 'One', 'mtg'), ('yugioh:1', 'Y', 'yugioh')");
  const auto last = test::fixed_now();
  struct Case {
    std::string name;
    std::optional<std::string> auto_sync;
    std::string game;
    std::optional<std::string> mtg_last, yugioh_last;
    std::chrono::system_clock::time_point now;
    bool due;
  };
  const std::string at = test::kFixedNowText;
  const Case cases[] = {
      {"auto sync off", std::nullopt, "mtg", std::nullopt, std::nullopt, last, false},
      {"auto sync True", "True", "mtg", std::nullopt, std::nullopt, last, false},
      {"auto sync with blanks", " true", "mtg", std::nullopt, std::nullopt, last, false},
      {"never synced", "true", "mtg", std::nullopt, std::nullopt, last, true},
      {"one second short of a day", "true", "mtg", at, std::nullopt, last + seconds(86399) + milliseconds(900), false},
      {"a day", "true", "mtg", at, std::nullopt, last + seconds(86400), true},
      {"in the future", "true", "mtg", at, std::nullopt, last - seconds(10), false},
      {"not a time", "true", "mtg", "yesterday", std::nullopt, last, true},
      {"date only", "true", "mtg", "2025-03-04", std::nullopt, last, true},
      {"Z offset and space", "true", "mtg", "2025-03-04 05:06:07Z", std::nullopt, last + seconds(100), false},
      {"other game's key recent", "true", "yugioh", at, std::nullopt, last, true},
      {"yugioh key recent", "true", "yugioh", std::nullopt, at, last + seconds(5), false},
      {"no cards of the game", "true", "lorcana", std::nullopt, std::nullopt, last, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.exec("DELETE FROM app_settings WHERE key IN ('auto_sync', 'last_sync_at', 'last_sync_at_yugioh')");
    f.exec("UPDATE app_settings SET value = '" + c.game + "' WHERE key = 'active_game'");
    auto db = f.app.state().db.lock();
    ASSERT_TRUE(db.ok());
    if (c.auto_sync) {
      ASSERT_TRUE(upsert_setting(**db, "auto_sync", *c.auto_sync).ok());
    }
    if (c.mtg_last) {
      ASSERT_TRUE(upsert_setting(**db, "last_sync_at", *c.mtg_last).ok());
    }
    if (c.yugioh_last) {
      ASSERT_TRUE(upsert_setting(**db, "last_sync_at_yugioh", *c.yugioh_last).ok());
    }
    EXPECT_EQ(catalog_import_due_at(**db, c.now), c.due);
  }
}

TEST(CatalogSyncCommands, UnknownGamesAreRefusedWithoutEvents) {
  test::TestApp app;
  for (const char* game : {"MTG", " pokemon", "", "magic"}) {
    EXPECT_EQ(app.fails("sync_game", {{"game", game}}), std::string("invalid input: unknown game '") + game + "'");
  }
  EXPECT_TRUE(app.handle().events().empty());
  EXPECT_NE(app.fails("sync_game", Json::object()).find("missing required key game"), std::string::npos);
}

}  // namespace
}  // namespace tcg
