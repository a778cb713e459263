// Upgrades from every earlier schema version, the version rules, and retries after a failed step.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "db/derived_tables.hpp"
#include "db/migrations.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

// Everything that defines the schema, independent of column order: each object's type and name, the
// SQL of every index, view and trigger, and each table's columns as (type, not null, default, key).
struct SchemaShape {
  std::map<std::string, std::string> objects;  // "type name" -> SQL (empty for tables)
  std::map<std::string, std::string> columns;  // "table.column" -> description
  bool operator==(const SchemaShape&) const = default;
};

SchemaShape shape_of(TempDb& db) {
  SchemaShape shape;
  auto st = db.conn.prepare("SELECT type, name, COALESCE(sql, '') FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
  EXPECT_TRUE(st.ok());
  std::vector<std::string> tables;
  while (*st->step()) {
    std::string type = st->get_text(0), name = st->get_text(1);
    shape.objects[type + " " + name] = type == "table" ? "" : st->get_text(2);
    if (type == "table") tables.push_back(name);
  }
  for (const std::string& table : tables) {
    auto info =
        db.conn.prepare("SELECT name, type, \"notnull\", COALESCE(dflt_value, '-'), pk FROM pragma_table_info(?1)");
    EXPECT_TRUE(info.ok());
    info->bind(1, table);
    while (*info->step())
      shape.columns[table + "." + info->get_text(0)] = info->get_text(1) + " notnull=" + info->get_text(2) +
                                                       " default=" + info->get_text(3) + " pk=" + info->get_text(4);
  }
  return shape;
}

// Rows that a user of any version from 1 on can have: a card with two printings and prices, a deck
// with a card, a category and a saved version, a copy and a wanted card, and a marketplace listing in
// a cart with a message about it.
void insert_user_rows(TempDb& db) {
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('o1', 'Shock');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES
      ('p1', 'o1', 'Shock', '2020-01-01'), ('p2', 'o1', 'Shock', '2021-01-01');
    INSERT INTO prices (scryfall_id, usd) VALUES ('p1', 0.25);
    INSERT INTO decks (name, created_at, updated_at) VALUES ('Burn', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z');
    INSERT INTO deck_cards (deck_id, scryfall_id, quantity) VALUES (1, 'p1', 4);
    INSERT INTO deck_categories (deck_id, name) VALUES (1, 'mainboard');
    INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('p2', 3, '2024-01-01T00:00:00+00:00');
    INSERT INTO wishlist_items (scryfall_id, added_at) VALUES ('p1', '2024-01-01T00:00:00+00:00');
    INSERT INTO marketplace_users (username, display_name, created_at) VALUES ('local', 'You', 'x');
    INSERT INTO marketplace_listings (scryfall_id, price, quantity, status, created_at) VALUES ('p1', 0.5, 2, 'active', 'x');
    INSERT INTO cart_items (user_id, listing_id, quantity, added_at) VALUES (1, 1, 2, 'x');
    INSERT INTO messages (sender_id, recipient_id, body, read, created_at) VALUES (1, 7, 'hello', 1, 'x');
  )sql");
}

TEST(Migrations, EveryEarlierVersionReachesTheSchemaOfANewDatabase) {
  TempDb fresh = TempDb::migrated();
  const SchemaShape expected = shape_of(fresh);
  for (int64_t v = 0; v < db::kSchemaVersion; ++v) {
    SCOPED_TRACE("from version " + std::to_string(v));
    TempDb db = TempDb::at_version(v);
    ASSERT_EQ(db.user_version(), v);
    Status s = db::run_migrations(db.conn);
    ASSERT_TRUE(s.ok()) << s.error().display();
    EXPECT_EQ(db.user_version(), db::kSchemaVersion);
    EXPECT_EQ(shape_of(db), expected);
  }
}

TEST(Migrations, UpgradesKeepTheUsersRowsAndFillNewColumns) {
  for (int64_t v = 1; v < db::kSchemaVersion; ++v) {
    SCOPED_TRACE("from version " + std::to_string(v));
    TempDb db = TempDb::at_version(v);
    insert_user_rows(db);
    Status s = db::run_migrations(db.conn);
    ASSERT_TRUE(s.ok()) << s.error().display();

    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM card_printings WHERE game = 'mtg'"), 2);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM cards WHERE game = 'mtg'"), 1);
    EXPECT_EQ(db.query_text("SELECT game FROM decks"), "mtg");
    EXPECT_EQ(db.query_int("SELECT quantity FROM deck_cards"), 4);
    EXPECT_EQ(db.query_int("SELECT quantity * 10 + for_trade FROM collection_items"), 30);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM wishlist_items WHERE target_price IS NULL"), 1);
    // Derived tables are built when their step runs, and stay as the catalogue import left them after.
    if (v < 7) {
      EXPECT_EQ(db.query_text("SELECT scryfall_id FROM default_printing"), "p2");
    }
    if (v < 13) {
      EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM oracle_price_fallback"), 1);
    }
    EXPECT_EQ(db.query_text("SELECT value FROM app_settings WHERE key = 'active_game'"), "mtg");
    EXPECT_EQ(db.query_text(
                  "SELECT l.scryfall_id || ' ' || ci.quantity || ' ' || m.body FROM cart_items ci "
                  "JOIN marketplace_listings l ON l.id = ci.listing_id JOIN messages m ON m.sender_id = ci.user_id"),
              "p1 2 hello");

    int64_t rows = 0;
    for (std::string_view table : db::kSyncedTables) {
      std::string t(table);
      rows += db.query_int("SELECT COUNT(*) FROM " + t);
      EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM " + t + " WHERE length(uid) = 32 AND updated_at IS NOT NULL"),
                db.query_int("SELECT COUNT(*) FROM " + t))
          << t;
    }
    EXPECT_EQ(rows, 5);
    for (std::string_view child : db::kDeckChildTables) {
      std::string c(child);
      EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM " + c +
                             " x JOIN decks d ON d.id = x.deck_id WHERE x.deck_uid IS NOT d.uid"),
                0)
          << c;
    }
  }
}

