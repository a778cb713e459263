/*
 * Tests what the app reports about its card catalogue: the database status, the price coverage of
 * each game and whether an automatic sync is due. Data comes from a synced fixture, from a few
 * hand-written rows or from generated ones, and is read back through the app's commands. Coverage
 * is also compared with the answers of plain SQL queries. Due times are checked through
 * catalog_import_due_at, which takes the time as an argument and so does not depend on the real
 * clock. The last test covers refused sync requests.
 */
#include <gtest/gtest.h>

#include <regex>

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
    // A value of nothing but blanks counts as unset, so staging stays false.
    test::ScopedEnv env("TALLOWMERE_DATA_DIR", " \t ");
    Json status = f.app.ok("db_status");
    EXPECT_EQ(status, (Json{{"card_count", 0},
                            {"price_points", 0},
                            {"last_sync_at", nullptr},
                            {"needs_setup", true},
                            {"game", "mtg"},
                            {"game_label", "Magic: The Gathering"},
                            {"staging", false},
                            {"data_dir", f.app.data_dir().string()}}));
  }
  EXPECT_EQ(f.app.ok("price_coverage"), Json::array());
  f.exec(
      "INSERT INTO app_settings (key, value) VALUES ('auto_sync', 'true') "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  EXPECT_EQ(f.app.ok("auto_sync_due"), false);  // nothing to refresh yet

  f.server.mount("/gh/PokemonTCG/pokemon-tcg-data@master", test::fixtures_dir() / "pokemontcg");
  ASSERT_TRUE(f.sync("pokemon").ok());
  // An UPDATE creates no row, so this relies on active_game already being in a new database.
  f.exec("UPDATE app_settings SET value = 'pokemon' WHERE key = 'active_game'");
  // Exactly two printings get a price that counts, which is the number expected as priced below.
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
    // The block releases the lock before the next command runs, since commands take the same one.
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
  // The set has 102 printings, of which two are priced; the one with only a tix value stays among
  // the 100 unpriced.
  EXPECT_EQ(coverage[0]["worst_sets"][0], (Json{{"set_code", "base1"}, {"set_name", "Base"}, {"unpriced", 100}}));
}

// Only a is priced, through its euro price. The foil price of c does not count, so c is unpriced
// and cannot serve as a fallback for d either.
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
  // The latest capture time comes from c, although c itself does not count as priced.
  EXPECT_EQ(coverage[0]["captured_at"], "2024-02-01");
  // The printings without a set, b and c, form one group that is sent with empty strings. Its two
  // unpriced printings put it ahead of S1, where only d is unpriced.
  EXPECT_EQ(coverage[0]["worst_sets"][0], (Json{{"set_code", ""}, {"set_name", ""}, {"unpriced", 2}}));
}

