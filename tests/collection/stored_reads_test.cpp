// What the triggers keep for the collection's reads against the same rows recomputed from the tables
// they stand for, after every kind of write that moves them, and the first fill of a database migrated
// to them:
// - owned_printings: per printing that has an entry and a card_printings row, its game, card, set code,
//   rarity and effective prices, and its card's colour and type groups (NULL while the card has no row);
// - printing_latest_prices: per printing of the history, the first written row of its newest capture
//   time and of the newest time before that.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/derived_tables.hpp"
#include "db/migrations.hpp"
#include "support/catalog_fixture.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

// Turns each row into one text line. `quote` writes NULL as the word NULL, so one empty column
// does not wipe out the whole line, and it keeps the text '1' apart from the number 1. The fixed
// order lets the two lists be compared position by position.
constexpr const char* kOwnedStored =
    "SELECT quote(scryfall_id) || ',' || quote(game) || ',' || quote(oracle_id) || ',' || quote(set_code) || ',' || "
    "quote(rarity) || ',' || quote(usd) || ',' || quote(usd_foil) || ',' || quote(eur) || ',' || quote(eur_foil) || "
    "',' || "
    "quote(tix) || ',' || quote(color_label) || ',' || quote(type_label) FROM owned_printings ORDER BY scryfall_id";
// Recomputes the same lines from the base tables. The order of the CASE branches matters:
// 'Artifact Creature' is a creature since that test comes before artifact, and '["U","R"]' is
// Multicolor since the separator between two colours is tested before the single letters. The IN
// keeps a printing with several entries to one line, and the LEFT JOIN keeps a printing whose card
// is gone, with both groups NULL. A change to the stored grouping must be made here too.
constexpr const char* kOwnedTruth =
    "SELECT quote(p.scryfall_id) || ',' || quote(p.game) || ',' || quote(p.oracle_id) || ',' || quote(p.set_code) || "
    "',' || "
    "quote(p.rarity) || ',' || quote(pr.usd) || ',' || quote(pr.usd_foil) || ',' || quote(pr.eur) || ',' || "
    "quote(pr.eur_foil) || ',' || quote(pr.tix) || ',' || quote(CASE WHEN c.oracle_id IS NULL THEN NULL "
    "WHEN LOWER(c.type_line) LIKE '%land%' THEN 'Lands' WHEN c.colors IS NULL OR c.colors = '[]' THEN 'Colorless' "
    "WHEN c.colors LIKE '%\",\"%' THEN 'Multicolor' WHEN c.colors LIKE '%W%' THEN 'White' WHEN c.colors LIKE '%U%' "
    "THEN 'Blue' WHEN c.colors LIKE '%B%' THEN 'Black' WHEN c.colors LIKE '%R%' THEN 'Red' WHEN c.colors LIKE '%G%' "
    "THEN 'Green' ELSE 'Colorless' END) || ',' || quote(CASE WHEN c.oracle_id IS NULL THEN NULL "
    "WHEN LOWER(c.type_line) LIKE '%land%' THEN 'Lands' WHEN LOWER(c.type_line) LIKE '%creature%' THEN 'Creatures' "
    "WHEN LOWER(c.type_line) LIKE '%planeswalker%' THEN 'Planeswalkers' WHEN LOWER(c.type_line) LIKE '%instant%' "
    "THEN 'Instants' WHEN LOWER(c.type_line) LIKE '%sorcery%' THEN 'Sorceries' WHEN LOWER(c.type_line) LIKE "
    "'%artifact%' THEN 'Artifacts' WHEN LOWER(c.type_line) LIKE '%enchantment%' THEN 'Enchantments' ELSE 'Other' END) "
    "FROM card_printings p JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id "
    "LEFT JOIN cards c ON c.oracle_id = p.oracle_id "
    "WHERE p.scryfall_id IN (SELECT scryfall_id FROM collection_items) ORDER BY p.scryfall_id";

// The ids are compared along with the prices, so picking the wrong one of two rows with the same
// time shows up even where their prices agree. The columns must stay in the order used by the
// recomputing query below.
constexpr const char* kLatestStored =
    "SELECT quote(scryfall_id) || ',' || quote(latest_at) || ',' || quote(latest_id) || ',' || quote(latest_usd) || "
    "',' || "
    "quote(latest_eur) || ',' || quote(latest_tix) || ',' || quote(prev_at) || ',' || quote(prev_id) || ',' || "
    "quote(prev_usd) || ',' || quote(prev_eur) || ',' || quote(prev_tix) FROM printing_latest_prices ORDER BY "
    "scryfall_id";
