// The triggers that keep the synced tables' uid, updated_at and deck_uid, and their tombstones.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "db/migrations.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

// A uid is exactly 32 lower-case hex digits, so one with dashes or capitals fails.
const std::regex kUid("^[0-9a-f]{32}$");
// The anchors and the literal Z demand UTC text with exactly three fraction digits.
const std::regex kNow(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)");
constexpr const char* kOld = "2000-01-01T00:00:00.000Z";

// A missing row or a SQL NULL arrives as an empty optional and counts as no match, so a column
// that no trigger filled fails the test instead of throwing.
bool matches(const std::optional<std::string>& text, const std::regex& re) {
  return text && std::regex_match(*text, re);
}

// A catalogue printing and a deck for the rows below to refer to.
TempDb with_deck() {
  // The deck takes id 1, which the child rows below write as a literal deck_id, and starts with
  // the same old time as kOld.
  TempDb db = TempDb::migrated();
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name) VALUES ('o1', 'Shock');
    INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('p1', 'o1', 'Shock');
    INSERT INTO decks (name, created_at, updated_at) VALUES ('Burn', '2024-01-01', '2000-01-01T00:00:00.000Z');
  )sql");
  return db;
}

// One row in each deck child of deck 1.
constexpr const char* kDeckChildRows = R"sql(
    INSERT INTO deck_cards (deck_id, scryfall_id) VALUES (1, 'p1');
    INSERT INTO deck_categories (deck_id, name) VALUES (1, 'mainboard');
    INSERT INTO games (deck_id, result, played_at) VALUES (1, 'win', 'x');
)sql";

// One row for each synced table; {cols} and {vals} take the sync columns a case supplies itself.
struct TableCase {
  const char* table;
  const char* insert;
};
const TableCase kTables[] = {
    {"collection_items", "INSERT INTO collection_items (scryfall_id, added_at{cols}) VALUES ('p1', 'x'{vals})"},
    {"decks",
     "INSERT INTO decks (name, created_at, updated_at{cols}) VALUES ('D', 'x', '2000-01-01T00:00:00.000Z'{vals})"},
    {"deck_cards", "INSERT INTO deck_cards (deck_id, scryfall_id{cols}) VALUES (1, 'p1'{vals})"},
    {"deck_categories", "INSERT INTO deck_categories (deck_id, name{cols}) VALUES (1, 'mainboard'{vals})"},
    {"wishlist_items", "INSERT INTO wishlist_items (scryfall_id, added_at{cols}) VALUES ('p1', 'x'{vals})"},
    {"sealed_items", "INSERT INTO sealed_items (game, name, created_at{cols}) VALUES ('mtg', 'Box', 'x'{vals})"},
    {"games", "INSERT INTO games (deck_id, result, played_at{cols}) VALUES (1, 'win', 'x'{vals})"},
};

// Each placeholder sits straight after the last column or value, so extra text has to begin with
// its own comma, as in ", uid". Both are six characters long, hence the 6. A template without one
// of them would make find return npos and replace throw.
std::string insert_sql(const TableCase& c, const std::string& cols, const std::string& vals) {
  std::string sql = c.insert;
  sql.replace(sql.find("{cols}"), 6, cols);
  sql.replace(sql.find("{vals}"), 6, vals);
  return sql;
}

TEST(SyncTriggers, StampIdentityAndTimeOnEveryTable) {
  TempDb db = with_deck();
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.table);
    const std::string t = c.table;
    // The row with the highest rowid is the one just inserted. This matters for decks, where the
    // deck from with_deck is already present.
    const std::string last = " FROM " + t + " WHERE rowid = (SELECT MAX(rowid) FROM " + t + ")";
    // decks sets updated_at itself (to an old time); the identity update then leaves it as it was, so
    // the touch trigger stamps it.
    db.exec(insert_sql(c, "", ""));
    EXPECT_TRUE(matches(db.query_text("SELECT uid" + last), kUid));
    EXPECT_TRUE(matches(db.query_text("SELECT updated_at" + last), kNow));
    // kOld has the same shape as a fresh stamp, so the pattern alone could not tell the two apart.
    // For decks, which inserts that very time, this is the line that shows the stamp.
    EXPECT_NE(db.query_text("SELECT updated_at" + last), kOld);

    // A writer that sets updated_at to another value keeps it; any other edit stamps the row.
    db.exec("UPDATE " + t + " SET updated_at = '" + kOld + "' WHERE rowid = (SELECT MAX(rowid) FROM " + t + ")");
    EXPECT_EQ(db.query_text("SELECT updated_at" + last), kOld);
    // Writing rowid back to itself changes no value but is still an update, and it leaves
    // updated_at alone.
    db.exec("UPDATE " + t + " SET rowid = rowid WHERE rowid = (SELECT MAX(rowid) FROM " + t + ")");
    EXPECT_TRUE(matches(db.query_text("SELECT updated_at" + last), kNow));

    // Deleting leaves a tombstone with the row's uid.
    const auto uid = db.query_text("SELECT uid" + last);
    // The uid is read before the row goes and then picks the row to delete. In the decks case only
    // the new deck is removed, so deck 1 is still there for the child tables that come later in
    // the list.
    db.exec("DELETE FROM " + t + " WHERE uid = '" + *uid + "'");
    EXPECT_TRUE(matches(
        db.query_text("SELECT deleted_at FROM sync_tombstones WHERE table_name = '" + t + "' AND uid = '" + *uid + "'"),
        kNow));
  }
}

