// Every table the schema keeps by triggers or by the rebuilds (db::stored_tables) against its rows
// recomputed from its sources, after every kind of write: single statements on each source table,
// writes inside a collection batch, a bulk history write without the row triggers (as the catalogue
// writer makes it), the rebuilds after an import, and failed writes rolled back; and the triggers'
// stored texts, which older databases hold.
#include "db/stored_sums.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs.hpp"
#include "db/collection_batch.hpp"
#include "db/derived_tables.hpp"
#include "db/migrations.hpp"
#include "support/catalog_fixture.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

void must(const Status& status) { ASSERT_TRUE(status.ok()) << status.error().display(); }

// The tables kept by triggers as the write left them; those the rebuilds keep after the rebuilds that
// follow it, in a transaction rolled back afterwards (the next write finds what this one left).
void expect_every_table_kept(TempDb& db, const std::string& after) {
  SCOPED_TRACE(after);
  for (const bool rebuilt : {false, true}) {
    if (rebuilt) {
      db.exec("BEGIN");
      ASSERT_TRUE(db::rebuild_oracle_price_fallback(db.conn).ok());
      must(db::rebuild_default_printing(db.conn));
    }
    for (const db::StoredTable& t : db::stored_tables()) {
      if (t.rebuilt != rebuilt) continue;
      SCOPED_TRACE(std::string(t.table));
      EXPECT_EQ(db.rows(t.stored), db.rows(t.recomputed));
    }
    if (rebuilt) db.exec("ROLLBACK");
  }
}

// History rows written from a staged table in one statement, as the catalogue writer's flush writes
// them (without the row triggers while the collection holds none of their printings; with more rows
// than the history holds, its indexes dropped and made again).
void bulk_history(TempDb& db, const std::string& values) {
  db.exec(
      "BEGIN; CREATE TEMP TABLE IF NOT EXISTS staged (seq INTEGER PRIMARY KEY, b1, b2, b3); "
      "INSERT INTO temp.staged (b1, b2, b3) VALUES " +
      values);
  auto write = db::StagedWrite::begin(db.conn, "price_history", "staged");
  ASSERT_TRUE(write.ok());
  db.exec(
      "INSERT INTO price_history (scryfall_id, usd, captured_at, source) SELECT b1, b2, b3, 'bulk' FROM "
      "temp.staged ORDER BY seq");
  must(write->finish());
  for (const auto& [name, index] : write->dropped_indexes()) db.exec(index);
  db.exec("DELETE FROM temp.staged; COMMIT");
}

struct Write {
  const char* what;
  std::vector<std::string_view> tables;  // the source tables it writes
  std::function<void(TempDb&)> run;
};

std::function<void(TempDb&)> sql(std::string text) {
  return [text](TempDb& db) { db.exec(text); };
}

std::function<void(TempDb&)> in_batch(std::string text) {
  return [text](TempDb& db) {
    auto batch = db::CollectionBatch::begin(db.conn);
    ASSERT_TRUE(batch.ok());
    db.exec(text);
    must(batch->commit());
  };
}

// The same statements in a transaction that fails at its end: nothing of them stays.
std::function<void(TempDb&)> rolled_back(std::string text) {
  return [text](TempDb& db) {
    db.exec("BEGIN; " + text);
    db.exec("ROLLBACK");
  };
}