// A catalogue of version 15 gets its search data from the step that introduces it: folded names
// with their index, and each card's default printing and sort prices.
TEST(Migrations, SearchDataIsBuiltForAnExistingCatalogue) {
  TempDb db = TempDb::at_version(15);
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name, game) VALUES ('o1', 'Æther Vial', 'mtg'), ('o2', 'Shock', 'mtg'),
      ('o3', 'Unprinted', 'mtg');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, rarity, released_at) VALUES
      ('p1', 'o1', 'Æther Vial', 'DST', 'uncommon', '2004-02-06'), ('p2', 'o2', 'Shock', 'M19', 'common', '2020-01-01'),
      ('p3', 'o2', 'Shock', 'M21', 'common', '2021-01-01');
    INSERT INTO prices (scryfall_id, usd, eur, tix) VALUES ('p1', 4.5, 4.0, 0.5), ('p2', 0.25, 0.2, NULL);
    INSERT INTO default_printing (oracle_id, scryfall_id) VALUES ('o1', 'p1'), ('o2', 'p3');
    INSERT INTO oracle_price_fallback (oracle_id, usd, eur) VALUES ('o1', 4.5, 4.0), ('o2', 0.25, 0.2);
  )sql");
  Status s = db::run_migrations(db.conn);
  ASSERT_TRUE(s.ok()) << s.error().display();
  EXPECT_EQ(db.user_version(), db::kSchemaVersion);

  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM card_printings WHERE name_folded IS NOT fold(name)"), 0);
  EXPECT_EQ(db.query_text("SELECT group_concat(p.scryfall_id) FROM printing_names n JOIN card_printings p "
                          "ON p.rowid = n.rowid WHERE printing_names MATCH '\"aether\"'"),
            "p1");
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM printing_names WHERE printing_names MATCH '\"hock\"'"), 2);
  db.exec("INSERT INTO printing_names (printing_names) VALUES ('integrity-check')");
  // Shock's default printing has no own price: its sort prices are the card's fallback, no tickets.
  const std::string listing =
      "oracle_id || '=' || COALESCE(default_scryfall_id, '-') || ' ' || COALESCE(default_rarity, '-') || ' ' || "
      "COALESCE(default_set_code, '-') || ' ' || COALESCE(default_released_at, '-') || ' ' || "
      "COALESCE(sort_usd, '-') || ' ' || COALESCE(sort_eur, '-') || ' ' || COALESCE(sort_tix, '-') || ' ' || "
      "COALESCE(default_name_folded, '-')";
  EXPECT_EQ(db.query_text("SELECT group_concat(" + listing + ", ', ') FROM (SELECT * FROM cards ORDER BY oracle_id)"),
            "o1=p1 uncommon DST 2004-02-06 4.5 4.0 0.5 aether vial, o2=p3 common M21 2021-01-01 0.25 0.2 - shock, "
            "o3=- - - - - - - -");
}