TEST(SyncTriggers, APulledRowKeepsItsOwnValues) {
  TempDb db = with_deck();
  const std::string deck_uid = *db.query_text("SELECT uid FROM decks");
  // The old time is the telling value here: a trigger that stamped every insert would replace it.
  db.exec(std::string("INSERT INTO deck_cards (deck_id, scryfall_id, uid, updated_at, deck_uid) VALUES (1, 'p1', "
                      "'0123456789abcdef0123456789abcdef', '") +
          kOld + "', '" + deck_uid + "')");
  EXPECT_EQ(db.query_text("SELECT uid FROM deck_cards"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(db.query_text("SELECT updated_at FROM deck_cards"), kOld);
  EXPECT_EQ(db.query_text("SELECT deck_uid FROM deck_cards"), deck_uid);

  // The same uid twice in one table is refused.
  EXPECT_FALSE(db.conn
                   .exec("INSERT INTO deck_cards (deck_id, scryfall_id, uid) VALUES (1, 'p1', "
                         "'0123456789abcdef0123456789abcdef')")
                   .ok());
}

TEST(SyncTriggers, DeckChildrenCopyTheDecksUid) {
  TempDb db = with_deck();
  db.exec(kDeckChildRows);
  // A deck_uid left NULL equals nothing and drops out of the count, giving 0. Each table in
  // kDeckChildTables needs its one row in kDeckChildRows for the count to be 1.
  for (std::string_view child : db::kDeckChildTables) {
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM " + std::string(child) +
                           " c JOIN decks d ON d.id = c.deck_id WHERE c.deck_uid = d.uid"),
              1)
        << child;
  }
}

TEST(SyncTriggers, DeletingADeckLeavesTombstonesForItsSyncedRows) {
  TempDb db = with_deck();
  db.exec(kDeckChildRows);
  // The deck_versions row goes with the deck like the others, but its table is not synced, so it
  // must not show up among the tombstones.
  db.exec(R"sql(
    INSERT INTO deck_versions (deck_id, name, snapshot, created_at) VALUES (1, 'v1', '[]', 'x');
    DELETE FROM decks WHERE id = 1;
  )sql");
  for (const char* table : {"deck_cards", "deck_categories", "games", "deck_versions"})
    EXPECT_EQ(db.query_int(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  // The inner query sorts the names first to give a fixed text. A table with two tombstones would
  // appear twice, so this also checks that there is one for each.
  EXPECT_EQ(db.query_text("SELECT group_concat(table_name, ',') FROM (SELECT table_name FROM sync_tombstones "
                          "ORDER BY table_name)"),
            "deck_cards,deck_categories,decks,games");
}

TEST(SyncTriggers, TombstoneMovesOnASecondDeletionAndNeedsAUid) {
  TempDb db = with_deck();
  // The uid is fixed so that adding and deleting the row twice hits the same tombstone.
  const std::string add =
      "INSERT INTO collection_items (scryfall_id, added_at, uid) VALUES ('p1', 'x', "
      "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')";
  db.exec(add);
  db.exec("DELETE FROM collection_items");
  // Backdating the tombstone makes the second deletion visible even when both happen within the
  // same millisecond.
  db.exec("UPDATE sync_tombstones SET deleted_at = '2000-01-01T00:00:00.000Z'");
  db.exec(add);
  db.exec("DELETE FROM collection_items");
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM sync_tombstones"), 1);
  EXPECT_NE(db.query_text("SELECT deleted_at FROM sync_tombstones"), kOld);

  db.exec("INSERT INTO collection_items (scryfall_id, added_at) VALUES ('p1', 'x')");
  // The insert trigger fills in a uid, so it has to be cleared afterwards to get a row without
  // one. The count then stays at 1, the tombstone of the fixed uid.
  db.exec("UPDATE collection_items SET uid = NULL");
  db.exec("DELETE FROM collection_items");
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM sync_tombstones"), 1);
}

}  // namespace
}  // namespace tcg