// Each printing's distinct times ranked newest first, each with its smallest id.
constexpr const char* kLatestTruth = R"sql(
WITH times AS (SELECT scryfall_id, captured_at, MIN(id) AS id FROM price_history GROUP BY scryfall_id, captured_at),
ranked AS (SELECT scryfall_id, id, ROW_NUMBER() OVER (PARTITION BY scryfall_id ORDER BY captured_at DESC) AS n FROM times)
SELECT quote(l.scryfall_id) || ',' || quote(l.captured_at) || ',' || quote(l.id) || ',' || quote(l.usd) || ',' ||
  quote(l.eur) || ',' || quote(l.tix) || ',' || quote(v.captured_at) || ',' || quote(v.id) || ',' || quote(v.usd) || ',' ||
  quote(v.eur) || ',' || quote(v.tix)
FROM ranked a JOIN price_history l ON l.id = a.id
LEFT JOIN ranked b ON b.scryfall_id = a.scryfall_id AND b.n = 2 LEFT JOIN price_history v ON v.id = b.id
WHERE a.n = 1 ORDER BY l.scryfall_id
)sql";

// Compares both stored tables with their recomputed rows and names the step in any failure. EXPECT
// instead of ASSERT lets the later steps run as well, though a wrong row that no later write
// repairs can then be reported again.
void expect_stored_match(test::TempDb& db, const std::string& step) {
  SCOPED_TRACE(step);
  EXPECT_EQ(db.rows(kOwnedStored), db.rows(kOwnedTruth));
  EXPECT_EQ(db.rows(kLatestStored), db.rows(kLatestTruth));
}