// A catalogue of version 24 gets the index of its cards' names: each name folded both ways, and the
// index over those and the default printings' folded names, which the triggers then keep through a
// rename, a new card and a deletion.
TEST(Migrations, CardNameIndexIsBuiltForAnExistingCatalogue) {
  TempDb db = TempDb::at_version(24);
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name, game) VALUES ('o1', 'Æther Vial', 'mtg'), ('o2', 'Counterspell', 'mtg');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, name_folded) VALUES
      ('p1', 'o1', 'Æther Vial', 'aether vial'), ('p2', 'o2', 'Counterspell', 'counterspell');
    INSERT INTO default_printing (oracle_id, scryfall_id) VALUES ('o1', 'p1'), ('o2', 'p2');
  )sql");
  Status s = db::run_migrations(db.conn);
  ASSERT_TRUE(s.ok()) << s.error().display();
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM cards WHERE name_folded IS NOT fold(name) OR "
                         "name_ocr_folded IS NOT ocrfold(name)"),
            0);
  const auto found = [&](const std::string& query) {
    return db.query_text(
        "SELECT COALESCE(group_concat(c.oracle_id), '-') FROM card_names n JOIN cards c ON c.rowid = n.rowid "
        "WHERE card_names MATCH '" +
        query + "'");
  };
  const auto consistent = [&] { db.exec("INSERT INTO card_names (card_names) VALUES ('integrity-check')"); };
  consistent();
  EXPECT_EQ(found("default_name_folded : \"aether\""), "o1");
  EXPECT_EQ(found("name_folded : \"spell\""), "o2");
  EXPECT_EQ(found("name_ocr_folded : " + db.query_text("SELECT '\"' || ocrfold('Counterspell') || '\"'").value()),
            "o2");

  db.exec("UPDATE cards SET name = 'Mana Leak' WHERE oracle_id = 'o2'");
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM cards WHERE oracle_id = 'o2' AND name_folded IS NULL AND "
                         "name_ocr_folded IS NULL"),
            1);
  EXPECT_EQ(found("name_folded : \"spell\""), "-");
  db.exec(
      "INSERT INTO cards (oracle_id, name, name_folded, name_ocr_folded) VALUES ('o3', 'Opt', 'opt', 'opt');"
      "DELETE FROM default_printing WHERE oracle_id = 'o1'");
  EXPECT_EQ(found("name_folded : \"opt\""), "o3");
  EXPECT_EQ(found("default_name_folded : \"aether\""), "-");
  consistent();
  db.exec("DELETE FROM cards WHERE oracle_id = 'o3'");
  EXPECT_EQ(found("name_folded : \"opt\""), "-");
  consistent();
}

// A catalogue of version 26 gets what its cards keep for the searches: the members of the legalities
// a format term can match, the number of printings and the folded name they share, which the triggers
// then clear when their sources change and the rebuild fills again.
TEST(Migrations, CardFactsAreFilledForAnExistingCatalogue) {
  TempDb db = TempDb::at_version(26);
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name, legalities) VALUES
      ('o1', 'Shock', '{"standard":"not_legal","modern":"legal","Legacy":"BANNED","vintage":"restricted"}'),
      ('o2', 'Opt', '{"x":{"modern":"legal"},"pre-modern":"legal","":"legal","pauper":"legal'),
      ('o3', 'Unprinted', NULL);
    INSERT INTO card_printings (scryfall_id, oracle_id, name, name_folded) VALUES
      ('p1', 'o1', 'Shock', 'shock'), ('p2', 'o1', 'Shock', 'shock'), ('p3', 'o2', 'Opt', 'opt');
  )sql");
  Status s = db::run_migrations(db.conn);
  ASSERT_TRUE(s.ok()) << s.error().display();
  const auto facts = [&] {
    return db
        .query_text(
            "SELECT group_concat(oracle_id || '=' || COALESCE(legal_formats, '-') || ' ' || "
            "COALESCE(printing_count, '-') || ' ' || COALESCE(printings_name_folded, '-'), ', ') "
            "FROM (SELECT * FROM cards ORDER BY oracle_id)")
        .value();
  };
  EXPECT_EQ(
      facts(),
      R"(o1="modern":"legal""Legacy":"BANNED""vintage":"restricted" 2 shock, o2="modern":"legal" 1 opt, o3=- 0 -)");

  db.exec(R"sql(
    UPDATE cards SET legalities = '{"modern":"banned"}' WHERE oracle_id = 'o1';
    UPDATE cards SET legalities = legalities WHERE oracle_id = 'o2';
    INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p4', 'o3', 'Unprinted');
    UPDATE card_printings SET oracle_id = 'o2' WHERE scryfall_id = 'p2';
  )sql");
  EXPECT_EQ(facts(), R"(o1=- - -, o2="modern":"legal" - -, o3=- - -)");
  ASSERT_TRUE(db::fill_missing_card_facts(db.conn).ok());
  EXPECT_EQ(facts(), R"(o1="modern":"banned" 1 shock, o2="modern":"legal" 2 -, o3=- 1 -)");
  db.exec(
      "DELETE FROM card_printings WHERE scryfall_id = 'p4'; UPDATE card_printings SET name_folded = 'opt' WHERE "
      "scryfall_id = 'p2'");
  ASSERT_TRUE(db::fill_missing_card_facts(db.conn).ok());
  EXPECT_EQ(facts(), R"(o1="modern":"banned" 1 shock, o2="modern":"legal" 2 opt, o3=- 0 -)");
  db.exec("UPDATE card_printings SET name_folded = 'opt!' WHERE scryfall_id = 'p2'");
  EXPECT_EQ(facts(), R"(o1="modern":"banned" 1 shock, o2="modern":"legal" - -, o3=- 0 -)");
}

