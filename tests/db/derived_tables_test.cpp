// The newest-printing table, and the folded names with their index.
#include "db/derived_tables.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/migrations.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

// One step of writes to the catalogue, each followed by a rebuild.
struct RebuildCase {
  const char* what;
  const char* before_rebuild;
};

// The triggers a rebuild sets aside are back: the schema is that of a new database.
void expect_schema_of_a_new_database(TempDb& db) {
  auto schema = db::schema_difference(db.conn, db::kSchemaVersion);
  ASSERT_TRUE(schema.ok());
  EXPECT_EQ(*schema, std::nullopt);
}

TEST(DefaultPrinting, NewestDateThenGreatestIdThenUndated) {
  TempDb db = TempDb::migrated();
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('a', 'A'), ('b', 'B'), ('c', 'C');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES
      ('a1', 'a', 'A', '2020-01-01'), ('a2', 'a', 'A', '2022-05-01'), ('a0', 'a', 'A', NULL),
      ('b1', 'b', 'B', '2021-01-01'), ('b9', 'b', 'B', '2021-01-01'), ('b5', 'b', 'B', '2021-01-01'),
      ('c1', 'c', 'C', NULL), ('c2', 'c', 'C', NULL);
    INSERT INTO default_printing (oracle_id, scryfall_id) VALUES ('gone', 'x');
  )sql");
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(db.query_text("SELECT group_concat(oracle_id || '=' || scryfall_id, ',') FROM "
                          "(SELECT * FROM default_printing ORDER BY oracle_id)"),
            "a=a2,b=b9,c=c2");
}

// The rebuild folds what is new or renamed; the index follows every insert, rename and delete.
TEST(DefaultPrinting, FoldedNamesAndTheirIndexFollowEveryWrite) {
  TempDb db = TempDb::migrated();
  const auto matches = [&](const std::string& phrase) {
    return db
        .query_text(
            "SELECT group_concat(p.scryfall_id, ',') FROM (SELECT rowid FROM printing_names WHERE "
            "printing_names MATCH '\"" +
            phrase +
            "\"' ORDER BY rowid) n JOIN card_printings p ON "
            "p.rowid = n.rowid")
        .value_or("");
  };
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('a', 'Æther Vial'), ('b', 'Shock');
    INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('a1', 'a', 'Æther Vial'), ('b1', 'b', 'Shock'),
      ('b2', 'b', 'Shock');
  )sql");
  EXPECT_EQ(matches("shock"), "");  // not folded yet
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(matches("aether"), "a1");
  EXPECT_EQ(matches("shock"), "b1,b2");

  db.exec(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('b2', 'b', 'Shocker') "
      "ON CONFLICT(scryfall_id) DO UPDATE SET name = excluded.name; DELETE FROM card_printings WHERE scryfall_id = "
      "'a1'");
  EXPECT_EQ(matches("shock"), "b1");
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM card_printings WHERE name_folded IS NULL"), 1);
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(matches("shock"), "b1,b2");
  EXPECT_EQ(matches("shocker"), "b2");
  EXPECT_EQ(matches("aether"), "");
  db.exec("INSERT INTO printing_names (printing_names) VALUES ('integrity-check')");
}

// Each card keeps its default printing's folded name: set when the name is folded, cleared by a rename
// until the next fold, and moved with the default printing.
TEST(DefaultPrinting, TheCardKeepsItsDefaultPrintingsFoldedName) {
  TempDb db = TempDb::migrated();
  const auto copies = [&] {
    return db
        .query_text(
            "SELECT group_concat(oracle_id || '=' || COALESCE(default_name_folded, '-'), ',') FROM "
            "(SELECT * FROM cards ORDER BY oracle_id)")
        .value_or("");
  };
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('a', 'Æther Vial'), ('b', 'Shock');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES
      ('a1', 'a', 'Æther Vial', '2004-01-01'), ('b1', 'b', 'Shock', '2019-01-01'), ('b2', 'b', 'Shock', '2020-01-01');
  )sql");
  EXPECT_EQ(copies(), "a=-,b=-");
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(copies(), "a=aether vial,b=shock");

  db.exec("UPDATE card_printings SET name = 'Shocker' WHERE scryfall_id = 'b2'");
  EXPECT_EQ(copies(), "a=aether vial,b=-");
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(copies(), "a=aether vial,b=shocker");

  // A newer printing of another name becomes the default: its name is the card's.
  db.exec(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES ('b3', 'b', 'Shock!', "
      "'2021-01-01')");
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(copies(), "a=aether vial,b=shock!");
}

