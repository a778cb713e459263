/*
 * Exercises the game log through its tools: logging, listing, deleting and statistics. Decks are
 * inserted straight into the database, games mostly go through log_game, and the replies are
 * compared with the normalised values expected from the input. Each test makes its own
 * application, and deck ids and game totals depend on that fresh start.
 */
#include <gtest/gtest.h>

#include <regex>

#include "decks/play_log.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

using test::TestApp;

int64_t add_deck(TestApp& app, const std::string& name, const char* format = "commander") {
  auto db = app.state().db.lock();
  // A Google Test ASSERT macro returns without a value, so it cannot be used in a helper that
  // returns the new id.
  EXPECT_TRUE(db.ok());
  auto st =
      (*db)->prepare("INSERT INTO decks (name, format, game, created_at, updated_at) VALUES (?1, ?2, 'mtg', 'x', 'x')");
  EXPECT_TRUE(st.ok());
  EXPECT_TRUE(st->execute(name, format).ok());
  return (*db)->last_insert_rowid();
}

int64_t log(TestApp& app, int64_t deck, const Json& result, Json extra = Json::object()) {
  Json game = {{"deck_id", deck}, {"result", result}};
  // Optional fields are added or overwritten one by one, so a field left out of extra is not sent
  // at all.
  for (auto& [k, v] : extra.items()) game[k] = v;
  return app.ok("log_game", {{"game", game}}).get<int64_t>();
}

TEST(PlayLog, ResultsAndPodSizesAreNormalised) {
  struct Case {
    Json result;
    Json pod;  // null: not sent
    std::string stored_result;
    int64_t stored_pod;
  };
  // Results are trimmed and compared without regard to case; a text that is not recognised, even
  // "wins" or an empty one, is stored as a loss. A pod size below 1 is raised to 1, and a missing
  // one becomes 2.
  const Case cases[] = {
      {"  WIN ", nullptr, "win", 2},
      {"W", 4, "win", 4},
      {"win", 1, "win", 1},
      {"Tie", 0, "draw", 1},
      {"D", -3, "draw", 1},
      {"draw", nullptr, "draw", 2},
      {"lose", nullptr, "loss", 2},
      {"l", nullptr, "loss", 2},
      {"wins", nullptr, "loss", 2},
      {"", nullptr, "loss", 2},
      {"victory", nullptr, "loss", 2},
  };
  TestApp app;
  const int64_t deck = add_deck(app, "Atraxa");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result.dump());
    Json extra = c.pod.is_null() ? Json::object() : Json{{"pod_size", c.pod}};
    const int64_t id = log(app, deck, c.result, extra);
    // The games pile up on one deck, so a limit of 1 must return the one just logged: the list
    // starts with the newest.
    Json games = app.ok("list_games", {{"deckId", deck}, {"limit", 1}});
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]["id"], id);
    EXPECT_EQ(games[0]["result"], c.stored_result);
    EXPECT_EQ(games[0]["pod_size"], c.stored_pod);
  }
}

TEST(PlayLog, RecordsKeepTheirTextsAndTime) {
  TestApp app;
  const int64_t deck = add_deck(app, "Atraxa");
  const int64_t first = log(app, deck, "win", {{"opponents", "  Ann, Bo "}, {"notes", ""}});
  const int64_t second = log(app, deck, "loss", {{"opponents", nullptr}});
  EXPECT_GT(second, first);

  Json games = app.ok("list_games");
  ASSERT_EQ(games.size(), 2u);
  // The record is found by id, since both games may carry nearly the same time.
  const Json& g = games[0]["id"] == first ? games[0] : games[1];
  std::vector<std::string> keys;
  for (auto& [k, _] : g.items()) keys.push_back(k);
  // The keys are compared in sequence, so their order in the reply is part of the check.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "deck_id", "deck_name", "result", "opponents", "pod_size", "notes",
                                            "played_at"}));
  // Unlike the result, free text keeps its surrounding spaces, and empty notes stay an empty
  // string.
  EXPECT_EQ(g["opponents"], "  Ann, Bo ");
  EXPECT_EQ(g["notes"], "");
  EXPECT_EQ(g["deck_name"], "Atraxa");
  EXPECT_TRUE(std::regex_match(g["played_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << g["played_at"];
}

TEST(PlayLog, RefusalsAndFailuresStoreNothing) {
  TestApp app;
  add_deck(app, "Atraxa");
  EXPECT_NE(app.fails("log_game", {{"game", {{"deck_id", 999}, {"result", "win"}}}}).find("database error: "),
            std::string::npos);
  // Deck 1 exists, so these are refused for a missing or wrongly typed field and not for an
  // unknown deck.
  for (const Json& game : {Json{{"result", "win"}}, Json{{"deck_id", 1}}, Json{{"deck_id", "1"}, {"result", "w"}},
                           Json{{"deck_id", 1}, {"result", 1}}}) {
    SCOPED_TRACE(game.dump());
    app.fails("log_game", {{"game", game}});
  }
  EXPECT_EQ(app.ok("list_games"), Json::array());
  // Deleting an id that is not there succeeds with null.
  EXPECT_EQ(app.ok("delete_game", {{"id", 12345}}), nullptr);
}

TEST(PlayLog, ListLimits) {
  TestApp app;
  const int64_t deck = add_deck(app, "Atraxa");
  {
    // 2,100 games straight into the table; logging them one by one would only be slower.
    auto db = app.state().db.lock();
    // The inner block releases the database lock before the tools are called on the same database.
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)
                    ->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) "
                           "INSERT INTO games (deck_id, result, played_at) SELECT 1, 'win', "
                           "printf('2024-01-01T00:%02d:%02d+00:00', i / 60 % 60, i % 60) FROM n")
                    .ok());
  }
  struct Case {
    Json limit;
    size_t expected;
  };
  // 2,100 rows exceed the cap of 2,000, which makes the cap visible. Values below 1 are raised to
  // 1, and no limit means 200.
  const Case cases[] = {{0, 1}, {-1, 1}, {5, 5}, {5000, 2000}, {nullptr, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit.dump());
    Json args = {{"deckId", deck}};
    if (!c.limit.is_null()) args["limit"] = c.limit;
    EXPECT_EQ(app.ok("list_games", args).size(), c.expected);
  }
  EXPECT_EQ(app.ok("list_games", {{"deckId", deck + 1}}), Json::array());
  Json newest = app.ok("list_games", {{"limit", 3}});
  // Times in one fixed layout and offset sort as text in the order of time.
  EXPECT_GE(newest[0]["played_at"].get<std::string>(), newest[1]["played_at"].get<std::string>());
}