const std::vector<Write>& writes() {
  static const std::vector<Write> table = {
      {"entries",
       {"collection_items"},
       sql("INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) VALUES "
           "('bolt-m10', 2, 'NM', 0, 'x'), ('jace-wwk', 1, 'LP', 1, 'x'), ('helix-rav', 3, 'DMG', 0, 'x'), "
           "('pokemon:base1-4', 1, 'MP', 1, 'x'), ('goyf-fut', 1, NULL, 1, 'x')")},
      {"history of owned and unowned printings",
       {"price_history"},
       sql("INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at) VALUES "
           "('bolt-m10', 2.0, 9.0, 1.8, 0.02, '2025-01-01'), ('jace-wwk', 80.0, 300.0, 70.0, NULL, '2025-01-01'), "
           "('krenko-m13', 4.0, NULL, NULL, NULL, '2025-01-01'), ('bolt-m10', 2.5, NULL, 2.1, 0.03, '2025-01-02'), "
           "('pokemon:base1-4', 12.0, 30.0, NULL, NULL, '2025-01-02')")},
      {"a bulk history write of unowned printings",
       {"price_history"},
       [](TempDb& db) { bulk_history(db, "('krenko-m13', 4.4, '2025-01-03'), ('krenko-m13', 4.1, '2025-01-02')"); }},
      {"a bulk history write of owned printings",
       {"price_history"},
       [](TempDb& db) { bulk_history(db, "('bolt-m10', 2.7, '2025-01-03'), ('jace-wwk', 77.0, '2025-01-03')"); }},
      {"quantities, foil flags and conditions",
       {"collection_items"},
       sql("UPDATE collection_items SET quantity = quantity + 1, foil = 1 - foil, condition = 'HP' "
           "WHERE scryfall_id IN ('bolt-m10', 'jace-wwk')")},
      {"an entry moved to another printing",
       {"collection_items"},
       sql("UPDATE collection_items SET scryfall_id = 'krenko-m13' WHERE scryfall_id = 'goyf-fut'")},
      {"entries written in a batch",
       {"collection_items"},
       in_batch("INSERT INTO collection_items (scryfall_id, quantity, condition, added_at) VALUES "
                "('goyf-fut', 4, 'LP', 'x'); UPDATE collection_items SET quantity = 5 WHERE scryfall_id = 'bolt-m10'; "
                "DELETE FROM collection_items WHERE scryfall_id = 'pokemon:base1-4'")},
      {"entries and history written in one batch",
       {"collection_items", "price_history"},
       in_batch(
           "INSERT INTO collection_items (scryfall_id, quantity, foil, added_at) VALUES ('pokemon:base1-4', 2, 1, "
           "'x'); "
           "INSERT INTO price_history (scryfall_id, usd, captured_at) VALUES ('pokemon:base1-4', 11.0, '2025-01-03')")},
      {"a history row refreshed and moved in time",
       {"price_history"},
       sql("UPDATE price_history SET usd = 3.0, captured_at = '2025-01-04' WHERE scryfall_id = 'bolt-m10' AND "
           "captured_at = '2025-01-01'")},
      {"a printing's set, rarity and game",
       {"card_printings"},
       sql("UPDATE card_printings SET set_code = 'XXX', rarity = NULL, game = 'pokemon' WHERE scryfall_id = "
           "'jace-wwk'")},
      {"a card's type line and colours",
       {"cards"},
       sql("UPDATE cards SET type_line = 'Basic Land', colors = '[\"U\",\"R\"]' WHERE oracle_id = "
           "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'helix-rav')")},
      {"own prices written, changed and removed",
       {"prices"},
       sql("INSERT OR REPLACE INTO prices (scryfall_id, usd, usd_foil, eur, eur_foil, tix) VALUES "
           "('helix-rav', 0.4, 1.1, 0.3, 0.9, 0.01); UPDATE prices SET usd = usd + 1 WHERE scryfall_id = 'jace-wwk'; "
           "DELETE FROM prices WHERE scryfall_id = 'bolt-m10'")},
      {"the fallback prices rebuilt",
       {"oracle_price_fallback"},
       [](TempDb& db) { ASSERT_TRUE(db::rebuild_oracle_price_fallback(db.conn).ok()); }},
      {"the fallback prices changed", {"oracle_price_fallback"}, sql("UPDATE oracle_price_fallback SET usd = 42.0")},
      {"the default printings rebuilt",
       {"cards", "default_printing"},
       [](TempDb& db) { must(db::rebuild_default_printing(db.conn)); }},
      {"a failed write of every source",
       {"collection_items", "price_history", "card_printings", "prices"},
       rolled_back("DELETE FROM collection_items; DELETE FROM price_history; DELETE FROM prices; "
                   "UPDATE card_printings SET game = 'lorcana'")},
      {"history pruned", {"price_history"}, sql("DELETE FROM price_history WHERE captured_at < '2025-01-03'")},
      {"a printing and a card gone and back",
       {"card_printings", "cards"},
       sql("PRAGMA foreign_keys = OFF; BEGIN; "
           "CREATE TEMP TABLE saved_printing AS SELECT * FROM card_printings WHERE scryfall_id = 'bolt-m10'; "
           "CREATE TEMP TABLE saved_card AS SELECT * FROM cards WHERE oracle_id IN (SELECT oracle_id FROM "
           "temp.saved_printing); "
           "DELETE FROM card_printings WHERE scryfall_id = 'bolt-m10'; "
           "DELETE FROM cards WHERE oracle_id IN (SELECT oracle_id FROM temp.saved_card); "
           "INSERT INTO cards SELECT * FROM temp.saved_card; INSERT INTO card_printings SELECT * FROM "
           "temp.saved_printing; "
           "COMMIT; PRAGMA foreign_keys = ON")},
      {"the whole collection deleted in a batch", {"collection_items"}, in_batch("DELETE FROM collection_items")},
      {"the whole history deleted", {"price_history"}, sql("DELETE FROM price_history")},
  };
  return table;
}

TEST(StoredTables, EveryTableEqualsItsRecomputeAfterEveryKindOfWrite) {
  TempDb db = test::catalog_db();
  expect_every_table_kept(db, "the catalogue alone");
  for (const Write& w : writes()) {
    w.run(db);
    expect_every_table_kept(db, w.what);
  }
}

