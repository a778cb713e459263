// The newest-printing table, and the folded names with their index.
#include "db/derived_tables.hpp"

#include <gtest/gtest.h>

#include "db/migrations.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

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
    return db.query_text("SELECT group_concat(p.scryfall_id, ',') FROM (SELECT rowid FROM printing_names WHERE "
                         "printing_names MATCH '\"" + phrase + "\"' ORDER BY rowid) n JOIN card_printings p ON "
                         "p.rowid = n.rowid").value_or("");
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

  db.exec("INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('b2', 'b', 'Shocker') "
          "ON CONFLICT(scryfall_id) DO UPDATE SET name = excluded.name; DELETE FROM card_printings WHERE scryfall_id = 'a1'");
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
    return db.query_text("SELECT group_concat(oracle_id || '=' || COALESCE(default_name_folded, '-'), ',') FROM "
                         "(SELECT * FROM cards ORDER BY oracle_id)").value_or("");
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
  db.exec("INSERT INTO card_printings (scryfall_id, oracle_id, name, released_at) VALUES ('b3', 'b', 'Shock!', '2021-01-01')");
  ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
  EXPECT_EQ(copies(), "a=aether vial,b=shock!");
}

// Whether the rebuild keeps the cards' name index row by row (few cards change) or builds it once (most
// do), the index holds what one built from the rows holds, and the schema keeps its triggers.
TEST(DefaultPrinting, TheCardNameIndexHoldsTheRowsWhateverShareOfCardsChanged) {
  struct Case {
    const char* what;
    const char* before_rebuild;
  };
  const Case cases[] = {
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
    return db.query_text("SELECT group_concat(term || '@' || doc || '.' || col || '.' || offset, ' ') FROM "
                         "(SELECT * FROM " + vocab + " ORDER BY doc, col, offset, term)").value_or("");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db.exec(c.before_rebuild);
    ASSERT_TRUE(db::rebuild_default_printing(db.conn).ok());
    db.exec("INSERT INTO card_names (card_names) VALUES ('integrity-check');"
            "DELETE FROM expected_names; INSERT INTO expected_names (rowid, default_name_folded, name_folded, "
            "name_ocr_folded) SELECT rowid, default_name_folded, name_folded, name_ocr_folded FROM cards");
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM cards WHERE name_folded IS NOT fold(name)"), 0);
    EXPECT_FALSE(terms("temp.expected_terms").empty());
    EXPECT_EQ(terms("temp.kept_terms"), terms("temp.expected_terms"));
    auto schema = db::schema_difference(db.conn, db::kSchemaVersion);
    ASSERT_TRUE(schema.ok());
    EXPECT_EQ(*schema, std::nullopt);
  }
}

}  // namespace
}  // namespace tcg