TEST(PlayLog, WinPercentages) {
  struct Case {
    int64_t wins, games;
    double rate;
  };
  // One decimal, halves rounded up: 1/16 is 6.25 and gives 6.3. No games give 0.0 instead of a
  // division by zero.
  const Case cases[] = {{2, 3, 66.7}, {1, 6, 16.7}, {1, 16, 6.3}, {0, 5, 0.0}, {0, 0, 0.0}, {3, 3, 100.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(win_percentage(c.wins, c.games), c.rate) << c.wins << "/" << c.games;
}

TEST(PlayLog, StatsPerDeckAndOverall) {
  TestApp app;
  Json empty = app.ok("play_stats");
  EXPECT_EQ(empty.dump(), R"({"total_games":0,"total_wins":0,"total_losses":0,"total_draws":0,)"
                          R"("overall_win_rate":0.0,"records":[],"recent":[]})");

  const int64_t zed = add_deck(app, "Zed", "modern");
  const int64_t alpha = add_deck(app, "Alpha");
  const int64_t busy = add_deck(app, "Busy", "standard");
  add_deck(app, "Unplayed");
  for (const char* r : {"win", "win", "loss"}) log(app, zed, r);
  for (const char* r : {"draw", "loss", "loss"}) log(app, alpha, r);
  for (const char* r : {"win", "loss", "loss", "win"}) log(app, busy, r);

  Json stats = app.ok("play_stats");
  EXPECT_EQ(stats["total_games"], 10);
  EXPECT_EQ(stats["total_wins"], 4);
  EXPECT_EQ(stats["total_losses"], 5);
  EXPECT_EQ(stats["total_draws"], 1);
  // Draws count as games played: 4 wins in 10 games, not in the 9 that were decided.
  EXPECT_EQ(stats["overall_win_rate"], 40.0);
  ASSERT_EQ(stats["records"].size(), 3u);
  // Most games come first. Alpha and Zed tie at three, and the name decides, although Zed was made
  // earlier and wins more often. The unplayed deck has no record.
  EXPECT_EQ(stats["records"][0]["deck_name"], "Busy");
  EXPECT_EQ(stats["records"][1]["deck_name"], "Alpha");
  EXPECT_EQ(stats["records"][2]["deck_name"], "Zed");
  EXPECT_EQ(stats["records"][2].dump(), R"({"deck_id":)" + std::to_string(zed) +
                                            R"(,"deck_name":"Zed","format":"modern","games":3,"wins":2,)"
                                            R"("losses":1,"draws":0,"win_rate":66.7})");
  EXPECT_EQ(stats["recent"].size(), 10u);

  // Deleting a deck takes its games out of every figure.
  {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("DELETE FROM decks WHERE name = 'Busy'").ok());
  }
  stats = app.ok("play_stats");
  // Busy's four games leave the ten.
  EXPECT_EQ(stats["total_games"], 6);
  EXPECT_EQ(stats["records"].size(), 2u);
  EXPECT_EQ(stats["recent"].size(), 6u);
}

}  // namespace
}  // namespace tcg