// One database goes through the whole sequence, so each step starts from the state that the steps
// before it left. Moving or removing a step changes what the later ones exercise.
TEST(StoredReads, TheStoredRowsFollowEveryWriteOfTheirTables) {
  test::TempDb db = test::catalog_db();
  expect_stored_match(db, "empty collection and history");
  // Covers normal, foil and worn copies and a second game, so owned rows of both games exist
  // before the first price arrives.
  test::add_collection(db.conn, {{"bolt-m10", 2},
                                 {"goyf-fut", 1},
                                 {"jace-wwk", 1, "LP", true},
                                 {"helix-rav", 3, "DMG"},
                                 {"pokemon:base1-4", 1, "MP", true}});
  expect_stored_match(db, "entries");
  // krenko-m13 has prices but no entry, and goyf-fut has an entry but no prices. The two stored
  // tables therefore cover different printings: the history one does not depend on ownership, nor
  // the owned one on history.
  test::add_price_snapshot(db.conn, "2025-01-02T00:00:00Z",
                           {{"bolt-m10", 2.0, 9.0, 1.8, 0.02}, {"jace-wwk", 80.0, 300.0, 70.0}, {"krenko-m13", 4.0}});
  expect_stored_match(db, "one snapshot");

  struct Write {
    const char* what;
    const char* sql;
  };
  // Traced for bolt-m10: the newer snapshot makes 2.5 the latest and 2.0 the previous price. The
  // 9.9 of the same time has a higher id and changes nothing, while 7.7 with id -1 takes over as
  // latest. The row of January 1 is too old to matter, but 2.2 at noon of January 2 replaces 2.0
  // as previous. Deleting id -1 brings 2.5 back. For krenko-m13, giving its newer row to goyf-fut
  // leaves a single time and thus no previous price.
  const Write writes[] = {
      {"a newer snapshot",
       "INSERT INTO price_history (scryfall_id, usd, eur, tix, captured_at) VALUES "
       "('bolt-m10', 2.5, 2.0, NULL, '2025-01-03T00:00:00Z'), ('krenko-m13', 4.5, NULL, 0.1, '2025-01-03T00:00:00Z')"},
      {"a second row of the newest time",
       "INSERT INTO price_history (scryfall_id, usd, captured_at) VALUES "
       "('bolt-m10', 9.9, '2025-01-03T00:00:00Z')"},
      {"an earlier row of the newest time, by its id",
       "INSERT INTO price_history (id, scryfall_id, usd, captured_at) VALUES (-1, 'bolt-m10', 7.7, "
       "'2025-01-03T00:00:00Z')"},
      {"an older snapshot",
       "INSERT INTO price_history (scryfall_id, usd, captured_at) VALUES "
       "('jace-wwk', 60.0, '2025-01-01T00:00:00Z'), ('bolt-m10', 1.0, '2025-01-01T00:00:00Z')"},
      {"a time between the two newest",
       "INSERT INTO price_history (scryfall_id, usd, captured_at) VALUES "
       "('bolt-m10', 2.2, '2025-01-02T12:00:00Z')"},
      {"a history row refreshed", "UPDATE price_history SET usd = 3.0, tix = 0.5 WHERE scryfall_id = 'krenko-m13'"},
      {"a history row moved in time",
       "UPDATE price_history SET captured_at = '2025-01-05T00:00:00Z' WHERE scryfall_id = 'jace-wwk' AND usd = 60.0"},
      {"a history row moved to another printing",
       "UPDATE price_history SET scryfall_id = 'goyf-fut' WHERE scryfall_id = 'krenko-m13' AND captured_at = "
       "'2025-01-03T00:00:00Z'"},
      {"the newest row removed", "DELETE FROM price_history WHERE id = -1"},
      {"an old day pruned", "DELETE FROM price_history WHERE captured_at = '2025-01-01T00:00:00Z'"},
      {"a second copy of an owned printing",
       "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
       "VALUES ('bolt-m10', 1, 'HP', 1, 'x')"},
      {"an entry moved to another printing",
       "UPDATE collection_items SET scryfall_id = 'krenko-m13' WHERE scryfall_id = 'goyf-fut'"},
      {"one of two entries of a printing deleted",
       "DELETE FROM collection_items WHERE scryfall_id = 'bolt-m10' AND condition = 'HP'"},
      {"a printing's own prices written",
       "INSERT OR REPLACE INTO prices (scryfall_id, usd, usd_foil, eur, eur_foil, tix) "
       "VALUES ('helix-rav', 0.4, 1.1, 0.3, 0.9, 0.01)"},
      {"own prices changed",
       "UPDATE prices SET usd = usd + 1, eur_foil = 5.0 WHERE scryfall_id IN ('bolt-m10', 'jace-wwk')"},
      {"own prices removed, the estimate left", "DELETE FROM prices WHERE scryfall_id = 'bolt-m10'"},
      {"a printing moved to another game", "UPDATE card_printings SET game = 'pokemon' WHERE scryfall_id = 'jace-wwk'"},
      {"a printing's set and rarity",
       "UPDATE card_printings SET set_code = 'XXX', rarity = NULL WHERE scryfall_id = 'helix-rav'"},
      {"a card's type line",
       "UPDATE cards SET type_line = 'Basic Land' WHERE oracle_id = "
       "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'goyf-fut')"},
      {"a card's colours",
       "UPDATE cards SET colors = '[\"U\",\"R\"]' WHERE oracle_id = "
       "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'helix-rav')"},
      {"a card's colours gone and type line in capitals",
       "UPDATE cards SET colors = NULL, type_line = 'ARTIFACT CREATURE' "
       "WHERE oracle_id = (SELECT oracle_id FROM card_printings "
       "WHERE scryfall_id = 'bolt-m10')"},
      {"an edit that moves nothing", "UPDATE collection_items SET notes = 'binder', quantity = quantity + 1"},
      {"a whole printing's history removed", "DELETE FROM price_history WHERE scryfall_id = 'krenko-m13'"},
  };
  // Checking after each single write shows which one a trigger missed; a check at the end alone
  // could pass after a later write had covered the gap. Some writes must change nothing in the
  // owned rows: by the time the type line of goyf-fut's card is edited its only entry has moved to
  // krenko-m13, so no row may appear for it. Likewise bolt-m10 must stay when only one of its two
  // entries is deleted.
  for (const Write& w : writes) {
    db.exec(w.sql);
    expect_stored_match(db, w.what);
  }
  // The estimates rebuilt after the own price went.
  ASSERT_TRUE(db::rebuild_oracle_price_fallback(db.conn).ok());
  expect_stored_match(db, "the fallback prices rebuilt");
  // One statement without a WHERE touches the estimates of all cards, so the stored prices must
  // follow for each printing that relies on one, not just for a single row.
  db.exec("UPDATE oracle_price_fallback SET usd = 42.0");
  expect_stored_match(db, "the fallback prices changed");
  // Removing the estimates has to empty the stored prices that came from them; a value left behind
  // would differ from the recomputed NULL.
  db.exec("DELETE FROM oracle_price_fallback");
  expect_stored_match(db, "the fallback prices removed");
  // A printing removed and written back after its entries (inside one transaction, as a restore or an
  // import without its checks might): it counts from then on.
  db.exec(
      "PRAGMA foreign_keys = OFF; BEGIN; "
      "CREATE TEMP TABLE saved AS SELECT * FROM card_printings WHERE scryfall_id = 'bolt-m10'; "
      "DELETE FROM card_printings WHERE scryfall_id = 'bolt-m10'");
  // Checked while the transaction is still open. The entries of bolt-m10 remain, but the
  // recomputed rows start from card_printings, so its stored row must be gone as well.
  expect_stored_match(db, "a printing gone with its entries left");
  db.exec("INSERT INTO card_printings SELECT * FROM temp.saved; COMMIT; PRAGMA foreign_keys = ON");
  expect_stored_match(db, "the printing back");
  // A card removed and written back, likewise.
  db.exec(
      "PRAGMA foreign_keys = OFF; BEGIN; "
      "CREATE TEMP TABLE saved_card AS SELECT * FROM cards WHERE oracle_id = "
      "(SELECT oracle_id FROM card_printings WHERE scryfall_id = 'jace-wwk'); "
      "DELETE FROM cards WHERE oracle_id IN (SELECT oracle_id FROM temp.saved_card)");
  // Unlike a missing printing, a missing card does not remove the owned row: jace-wwk stays, with
  // its colour and type groups both NULL.
  expect_stored_match(db, "a card gone with its printings left");
  // Writing the card back must fill the groups again on the owned rows that already exist.
  db.exec("INSERT INTO cards SELECT * FROM temp.saved_card; COMMIT; PRAGMA foreign_keys = ON");
  expect_stored_match(db, "the card back");
  // Empties the owned rows while the history is still there, so the latest prices must survive
  // this step unchanged; the next delete then empties those too.
  db.exec("DELETE FROM collection_items");
  expect_stored_match(db, "the whole collection deleted");
  db.exec("DELETE FROM price_history");
  expect_stored_match(db, "the whole history deleted");
}

