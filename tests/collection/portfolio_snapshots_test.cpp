// The per-snapshot sums of the portfolio that the triggers keep (portfolio_snapshots) against the value
// recomputed from the collection, the printings and the whole price history, after every kind of write
// that moves them, in every currency and game, written alone or inside a batch of collection writes
// (whose sums are fixed once at its end), through the bulk paths and their failures; and the first fill
// of a database migrated to them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/pricing.hpp"
#include "collection/bulk_edits.hpp"
#include "collection/collection_import.hpp"
#include "db/collection_batch.hpp"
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
  for (;;) {
    auto row = st->step();
    EXPECT_TRUE(row.ok()) << (row.ok() ? "" : row.error().display());
    if (!row.ok() || !*row) return out;
    out.emplace_back(st->get_text(0), st->get_double(1));
  }
}

// The stored sums equal the answer recomputed from scratch, for each game and currency.
void expect_sums_match(test::TempDb& db, const std::string& step) {
  SCOPED_TRACE(step);
  for (const char* game : {"mtg", "pokemon"}) {
    for (const char* currency : {"usd", "eur", "tix"}) {
      SCOPED_TRACE(std::string(game) + " " + currency);
      const Points truth =
          read_points(db,
                      "SELECT ph.captured_at, COALESCE(SUM(ci.quantity * " +
                          price_expr_for_currency(currency, "ph", PriceSource::PriceHistory) +
                          "), 0) FROM collection_items ci JOIN card_printings p ON p.scryfall_id = ci.scryfall_id "
                          "JOIN price_history ph ON ph.scryfall_id = ci.scryfall_id WHERE p.game = ?1 "
                          "GROUP BY ph.captured_at ORDER BY ph.captured_at",
                      game);
      const Points stored =
          read_points(db,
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
  // No row is kept for a time without pairs, and nothing stays staged once a batch is over.
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM portfolio_snapshots WHERE pairs <= 0"), 0);
  EXPECT_EQ(db.query_int("SELECT (SELECT COUNT(*) FROM portfolio_pending) + (SELECT COUNT(*) FROM portfolio_batch)"),
            0);
}

// Entries of both games, foil and not, in several conditions, and two days of history (one with prices
// of a printing nobody owns).
void add_entries_and_history(test::TempDb& db) {
  test::add_collection(db.conn, {{"bolt-m10", 2},
                                 {"goyf-fut", 1},
                                 {"jace-wwk", 1, "LP", true},
                                 {"helix-rav", 3, "DMG"},
                                 {"pokemon:base1-4", 1, "MP", true}});
  expect_sums_match(db, "entries without history");
  test::add_price_snapshot(
      db.conn, "2025-01-01T00:00:00Z",
      {{"bolt-m10", 2.0, 9.0, 1.8, 0.02}, {"jace-wwk", 80.0, 300.0, 70.0}, {"pokemon:base1-4", 10.0}});
  test::add_price_snapshot(db.conn, "2025-01-02T00:00:00Z",
                           {{"bolt-m10", 2.5},
                            {"jace-wwk", 75.0, std::nullopt, 65.0, 1.5},
                            {"helix-rav", 0.3, 0.9},
                            {"pokemon:base1-4", 12.0, 30.0},
                            {"krenko-m13", 4.0}});
  expect_sums_match(db, "history of owned and unowned printings");
}

struct Write {
  const char* what;
  const char* sql;
};
const Write kWrites[] = {
    {"a second copy of an owned printing",
     "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
     "VALUES ('bolt-m10', 1, 'HP', 1, 'x')"},
    {"quantities", "UPDATE collection_items SET quantity = quantity + 2 WHERE scryfall_id = 'bolt-m10'"},
    {"foil flags", "UPDATE collection_items SET foil = 1 - foil WHERE scryfall_id IN ('jace-wwk', 'helix-rav')"},
    {"conditions", "UPDATE collection_items SET condition = 'MP' WHERE scryfall_id = 'jace-wwk'"},
    {"an entry moved to another printing",
     "UPDATE collection_items SET scryfall_id = 'krenko-m13' WHERE scryfall_id = 'goyf-fut'"},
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
     "('pokemon:base1-4', 11.0, '2025-01-04T00:00:00Z', 'tcgcsv'), ('bolt-m10', 2.2, '2025-01-04T00:00:00Z', "
     "'tcgcsv')"},
    {"the whole collection deleted", "DELETE FROM collection_items"},
    {"a collection imported again",
     "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) VALUES "
     "('bolt-m10', 4, 'NM', 0, 'x'), ('jace-wwk', 1, 'LP', 1, 'x'), ('pokemon:base1-4', 2, 'NM', 0, 'x')"},
};

TEST(PortfolioSnapshots, TheSumsFollowEveryWriteOfTheEntriesHistoryAndPrintings) {
  test::TempDb db = test::catalog_db();
  expect_sums_match(db, "empty");
  add_entries_and_history(db);
  for (const Write& w : kWrites) {
    db.exec(w.sql);
    expect_sums_match(db, w.what);
  }
  // A printing and everything of it removed, its entries and history first.
  db.exec(
      "DELETE FROM collection_items WHERE scryfall_id = 'helix-rav'; "
      "DELETE FROM price_history WHERE scryfall_id = 'helix-rav'; "
      "DELETE FROM prices WHERE scryfall_id = 'helix-rav'; DELETE FROM card_printings WHERE scryfall_id = 'helix-rav'");
  expect_sums_match(db, "a printing removed");
  // A printing written after its entries and history (inside one transaction, as a restore or an
  // import without its checks might): its pairs count from then on.
  db.exec(
      "PRAGMA foreign_keys = OFF; BEGIN; "
      "CREATE TEMP TABLE saved AS SELECT * FROM card_printings WHERE scryfall_id = 'bolt-m10'; "
      "DELETE FROM card_printings WHERE scryfall_id = 'bolt-m10'");
  expect_sums_match(db, "a printing gone with its entries and history left");
  db.exec("INSERT INTO card_printings SELECT * FROM temp.saved; COMMIT; PRAGMA foreign_keys = ON");
  expect_sums_match(db, "the printing back");
}

// The same writes inside batches: each in its own, then all of them in one (entries staged between
// writes of the history and the printings), a batch rolled back, and a batch inside another.
TEST(PortfolioSnapshots, BatchesFixTheSumsOnceAtTheirEnd) {
  for (const bool one_batch : {false, true}) {
    SCOPED_TRACE(one_batch ? "one batch" : "a batch each");
    test::TempDb db = test::catalog_db();
    add_entries_and_history(db);
    std::optional<db::CollectionBatch> outer;
    if (one_batch) outer.emplace(*db::CollectionBatch::begin(db.conn));
    for (const Write& w : kWrites) {
      auto batch = db::CollectionBatch::begin(db.conn);
      ASSERT_TRUE(batch.ok());
      db.exec(w.sql);
      ASSERT_TRUE(batch->commit().ok()) << w.what;
      if (!one_batch) expect_sums_match(db, w.what);
    }
    if (outer) {
      EXPECT_GT(db.query_int("SELECT COUNT(*) FROM portfolio_pending"), 0);  // the inner batches joined it
      ASSERT_TRUE(outer->commit().ok());
      expect_sums_match(db, "every write in one batch");
    }
    // A printing and everything of it removed in one batch, its entries staged first.
    {
      auto batch = db::CollectionBatch::begin(db.conn);
      db.exec(
          "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
          "VALUES ('helix-rav', 2, 'LP', 1, 'x'), ('bolt-m10', 1, 'MP', 0, 'x')");
      db.exec(
          "DELETE FROM collection_items WHERE scryfall_id = 'helix-rav'; "
          "DELETE FROM price_history WHERE scryfall_id = 'helix-rav'; "
          "DELETE FROM prices WHERE scryfall_id = 'helix-rav'; DELETE FROM card_printings WHERE scryfall_id = "
          "'helix-rav'");
      ASSERT_TRUE(batch->commit().ok());
      expect_sums_match(db, "a printing removed in a batch");
    }
    // A batch rolled back leaves the sums of before it.
    const int64_t before = db.query_int("SELECT CAST(SUM(usd) * 100 AS INTEGER) FROM portfolio_snapshots");
    {
      auto batch = db::CollectionBatch::begin(db.conn);
      db.exec(
          "INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('bolt-m10', 7, 'x'); "
          "DELETE FROM collection_items WHERE scryfall_id = 'jace-wwk'");
    }
    EXPECT_EQ(db.query_int("SELECT CAST(SUM(usd) * 100 AS INTEGER) FROM portfolio_snapshots"), before);
    expect_sums_match(db, "a batch rolled back");
    // A batch row left committed (a writer that never closed its batch) stages every write after it
    // until the next batch takes it over and counts what was staged.
    db.exec(
        "INSERT INTO portfolio_batch (id) VALUES (1); "
        "INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('goyf-fut', 3, 'x')");
    ASSERT_TRUE(db::CollectionBatch::begin(db.conn)->commit().ok());
    expect_sums_match(db, "a batch left open, taken over");
    // Single writes after the batches count one by one again.
    db.exec(
        "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) VALUES ('jace-wwk', 2, 'NM', "
        "1, 'x')");
    expect_sums_match(db, "a single write after the batches");
  }
}

// The bulk paths of the collection: the CSV and list imports, the edits of a selection, and their
// failures (the CSV import stores nothing, the list import keeps what it stored).
TEST(PortfolioSnapshots, TheBulkPathsKeepTheSums) {
  test::TempDb db = test::catalog_db();
  add_entries_and_history(db);
  const std::string csv_text =
      "Scryfall ID,Name,Quantity,Condition,Foil\n"
      "bolt-m10,,3,LP,foil\nbolt-m10,,1,,\njace-wwk,,2,HP,\npokemon:base1-4,,4,DMG,foil\nhelix-rav,,1,,\n"
      "krenko-m13,,2,,\nno-such-printing,Nothing,1,,\n";
  auto csv = parse_collection_csv(csv_text);
  ASSERT_TRUE(csv.ok());
  auto imported = import_csv_rows(db.conn, *csv, "2025-02-01T00:00:00Z");
  ASSERT_TRUE(imported.ok());
  EXPECT_EQ(imported->imported, 6u);
  expect_sums_match(db, "a CSV import");
  ASSERT_TRUE(import_card_list(db.conn, "4 Lightning Bolt\n2 Krenko, Mob Boss\n1 Nope\n", "x").ok());
  expect_sums_match(db, "a list import");

  std::vector<int64_t> ids;
  for (const std::string& id : db.rows("SELECT id FROM collection_items ORDER BY id")) ids.push_back(std::stoll(id));
  ASSERT_GE(ids.size(), 10u);
  const std::vector<int64_t> some(ids.begin(), ids.begin() + 6);
  BulkCollectionEdit edit;
  edit.ids = some;
  edit.condition = "MP";
  edit.foil = true;
  edit.quantity_delta = 2;
  ASSERT_TRUE(update_entries(db.conn, edit).ok());
  expect_sums_match(db, "a selection edited");
  edit.quantity_delta = -5;
  edit.foil = false;
  edit.condition.reset();
  ASSERT_TRUE(update_entries(db.conn, edit).ok());
  expect_sums_match(db, "a selection's quantities lowered");
  ASSERT_TRUE(move_entries_to_wishlist(db.conn, {ids[1], ids[3], ids[3]}, "x").ok());
  expect_sums_match(db, "a selection moved to the wishlist");
  ASSERT_TRUE(remove_entries(db.conn, {ids[0], ids[7], 999999}).ok());
  expect_sums_match(db, "a selection removed");

  // Failures after some rows: the CSV import rolls back everything, the list import keeps its rows.
  const int64_t entries = db.query_int("SELECT COUNT(*) FROM collection_items");
  db.exec(
      "CREATE TEMP TRIGGER fail_inserts BEFORE INSERT ON main.collection_items WHEN (SELECT COUNT(*) FROM "
      "main.collection_items) >= " +
      std::to_string(entries + 3) + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  EXPECT_FALSE(import_csv_rows(db.conn, *csv, "x").ok());
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM collection_items"), entries);
  expect_sums_match(db, "a failing CSV import");
  EXPECT_FALSE(import_card_list(db.conn, "1 Lightning Bolt\n2 Krenko, Mob Boss\n1 Opt\n3 Lightning Helix\n", "x").ok());
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM collection_items"), entries + 3);
  expect_sums_match(db, "a failing list import");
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