// The price history's stored row count: filled from the rows an existing database holds, then kept
// by every kind of write (one row, many at once, deletes, a rolled-back write).
TEST(Migrations, PriceHistoryRowCountFollowsItsRows) {
  TempDb db = TempDb::at_version(27);
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name, game) VALUES ('o1', 'Opt', 'mtg');
    INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p1', 'o1', 'Opt'), ('p2', 'o1', 'Opt');
    INSERT INTO price_history (scryfall_id, usd, captured_at) VALUES
      ('p1', 1, '2026-01-01'), ('p2', 2, '2026-01-01'), ('p1', 1.5, '2026-01-02');
  )sql");
  Status s = db::run_migrations(db.conn);
  ASSERT_TRUE(s.ok()) << s.error().display();
  const auto stored = [&] { return db.query_int("SELECT row_count FROM row_counts WHERE name = 'price_history'"); };
  const auto counted = [&] { return db.query_int("SELECT COUNT(*) FROM price_history"); };
  EXPECT_EQ(stored(), 3);
  const char* writes[] = {
      "INSERT INTO price_history (scryfall_id, usd, captured_at) VALUES ('p2', 3, '2026-01-02')",
      "INSERT INTO price_history (scryfall_id, usd, captured_at) SELECT scryfall_id, usd, '2026-01-03' FROM "
      "price_history",
      "DELETE FROM price_history WHERE captured_at = '2026-01-01'",
      "UPDATE price_history SET usd = 4 WHERE scryfall_id = 'p1'",
      "BEGIN; DELETE FROM price_history; ROLLBACK",
      "DELETE FROM price_history",
  };
  for (const char* write : writes) {
    db.exec(write);
    EXPECT_EQ(stored(), counted()) << write;
  }
}