// A database from before the stored rows (version 21) gets them, groups included, from what it holds.
TEST(StoredReads, TheMigrationFillsThemFromAnExistingCollectionAndHistory) {
  // Starts on the older schema, so the rows below are written before the stored tables exist and
  // only the migration can fill them.
  test::TempDb db = test::TempDb::at_version(21);
  // p1 has two entries but must give one owned row. It also has two history rows at 't2', of which
  // the first written counts: 1.5 is its latest price, not 1.7, and 1.0 from 't1' its previous
  // one. p2 has no prices of its own, only the estimate of its card o1, and k1 has neither. Both
  // p2 and k1 have a single time, so they get no previous price. The times are compared as text,
  // which puts 't1' before 't2'.
  db.exec(R"sql(
    INSERT INTO cards (oracle_id, name, game) VALUES ('o1', 'Shock', 'mtg'), ('o2', 'Pikachu', 'pokemon');
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, rarity, game) VALUES
      ('p1', 'o1', 'Shock', 'm10', 'common', 'mtg'), ('p2', 'o1', 'Shock', 'm11', NULL, 'mtg'),
      ('k1', 'o2', 'Pikachu', 'base1', 'rare', 'pokemon');
    INSERT INTO prices (scryfall_id, usd, eur_foil) VALUES ('p1', 1.25, 3.0);
    INSERT INTO oracle_price_fallback (oracle_id, usd, eur) VALUES ('o1', 1.0, 0.5);
    INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) VALUES
      ('p1', 2, 'NM', 0, 'x'), ('p1', 1, 'LP', 1, 'x'), ('p2', 1, 'NM', 0, 'x'), ('k1', 3, 'HP', 0, 'x');
    INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at) VALUES
      ('p1', 1.0, 4.0, 0.9, 0.1, 't1'), ('p2', 5.0, NULL, NULL, NULL, 't1'), ('p1', 1.5, NULL, 1.1, NULL, 't2'),
      ('p1', 1.7, NULL, NULL, NULL, 't2'), ('k1', 2.0, NULL, NULL, NULL, 't3');
  )sql");
  ASSERT_TRUE(db::run_migrations(db.conn).ok());
  // The counts are checked on their own so that the comparison below cannot pass on two empty
  // lists. Four entries cover the three printings p1, p2 and k1.
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM owned_printings"), 3);
  // Five history rows over the same three printings, one stored row for each.
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM printing_latest_prices"), 3);
  expect_stored_match(db, "migrated");
}

}  // namespace
}  // namespace tcg
