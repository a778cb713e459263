// The per-snapshot sums of the portfolio that the triggers keep (portfolio_snapshots) against the value
// recomputed from the collection, the printings and the whole price history, after every kind of write
// that moves them, in every currency and game; and the first fill of a database migrated to them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "catalog/pricing.hpp"
#include "db/migrations.hpp"
#include "support/catalog_fixture.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using Points = std::vector<std::pair<std::string, double>>;

Points read_points(test::TempDb& db, const std::string& sql, const std::string& game) {
  auto st = db.conn.prepare(sql);
  EXPECT_TRUE(st.ok()) << sql;
  if (!st.ok()) return {};
  st->bind(1, game);
  Points out;
  while (*st->step()) out.emplace_back(st->get_text(0), st->get_double(1));
  return out;
}

// The stored sums equal the answer recomputed from scratch, for each game and currency.
void expect_sums_match(test::TempDb& db, const std::string& step) {
  SCOPED_TRACE(step);
  for (const char* game : {"mtg", "pokemon"}) {
    for (const char* currency : {"usd", "eur", "tix"}) {
      SCOPED_TRACE(std::string(game) + " " + currency);
      const Points truth = read_points(
          db,
          "SELECT ph.captured_at, COALESCE(SUM(ci.quantity * " +
              price_expr_for_currency(currency, "ph", PriceSource::PriceHistory) +
              "), 0) FROM collection_items ci JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
              "JOIN price_history ph ON ph.scryfall_id = ci.scryfall_id WHERE p.game = ?1 "
              "GROUP BY ph.captured_at ORDER BY ph.captured_at",
          game);
      const Points stored = read_points(db,
                                        std::string("SELECT captured_at, ") + currency +
                                            " FROM portfolio_snapshots WHERE game = ?1 AND pairs > 0 ORDER BY captured_at",
                                        game);
      ASSERT_EQ(stored.size(), truth.size());
      for (size_t i = 0; i < truth.size(); ++i) {
        EXPECT_EQ(stored[i].first, truth[i].first);
        EXPECT_NEAR(stored[i].second, truth[i].second, 1e-9) << truth[i].first;
      }
    }
  }
  // No row is kept for a time without pairs.
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM portfolio_snapshots WHERE pairs <= 0"), 0);
}