TEST(Migrations, StoredVersionDecidesWhichStepsRun) {
  // The dropped table shows whether step 15 ran again (the derived tables' triggers need the price
  // view of step 13, so it stays).
  struct Case {
    int64_t stored;
    bool steps_run;
  };
  const Case cases[] = {{db::kSchemaVersion, false}, {db::kSchemaVersion + 5, false}, {-3, true}, {14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stored version " + std::to_string(c.stored));
    TempDb db = TempDb::migrated();
    db.exec("DROP TABLE sync_applied; PRAGMA user_version = " + std::to_string(c.stored));
    Status s = db::run_migrations(db.conn);
    ASSERT_TRUE(s.ok()) << s.error().display();
    EXPECT_EQ(db.user_version(), db::kSchemaVersion);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_applied'"), c.steps_run ? 1 : 0);
  }
}

// Every step repeated over a complete database: the schema stays as it is, seeds keep their values.
TEST(Migrations, RerunningEveryStepChangesNothing) {
  TempDb db = TempDb::migrated();
  const SchemaShape before = shape_of(db);
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM app_settings"), 4);
  db.exec("UPDATE app_settings SET value = 'false' WHERE key = 'dark_mode'");
  const auto device = db.query_text("SELECT value FROM sync_state WHERE key = 'device_id'");
  ASSERT_TRUE(device && device->size() == 32);
  db.exec("PRAGMA user_version = 0");
  Status s = db::run_migrations(db.conn);
  ASSERT_TRUE(s.ok()) << s.error().display();
  EXPECT_EQ(db.query_text("SELECT value FROM app_settings WHERE key = 'dark_mode'"), "false");
  EXPECT_EQ(db.query_text("SELECT value FROM sync_state WHERE key = 'device_id'"), device);
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM sync_state"), 1);
  EXPECT_EQ(shape_of(db), before);
}

TEST(Migrations, AFailedStepWritesNoVersionAndTheNextRunSucceeds) {
  struct Case {
    const char* what;
    int64_t version;
    const char* obstacle;     // makes a later step fail
    const char* removal;      // takes the obstacle away again
    const char* left_undone;  // a query that reads 0 while the failed run's work is absent
  };
  const Case cases[] = {
      // Steps 3 and 4 have run when step 5 fails; the retry runs them again.
      {"step 5 after 3 and 4", 2, "CREATE VIEW games AS SELECT 1 AS deck_id", "DROP VIEW games",
       "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_games_deck'"},
      // Adding a column to something that is not a table is a real failure, not a column already there.
      {"step 9 on a view", 8, "DROP TABLE deck_cards; CREATE VIEW deck_cards AS SELECT 1 AS deck_id",
       "DROP VIEW deck_cards; CREATE TABLE deck_cards (id INTEGER PRIMARY KEY AUTOINCREMENT, deck_id INTEGER NOT NULL "
       "REFERENCES decks(id) ON DELETE CASCADE, scryfall_id TEXT NOT NULL REFERENCES card_printings(scryfall_id), "
       "category TEXT NOT NULL DEFAULT 'mainboard', quantity INTEGER NOT NULL DEFAULT 1); "
       "CREATE INDEX idx_deck_cards_deck ON deck_cards(deck_id)",
       "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sealed_items'"},
      // The fallback rebuild fails.
      {"step 13 rebuild", 12, "CREATE VIEW oracle_price_fallback AS SELECT 1 AS oracle_id",
       "DROP VIEW oracle_price_fallback", "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sync_state'"},
      // The unique uid index fails inside step 14's transaction, which takes every column back.
      {"step 14 unique uid", 13,
       "INSERT INTO decks (name, created_at, updated_at) VALUES ('a', 'x', 'x'), ('b', 'x', 'x');"
       "ALTER TABLE decks ADD COLUMN uid TEXT; UPDATE decks SET uid = 'same'",
       "UPDATE decks SET uid = NULL", "SELECT COUNT(*) FROM pragma_table_info('collection_items') WHERE name = 'uid'"},
      // The collection's new index cannot take a name in use; the index it replaces stays until it can.
      {"step 17 name taken", 16, "CREATE VIEW idx_collection_card_quantity AS SELECT 1 AS x",
       "DROP VIEW idx_collection_card_quantity",
       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_collection_card_quantity' AND "
       "NOT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'idx_collection_card')"},
      // Step 18's last index cannot take its name: the history's index it replaces stays with the rest.
      {"step 18 name taken", 17, "CREATE VIEW idx_printings_set_game AS SELECT 1 AS x",
       "DROP VIEW idx_printings_set_game",
       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_price_history_card_time' AND "
       "NOT EXISTS (SELECT 1 FROM sqlite_master WHERE name IN ('idx_price_history_card', 'idx_printings_game'))"},
      // A name in use stops the marketplace's indexes; the ones before it are kept and made again.
      {"step 20 name taken", 19, "CREATE VIEW idx_stores_seller AS SELECT 1 AS x", "DROP VIEW idx_stores_seller",
       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_stores_seller'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDb db = TempDb::at_version(c.version);
    db.exec(c.obstacle);
    EXPECT_FALSE(db::run_migrations(db.conn).ok());
    EXPECT_EQ(db.user_version(), c.version);
    EXPECT_EQ(db.query_int(c.left_undone), 0);
    EXPECT_FALSE(db.conn.in_transaction());

    db.exec(c.removal);
    Status s = db::run_migrations(db.conn);
    ASSERT_TRUE(s.ok()) << s.error().display();
    EXPECT_EQ(db.user_version(), db::kSchemaVersion);
    EXPECT_EQ(db.query_int(c.left_undone), 1);
  }
}

TEST(Migrations, FirstStepLeavesNoTraceWhenItFails) {
  TempDb db = TempDb::at_version(0);
  // A cards table without the columns that the base script indexes.
  db.exec("CREATE TABLE cards (oracle_id TEXT PRIMARY KEY, name TEXT)");
  EXPECT_FALSE(db::run_migrations(db.conn).ok());
  EXPECT_EQ(db.user_version(), 0);
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('app_settings', 'decks')"), 0);
}

}  // namespace
}  // namespace tcg