// The coverage is counted in C++ beside a table of the prices rows; it must answer what the plain
// queries answer over printings with and without prices rows, rows priced only in foil or tickets,
// capture times that come and go again, cards with printings in two games, sets without a code or
// with two names, and printing ids stored as blobs (a blob never joins a text of the same bytes).
TEST(CatalogStatus, PriceCoverageIsWhatThePlainQueriesCount) {
  test::CatalogFixture f;
  std::string sql = "INSERT INTO cards (oracle_id, name) VALUES ('o0', 'Card 0')";
  for (int c = 1; c < 40; ++c) sql += ", ('o" + std::to_string(c) + "', 'Card " + std::to_string(c) + "')";
  sql += ";\n";
  const char* games[] = {"mtg", "pokemon", "lorcana"};
  // NULL and the empty string are different groups in SQL, but both are sent as an empty code, so
  // the result must keep them apart while counting.
  const char* codes[] = {"'S1'", "'S2'", "'S3'", "NULL", "''", "'S4'", "'S5'", "'S6'", "'S7'"};
  const char* set_names[] = {"'First name'", "'First name'", "'Second name'", "NULL"};
  // Times are compared as text, so the longer form of 1 March sorts after the plain date. NULL
  // leaves a prices row without a capture time.
  const char* times[] = {"'2024-01-01'", "'2024-03-01'", "NULL", "'2024-02-01'", "'2024-03-01T00:00:00Z'"};
  uint32_t seed = 7;
  // A small generator with a fixed starting value, so that a failure can be repeated. The unsigned
  // arithmetic wraps by definition, and the upper bits are used because the low bits of such a
  // generator repeat after short cycles.
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 300; ++i) {
    const std::string id = "'p" + std::to_string(i) + "'";
    sql += "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, game) VALUES (" + id +
           ", 'o" + std::to_string(next(40)) + "', 'P', " + codes[next(9)] + ", " + set_names[next(4)] + ", '" +
           games[next(3)] + "');\n";
    // No prices row, a dollar price, a euro price, foil and tickets alone, no price at all.
    const std::pair<const char*, const char*> rows[] = {
        {nullptr, nullptr}, {", usd", ", 1.5"}, {", eur", ", 2"}, {", usd_foil, tix", ", 1, 1"}, {"", ""}};
    // A null column list means no prices row at all, while an empty one still writes a row with
    // just a capture time. Such a row counts for captured_at but not as priced.
    const auto [columns, values] = rows[next(5)];
    if (columns)
      sql += std::string("INSERT INTO prices (scryfall_id, captured_at") + columns + ") VALUES (" + id + ", " +
             times[next(5)] + values + ");\n";
  }
  // The same bytes as a text and as a blob: two printings, and the blob's prices row is not the text's.
  sql +=
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, game) VALUES "
      "('ab', 'o1', 'P', 'S8', 'Blob set', 'mtg'), (X'6162', 'o2', 'P', 'S8', 'Blob set', 'mtg'), "
      "(X'6163', 'o3', 'P', 'S8', 'Blob set', 'mtg');\n"
      "INSERT INTO prices (scryfall_id, usd, captured_at) VALUES (X'6162', 1, '2030-01-01');\n";
  f.exec(sql);

  Json expected = Json::array();
  {
    auto db = f.app.state().db.lock();
    ASSERT_TRUE(db.ok());
    // Runs a query and returns its rows as Json: NULL stays null, integers become numbers and
    // other types are read as text, so the values can be compared directly with the command's
    // reply.
    auto text_of = [&](const std::string& query) {
      auto st = (*db)->prepare(query);
      EXPECT_TRUE(st.ok()) << query;
      std::vector<std::vector<Json>> rows;
      for (;;) {
        auto row = st->step();
        if (!row.ok() || !*row) break;
        std::vector<Json> values;
        for (int c = 0; c < st->column_count(); ++c)
          values.push_back(st->is_null(c)                                 ? Json(nullptr)
                           : st->column_type(c) == db::ValueType::Integer ? Json(st->get_int(c))
                                                                          : Json(st->get_text(c)));
        rows.push_back(std::move(values));
      }
      return rows;
    };
    // The condition is written for the alias cp; the queries below reuse it for other aliases by
    // replacing the "cp." prefix.
    const std::string priced =
        "EXISTS (SELECT 1 FROM prices pr WHERE pr.scryfall_id = cp.scryfall_id AND "
        "(pr.usd IS NOT NULL OR pr.eur IS NOT NULL))";
    // Games come with the most printings first and by name when equal, which is also the order the
    // command must answer in.
    for (const auto& game :
         text_of("SELECT game, COUNT(*) FROM card_printings GROUP BY game ORDER BY COUNT(*) DESC, game")) {
      const std::string g = "'" + game[0].get<std::string>() + "'";
      Json coverage = {{"game", game[0]}, {"printings", game[1]}};
      coverage["priced"] = text_of("SELECT COUNT(*) FROM card_printings cp WHERE game = " + g + " AND " + priced)[0][0];
      // An unpriced printing is recoverable when another printing of the same card is priced. The
      // inner query does not ask for the same game, so a printing in another game counts too.
      coverage["recoverable_by_fallback"] =
          text_of("SELECT COUNT(*) FROM card_printings cp WHERE game = " + g + " AND NOT " + priced +
                  " AND EXISTS (SELECT 1 FROM card_printings cp2 WHERE cp2.oracle_id = cp.oracle_id AND " +
                  std::regex_replace(priced, std::regex("cp\\."), "cp2.") + ")")[0][0];
      coverage["captured_at"] = text_of(
          "SELECT MAX(pr.captured_at) FROM card_printings cp JOIN prices pr ON "
          "pr.scryfall_id = cp.scryfall_id WHERE cp.game = " +
          g)[0][0];
      Json sets = Json::array();
      // The name of a set is taken from its unpriced printing with the highest rowid, which
      // settles sets stored under two names. IS is used because = would not match a NULL set code
      // with another NULL. Ties in the count go to the greater code, and SQLite places NULL last
      // in descending order.
      for (const auto& set :
           text_of("SELECT set_code, COUNT(*), (SELECT set_name FROM card_printings l WHERE l.game = " + g +
                   " AND l.set_code IS cp.set_code AND NOT " + std::regex_replace(priced, std::regex("cp\\."), "l.") +
                   " ORDER BY l.rowid DESC LIMIT 1) FROM card_printings cp WHERE game = " + g + " AND NOT " + priced +
                   " GROUP BY set_code ORDER BY COUNT(*) DESC, set_code DESC LIMIT 5"))
        sets.push_back({{"set_code", set[0].is_null() ? Json("") : set[0]},
                        {"set_name", set[2].is_null() ? Json("") : set[2]},
                        {"unpriced", set[1]}});
      coverage["worst_sets"] = sets;
      expected.push_back(coverage);
    }
  }
  EXPECT_EQ(f.app.ok("price_coverage"), expected);
  // Guards the comparison above: had the queries found nothing, two empty lists would also have
  // been equal.
  EXPECT_EQ(expected.size(), 3u);
}