TEST(PortfolioSnapshots, TheSumsFollowEveryWriteOfTheEntriesHistoryAndPrintings) {
  test::TempDb db = test::catalog_db();
  expect_sums_match(db, "empty");
  test::add_collection(db.conn, {{"bolt-m10", 2}, {"goyf-fut", 1}, {"jace-wwk", 1, "LP", true},
                                 {"helix-rav", 3, "DMG"}, {"pokemon:base1-4", 1, "MP", true}});
  expect_sums_match(db, "entries without history");
  test::add_price_snapshot(db.conn, "2025-01-01T00:00:00Z",
                           {{"bolt-m10", 2.0, 9.0, 1.8, 0.02}, {"jace-wwk", 80.0, 300.0, 70.0}, {"pokemon:base1-4", 10.0}});
  test::add_price_snapshot(db.conn, "2025-01-02T00:00:00Z",
                           {{"bolt-m10", 2.5}, {"jace-wwk", 75.0, std::nullopt, 65.0, 1.5},
                            {"helix-rav", 0.3, 0.9}, {"pokemon:base1-4", 12.0, 30.0}, {"krenko-m13", 4.0}});
  expect_sums_match(db, "history of owned and unowned printings");

  struct Write {
    const char* what;
    const char* sql;
  };
  const Write writes[] = {
      {"a second copy of an owned printing",
       "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
       "VALUES ('bolt-m10', 1, 'HP', 1, 'x')"},
      {"quantities", "UPDATE collection_items SET quantity = quantity + 2 WHERE scryfall_id = 'bolt-m10'"},
      {"foil flags", "UPDATE collection_items SET foil = 1 - foil WHERE scryfall_id IN ('jace-wwk', 'helix-rav')"},
      {"conditions", "UPDATE collection_items SET condition = 'MP' WHERE scryfall_id = 'jace-wwk'"},
      {"an entry moved to another printing", "UPDATE collection_items SET scryfall_id = 'krenko-m13' WHERE scryfall_id = 'goyf-fut'"},
      {"an edit that moves nothing", "UPDATE collection_items SET notes = 'binder', location = 'box'"},
      {"a refreshed history row", "UPDATE price_history SET usd = 3.0, tix = 0.5 WHERE scryfall_id = 'bolt-m10'"},
      {"a history row moved in time",
       "UPDATE price_history SET captured_at = '2025-01-03T00:00:00Z' WHERE scryfall_id = 'helix-rav'"},
      {"a printing moved to another game", "UPDATE card_printings SET game = 'pokemon' WHERE scryfall_id = 'jace-wwk'"},
      {"and back", "UPDATE card_printings SET game = 'mtg' WHERE scryfall_id = 'jace-wwk'"},
      {"a day's history pruned", "DELETE FROM price_history WHERE captured_at = '2025-01-01T00:00:00Z'"},
      {"an entry deleted", "DELETE FROM collection_items WHERE scryfall_id = 'krenko-m13'"},
      {"a price refresh's rows",
       "INSERT INTO price_history (scryfall_id, usd, captured_at, source) VALUES "
       "('pokemon:base1-4', 11.0, '2025-01-04T00:00:00Z', 'tcgcsv'), ('bolt-m10', 2.2, '2025-01-04T00:00:00Z', 'tcgcsv')"},
      {"the whole collection deleted", "DELETE FROM collection_items"},
      {"a collection imported again",
       "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) VALUES "
       "('bolt-m10', 4, 'NM', 0, 'x'), ('jace-wwk', 1, 'LP', 1, 'x'), ('pokemon:base1-4', 2, 'NM', 0, 'x')"},
  };
  for (const Write& w : writes) {
    db.exec(w.sql);
    expect_sums_match(db, w.what);
  }
  // A printing and everything of it removed, its entries and history first.
  db.exec("DELETE FROM collection_items WHERE scryfall_id = 'helix-rav'; "
          "DELETE FROM price_history WHERE scryfall_id = 'helix-rav'; "
          "DELETE FROM prices WHERE scryfall_id = 'helix-rav'; DELETE FROM card_printings WHERE scryfall_id = 'helix-rav'");
  expect_sums_match(db, "a printing removed");
  // A printing written after its entries and history (inside one transaction, as a restore or an
  // import without its checks might): its pairs count from then on.
  db.exec("PRAGMA foreign_keys = OFF; BEGIN; "
          "CREATE TEMP TABLE saved AS SELECT * FROM card_printings WHERE scryfall_id = 'bolt-m10'; "
          "DELETE FROM card_printings WHERE scryfall_id = 'bolt-m10'");
  expect_sums_match(db, "a printing gone with its entries and history left");
  db.exec("INSERT INTO card_printings SELECT * FROM temp.saved; COMMIT; PRAGMA foreign_keys = ON");
  expect_sums_match(db, "the printing back");
}

TEST(PortfolioSnapshots, TheMigrationFillsTheSumsOfAnExistingCollection) {
  // Version 21 brought the sums.
  test::TempDb db = test::TempDb::at_version(20);
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name, game) VALUES ('o1', 'Shock', 'mtg'), ('o2', 'Pikachu', 'pokemon');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, game) VALUES
      ('p1', 'o1', 'Shock', 'mtg'), ('p2', 'o1', 'Shock', 'mtg'), ('k1', 'o2', 'Pikachu', 'pokemon');
    INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) VALUES
      ('p1', 2, 'NM', 0, 'x'), ('p1', 1, 'LP', 1, 'x'), ('k1', 3, 'HP', 0, 'x');
    INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at) VALUES
      ('p1', 1.0, 4.0, 0.9, 0.1, 't1'), ('p2', 5.0, NULL, NULL, NULL, 't1'), ('p1', 1.5, NULL, 1.1, NULL, 't2'),
      ('k1', 2.0, NULL, NULL, NULL, 't2');
  )sql");
  ASSERT_TRUE(db::run_migrations(db.conn).ok());
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM portfolio_snapshots"), 3);
  expect_sums_match(db, "migrated");
}

}  // namespace
}  // namespace tcg