// Whether the rebuild keeps the cards' name index row by row (few cards change) or builds it once (most
// do), the index holds what one built from the rows holds, and the schema keeps its triggers.
TEST(DefaultPrinting, TheCardNameIndexHoldsTheRowsWhateverShareOfCardsChanged) {
  const RebuildCase cases[] = {
      {"every card new (built once)", R"sql(
        INSERT INTO cards (oracle_id, name) VALUES ('a', 'Æther Vial'), ('b', 'Shock'), ('c', 'Opt'), ('d', 'Éclair');
        INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES
          ('a1', 'a', 'Æther Vial', '2004-01-01'), ('b1', 'b', 'Shock', '2019-01-01'), ('c1', 'c', 'Opt', NULL);
      )sql"},
      {"one card of several renamed (kept row by row)", "UPDATE cards SET name = 'Shocker' WHERE oracle_id = 'b'"},
      {"most cards renamed (built once)", "UPDATE cards SET name = name || ' Again' WHERE oracle_id <> 'c'"},
      {"a new default printing (kept row by row)",
       "INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) "
       "VALUES ('a9', 'a', 'Aether Vial', '2030-01-01')"},
      {"a new card beside many (kept row by row)", "INSERT INTO cards (oracle_id, name) VALUES ('e', 'Dark Ritual')"},
  };
  TempDb db = TempDb::migrated();
  // The index as one built anew from the rows: an index of the same columns filled from the cards.
  db.exec(R"sql(
    CREATE VIRTUAL TABLE temp.expected_names USING fts5(default_name_folded, name_folded, name_ocr_folded,
      columnsize=0, tokenize='trigram case_sensitive 1');
    CREATE VIRTUAL TABLE temp.kept_terms USING fts5vocab(main, 'card_names', 'instance');
    CREATE VIRTUAL TABLE temp.expected_terms USING fts5vocab(temp, 'expected_names', 'instance');
  )sql");
  const auto terms = [&](const std::string& vocab) {
    return db
        .query_text(
            "SELECT group_concat(term || '@' || doc || '.' || col || '.' || offset, ' ') FROM "
            "(SELECT * FROM " +
            vocab + " ORDER BY doc, col, offset, term)")
        .value_or("");
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    db.exec(c.before_rebuild);
    ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
    db.exec(
        "INSERT INTO card_names (card_names) VALUES ('integrity-check');"
        "DELETE FROM expected_names; INSERT INTO expected_names (rowid, default_name_folded, name_folded, "
        "name_ocr_folded) SELECT rowid, default_name_folded, name_folded, name_ocr_folded FROM cards");
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM cards WHERE name_folded IS NOT fold(name)"), 0);
    EXPECT_FALSE(terms("temp.expected_terms").empty());
    EXPECT_EQ(terms("temp.kept_terms"), terms("temp.expected_terms"));
    expect_schema_of_a_new_database(db);
  }
}