// The writes above reach every source of every declared table, and every table has rows at some point
// (a recompute that finds nothing would agree with anything).
TEST(StoredTables, TheWritesCoverEverySourceAndEveryTableHasRows) {
  std::set<std::string_view> written;
  for (const Write& w : writes()) written.insert(w.tables.begin(), w.tables.end());
  TempDb db = test::catalog_db();
  std::set<std::string_view> filled;
  for (const Write& w : writes()) {
    w.run(db);
    for (const db::StoredTable& t : db::stored_tables())
      if (!db.rows(t.stored).empty()) filled.insert(t.table);
  }
  for (const db::StoredTable& t : db::stored_tables()) {
    SCOPED_TRACE(std::string(t.table));
    EXPECT_TRUE(filled.count(t.table));
    for (std::string_view source : t.sources) EXPECT_TRUE(written.count(source)) << source;
  }
}

// A bulk history write goes without the row triggers only when every trigger of the history is a
// declared one: a migrated database holds exactly those.
TEST(StoredTables, TheHistorysTriggersAreTheDeclaredOnes) {
  TempDb db = TempDb::migrated();
  std::vector<std::string> declared = db::declared_triggers_on("price_history");
  std::ranges::sort(declared);
  EXPECT_EQ(
      db.rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'price_history' ORDER BY name"),
      declared);
  EXPECT_EQ(declared.size(), 11u);
}

// Every trigger of a migrated database that is not the sync engine's (uid, touch, tombstone and deck
// link, made per synced table by the migrations) is a declared one, on its table: derived data has no
// trigger declared elsewhere.
TEST(StoredTables, EveryTriggerButTheSyncEnginesIsDeclared) {
  TempDb db = TempDb::migrated();
  const std::string sync =
      "name IN ('trg_' || tbl_name || '_uid_ins', 'trg_' || tbl_name || '_touch', 'trg_' || "
      "tbl_name || '_tombstone', 'trg_' || tbl_name || '_deck_uid')";
  size_t declared_count = 0;
  for (const std::string& table :
       db.rows("SELECT DISTINCT tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY tbl_name")) {
    SCOPED_TRACE(table);
    std::vector<std::string> declared = db::declared_triggers_on(table);
    std::ranges::sort(declared);
    declared_count += declared.size();
    EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = '" + table + "' AND NOT " +
                      sync + " ORDER BY name"),
              declared);
  }
  EXPECT_EQ(declared_count + db.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND " + sync),
            92u);
}

// Every trigger of every schema version as sqlite_master holds it, in name order: for each name its
// texts, each with the versions that store it ("trg_x, versions 16 to 18"), the text, a blank line.
// One database is migrated a step at a time, which is what a new database at each version runs too.
std::string stored_triggers_of_every_version() {
  struct Stored {
    std::string sql;
    int64_t first = 0, last = 0;
  };
  std::map<std::string, std::vector<Stored>> triggers;
  TempDb db = TempDb::at_version(0);
  for (int64_t v = 1; v <= db::kSchemaVersion; ++v) {
    Status migrated = db::run_migrations_to(db.conn, v);
    EXPECT_TRUE(migrated.ok()) << migrated.error().display();
    for (const std::string& row :
         db.rows("SELECT name || char(10) || sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name")) {
      const size_t cut = row.find('\n');
      std::vector<Stored>& texts = triggers[row.substr(0, cut)];
      const std::string sql = row.substr(cut + 1);
      if (!texts.empty() && texts.back().last == v - 1 && texts.back().sql == sql) texts.back().last = v;
      else texts.push_back({sql, v, v});
    }
  }
  std::string out;
  for (const auto& [name, texts] : triggers) {
    for (const Stored& t : texts) {
      out += name + (t.first == t.last ? ", version " + std::to_string(t.first)
                                       : ", versions " + std::to_string(t.first) + " to " + std::to_string(t.last));
      out += "\n" + t.sql + "\n\n";
    }
  }
  return out;
}

// The triggers' texts are what the databases already on users' machines hold, stored by the steps that
// made them, and what a restore compares a backup's schema with: a template that words them otherwise
// needs a migration step that makes them anew, and then this file anew. The file's opening lines that
// start with "#" say so; the rest is the generated text. On a difference the generated text is also
// written to stored_triggers.txt.new in the working folder.
TEST(StoredTables, TheTriggersReadAsEveryVersionStoredThem) {
  const std::filesystem::path path = test::fixtures_dir().parent_path() / "db" / "stored_triggers.txt";
  std::string expected = test::read_file(path);
  while (expected.starts_with("#")) expected.erase(0, expected.find('\n') + 1);
  const std::string stored = stored_triggers_of_every_version();
  EXPECT_EQ(stored, expected) << "the stored triggers differ from " << path;
  if (stored != expected) {
    const Status written = write_file_replacing(std::filesystem::current_path() / "stored_triggers.txt.new", stored);
    EXPECT_TRUE(written.ok());
  }
  TempDb db = TempDb::migrated();
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 92);
}

}  // namespace
}  // namespace tcg