TEST(CatalogStatus, AutoSyncDueByTheClock) {
  test::CatalogFixture f;
  // Lorcana gets no cards, so its case shows that a game without a catalogue is not due even when
  // it has never been synced.
  f.exec("INSERT INTO cards (oracle_id, name, game) VALUES ('o', 'One', 'mtg'), ('yugioh:1', 'Y', 'yugioh')");
  const auto last = test::fixed_now();
  // An empty optional leaves the setting out of the table. Magic's key has no suffix, while
  // Yu-Gi-Oh! has one of its own, so a recent time under one says nothing about the other.
  struct Case {
    std::string name;
    std::optional<std::string> auto_sync;
    std::string game;
    std::optional<std::string> mtg_last, yugioh_last;
    std::chrono::system_clock::time_point now;
    bool due;
  };
  const std::string at = test::kFixedNowText;
  // The limit is a full 86400 seconds: 86399.9 is not rounded up. A last time that cannot be read
  // as a full timestamp, such as "yesterday" or a bare date, counts as due, but one in the future
  // does not. The switch must be exactly "true", without blanks or capitals.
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
    // The cases share one database, so the settings of the previous round must go first or an
    // absent value would not be absent.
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
  // Ids must match exactly: a different case, a leading blank, an empty string and an unknown word
  // are refused, and the message quotes the text as sent.
  for (const char* game : {"MTG", " pokemon", "", "magic"}) {
    EXPECT_EQ(app.fails("sync_game", {{"game", game}}), std::string("invalid input: unknown game '") + game + "'");
  }
  // The refusal comes before any progress event is sent, so a listener does not see a sync begin.
  EXPECT_TRUE(app.handle().events().empty());
  // Without the key the request already fails while its argument is read, with a different message
  // from that for an unknown game.
  EXPECT_NE(app.fails("sync_game", Json::object()).find("missing required key game"), std::string::npos);
}

}  // namespace
}  // namespace tcg