// Whether the rebuild counts the cards' printings per card (few cards to fill) or in one pass over all
// printings (most cards), and whether it lists the cards of new default printings row by row (few) or in
// one pass (most), each card's printing count, shared folded name, listing and sort prices equal the
// plain queries of its printings and default printing, and the schema keeps its triggers.
TEST(DefaultPrinting, TheCardsFactsAndSortPricesEqualThePlainQueryWhateverShareOfCardsChanged) {
  const RebuildCase cases[] = {
      {"every card new (one pass)", R"sql(
        INSERT INTO cards (oracle_id, name, legalities) VALUES ('a', 'Æther Vial', '{"modern":"legal"}'),
          ('b', 'Shock', NULL), ('c', 'Opt', '{"legacy":"banned"}'), ('d', 'Éclair', NULL);
        INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at, set_code, rarity) VALUES
          ('a1', 'a', 'Æther Vial', '2004-01-01', 'dst', 'uncommon'), ('a2', 'a', 'Aether Vial', '2010-01-01', 'm11', 'rare'),
          ('b1', 'b', 'Shock', '2019-01-01', 'm19', 'common'), ('b2', 'b', 'Shock!', '2018-01-01', 'dom', NULL),
          ('c1', 'c', 'Opt', NULL, NULL, 'common');
        INSERT INTO prices (scryfall_id, usd, eur, tix) VALUES ('a2', 1.5, 1.2, 0.1), ('b1', 0.25, NULL, 0.02),
          ('c1', NULL, 0.1, NULL);
      )sql"},
      {"a printing of one card of several (per card)",
       "INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES ('d1', 'd', 'Eclair', "
       "'2001-01-01')"},
      {"a default printing's prices (kept default)",
       "UPDATE prices SET usd = 9.5, tix = NULL WHERE scryfall_id = 'a2'"},
      {"a newer printing with its prices (new default)", R"sql(
        INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES ('c2', 'c', 'Opt', '2022-01-01');
        INSERT INTO prices (scryfall_id, usd, eur, tix) VALUES ('c2', 3.0, 2.0, 1.0);
      )sql"},
      {"most cards' legalities and a printing moved (one pass)", R"sql(
        UPDATE cards SET legalities = '{"vintage":"restricted"}' WHERE oracle_id <> 'd';
        UPDATE card_printings SET oracle_id = 'a' WHERE scryfall_id = 'b2';
      )sql"},
  };
  TempDb db = TempDb::migrated();
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    db.exec(c.before_rebuild);
    ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
    EXPECT_EQ(db.query_int(R"sql(
      SELECT COUNT(*) FROM cards c WHERE printing_count IS NOT (SELECT COUNT(*) FROM card_printings WHERE oracle_id = c.oracle_id)
        OR printings_name_folded IS NOT (
          SELECT CASE WHEN COUNT(name_folded) = COUNT(*) AND MIN(name_folded) = MAX(name_folded) THEN MIN(name_folded) END
          FROM card_printings WHERE oracle_id = c.oracle_id)
        OR (default_scryfall_id, default_rarity, default_set_code, default_released_at, default_name_folded, sort_usd,
            sort_eur, sort_tix) IS NOT (
          SELECT l.scryfall_id, l.rarity, l.set_code, l.released_at, l.name_folded, l.usd, l.eur, l.tix
          FROM default_printing d JOIN printing_listing l ON l.scryfall_id = d.scryfall_id WHERE d.oracle_id = c.oracle_id)
    )sql"),
              0);
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM cards WHERE printing_count IS NULL OR (default_scryfall_id IS NULL "
                           "AND printing_count > 0)"),
              0);
    expect_schema_of_a_new_database(db);
  }
  EXPECT_EQ(db.query_text(
                "SELECT group_concat(oracle_id || '=' || printing_count || ':' || COALESCE(printings_name_folded, '-') "
                "|| ':' || COALESCE(sort_usd, '-'), ',') FROM (SELECT * FROM cards ORDER BY oracle_id)"),
            "a=3:-:-,b=1:shock:0.25,c=2:opt:3.0,d=1:eclair:-");
}

// A bulk write does the work of the triggers it sets aside in their declared set-based forms: a stored
// trigger worded otherwise (the same work or not) fails the write instead of going another way.
TEST(BulkWrites, ATriggerThatIsNotTheDeclaredOneFailsTheWrite) {
  struct Case {
    const char* trigger;
    std::function<Status(db::Connection&)> write;
  };
  const auto history_write = [](db::Connection& conn) -> Status {
    auto write = db::NewHistoryWrite::begin(conn, "staged");
    if (!write.ok()) return write.error();
    return write->finish();
  };
  const Case cases[] = {
      {"trg_default_printing_ins", [](db::Connection& conn) { return db::rebuild_default_printing(conn); }},
      {"trg_latest_prices_ins", history_write},
      {"trg_row_counts_price_history_ins", history_write},
      {"trg_cards_names_upd", [](db::Connection& conn) { return db::rebuild_default_printing(conn); }},
      {"trg_printings_count_ins",
       [](db::Connection& conn) -> Status {
         auto write = db::NewPrintingsWrite::begin(conn);
         if (!write.ok()) return write.error();
         return write->finish(conn);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    TempDb db = TempDb::migrated();
    db.exec(R"sql(
      INSERT INTO cards (oracle_id, name) VALUES ('a', 'A'), ('b', 'B');
      INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('a1', 'a', 'A'), ('b1', 'b', 'B');
      CREATE TEMP TABLE staged (b1 TEXT);
    )sql");
    EXPECT_TRUE(c.write(db.conn).ok());  // as declared
    db.exec("DELETE FROM default_printing; UPDATE cards SET name_folded = NULL, name_ocr_folded = NULL");
    const std::string stored =
        db.query_text(std::string("SELECT sql FROM sqlite_master WHERE name = '") + c.trigger + "'").value();
    const size_t body = stored.find("\nBEGIN\n");
    ASSERT_NE(body, std::string::npos);
    db.exec(std::string("DROP TRIGGER ") + c.trigger);
    db.exec(stored.substr(0, body) + "\nBEGIN\n " + stored.substr(body + 7));
    const Status written = c.write(db.conn);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().display(),
              std::string("database error: trigger ") + c.trigger + " is not the one the schema declares");
  }
}

}  // namespace
}  // namespace tcg
