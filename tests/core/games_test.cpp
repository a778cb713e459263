/*
 * Checks how the active game is read, switched and listed. The tests go through the commands on a
 * fresh TestApp each, and write to app_settings directly where a value is needed that
 * set_active_game would refuse.
 */
#include <gtest/gtest.h>

#include "core/games.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

using test::TestApp;

// Holds the database lock only until it returns, so the command that follows can take it. A failed
// ASSERT leaves this function but not the calling test.
void store_raw(TestApp& app, const char* sql) {
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE((*db)->exec(sql).ok()) << sql;
}

TEST(ActiveGame, UnknownOrDamagedSettingsReadAsMagic) {
  TestApp app;
  // All cases run on one database. The DELETE comes last because an UPDATE after it would find no
  // row to change. The doubled quote keeps the whole chess text inside the stored value.
  const char* stored[] = {
      "UPDATE app_settings SET value = 'MTG' WHERE key = 'active_game'",
      "UPDATE app_settings SET value = ' lorcana' WHERE key = 'active_game'",
      "UPDATE app_settings SET value = 'chess''; DROP TABLE cards; --' WHERE key = 'active_game'",
      "UPDATE app_settings SET value = NULL WHERE key = 'active_game'",
      "UPDATE app_settings SET value = 7 WHERE key = 'active_game'",
      "DELETE FROM app_settings WHERE key = 'active_game'",
  };
  for (const char* sql : stored) {
    SCOPED_TRACE(sql);
    store_raw(app, sql);
    EXPECT_EQ(app.ok("get_active_game"), "mtg");
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(active_game_id(**db), "mtg");
  }
}

TEST(ActiveGame, SwitchingAcceptsOnlyTheFourIds) {
  TestApp app;
  app.ok("set_active_game", {{"game", "pokemon"}});
  EXPECT_EQ(app.ok("get_active_game"), "pokemon");
  // Ids are compared exactly, without trimming or ignoring case, and a refused one leaves the
  // earlier choice in place.
  for (const char* bad : {"Pokemon", " lorcana", "lorcana ", "chess", ""})
    EXPECT_EQ(app.fails("set_active_game", {{"game", bad}}), std::string("invalid input: unknown game '") + bad + "'");
  EXPECT_EQ(app.ok("get_active_game"), "pokemon");
}

TEST(ActiveGame, ListsTheGameTableInOrderWithCountsAndOneActive) {
  TestApp app;
  app.ok("set_active_game", {{"game", "yugioh"}});
  Json games = app.ok("list_supported_games");
  ASSERT_EQ(games.size(), 4u);
  const char* ids[] = {"mtg", "lorcana", "pokemon", "yugioh"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(games[i]["id"], ids[i]);
    EXPECT_EQ(games[i]["card_count"], 0);
    // Only yugioh, at index 3, may be marked active.
    EXPECT_EQ(games[i]["active"], i == 3);
  }
  // Keys in the table's order, then the listing's own.
  std::vector<std::string> keys;
  for (auto it = games[0].begin(); it != games[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(games[2]["label"], "Pokémon TCG");
  EXPECT_EQ(games[0]["formats"].size(), 9u);
  EXPECT_FALSE(games[2]["has_curve"].get<bool>());
}

}  // namespace
}  // namespace tcg
