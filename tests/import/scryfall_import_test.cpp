/*
 * Checks the streaming import of a Scryfall bulk file into a migrated temporary database. Tests
 * write a small file, import it and compare the summary, the progress events and the resulting
 * rows. The first part covers splitting the file into card objects, choosing field values and
 * rolling back on failure. The later part covers data derived from the rows, such as folded names,
 * search indexes, printing counts and latest prices, which must come out the same whether the
 * import writes it in bulk or triggers keep it up to date.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/migrations.hpp"
#include "import/sources/scryfall.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

// The events pile up over the imports of one test, so a test that compares them after a second
// import has to clear them first.
struct BulkImport : ::testing::Test {
  test::TempDb db = test::TempDb::migrated();
  std::vector<std::string> events;

  // Overwrites the same file on each call and imports it with a fixed time. The cap is the largest
  // size allowed for one card object; tests lower it to reach the limit with little data.
  Result<ImportSummary> import(const std::string& content, size_t cap = kMaxBulkObjectBytes) {
    const auto path = db.dir / "bulk.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the import opens it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << content;
    // The message text is left out; an event is recorded as phase and counts, for instance "import
    // 500/0".
    ProgressCallback progress = [&](std::string_view phase, uint64_t processed, uint64_t total, std::string_view) {
      events.push_back(std::string(phase) + " " + std::to_string(processed) + "/" + std::to_string(total));
    };
    return import_scryfall_bulk(db.conn, path, progress, "2025-01-01T00:00:00+00:00", cap);
  }
};

// Builds one object, so card(1) has id "id-1", oracle_id "o-1" and name "Card 1" in set "tst". The
// extra text goes in just before the closing brace and must start with its own comma.
std::string card(int i, const std::string& extra = "") {
  return R"({"id":"id-)" + std::to_string(i) + R"(","oracle_id":"o-)" + std::to_string(i) + R"(","name":"Card )" +
         std::to_string(i) + R"(","set":"tst","set_name":"Test")" + extra + "}";
}

TEST_F(BulkImport, ScannerKeepsObjectBoundariesWhateverTheTextHolds) {
  // Only cards 1 and 4 are stored. Card 1 has braces, escaped quotes and a backslash inside a
  // string, which must not move the object's end. Card 2 is Japanese, card 3 is dropped because
  // "EN" is not the exact code "en", and the next object has no id.
  const std::string content =
      "} ]\n" +  // a stray closing brace before anything opens
      card(1,
           R"(,"oracle_text":"Pay {2}{U}: \"}{\" and a \\ backslash","prices":{"usd":1.5,"eur":"2.5","tix":"inf"})") +
      "\n" + card(2, R"(,"lang":"ja")") + "\n" + card(3, R"(,"lang":"EN")") + "\n" + R"({"name":"no id"})" + "\n" +
      card(4, R"(,"prices":{"usd_etched":"3"})") + "]";
  auto summary = import(content);
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(*summary, (ImportSummary{2, 2, 2, 1}));
  EXPECT_EQ(db.query_text("SELECT oracle_text FROM cards WHERE oracle_id = 'o-1'"),
            "Pay {2}{U}: \"}{\" and a \\ backslash");
  // A number instead of a text, and text that is not a finite number, are no price.
  EXPECT_EQ(db.query_text("SELECT IFNULL(usd, 'NULL') || '|' || eur || '|' || IFNULL(tix, 'NULL') FROM prices "
                          "WHERE scryfall_id = 'id-1'"),
            "NULL|2.5|NULL");
  // An etched price alone does not make a history row, so the summary above counts one price, that
  // of card 1.
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM price_history WHERE scryfall_id = 'id-4'"), 0);
  // Below 500 printings only the closing event is sent.
  EXPECT_EQ(events, (std::vector<std::string>{"import 2/0"}));
}

TEST_F(BulkImport, ReportsEveryFiveHundredPrintingsAndKeepsOtherGamesSets) {
  // Uses the set code that card() gives to its cards, so the import meets a row that belongs to
  // another game.
  db.exec("INSERT INTO sets (code, name, game, card_count) VALUES ('tst', 'Lorcana test set', 'lorcana', 9)");
  std::string content = "[";
  for (int i = 0; i < 1000; ++i) content += (i ? "," : "") + card(i);
  content += "]";
  auto summary = import(content);
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  EXPECT_EQ(summary->printings_upserted, 1000u);
  // One event at 500, one at 1000, and the closing event, which repeats the last count when the
  // number is a multiple of 500.
  EXPECT_EQ(events, (std::vector<std::string>{"import 500/0", "import 1000/0", "import 1000/0"}));
  // A thousand cards name this set, yet its name, game and count of 9 stay as they were inserted.
  EXPECT_EQ(db.query_text("SELECT name || '|' || game || '|' || card_count FROM sets WHERE code = 'tst'"),
            "Lorcana test set|lorcana|9");
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM default_printing"), 1000);
}

TEST_F(BulkImport, FailuresCommitNothing) {
  // With one printing already stored, the count of 1 below tells a rollback apart from both a
  // partial write and a wipe.
  ASSERT_TRUE(import("[" + card(1) + "]").ok());
  struct Case {
    std::string name;
    std::string content;
    size_t cap;
    std::string error;
  };
  // Each file starts with the valid card 2, so rows written before the error would show as a
  // second printing. The first is cut inside a key, the second closes only the inner object, the
  // third has 5000 characters of text against a cap of 1024 bytes, and the last has balanced
  // braces but a bare word as a value.
  const Case cases[] = {
      {"ends inside an object", "[" + card(2) + "," + card(3).substr(0, 20), kMaxBulkObjectBytes,
       "serialization error: the bulk file ends inside a card object"},
      {"ends inside a nested object", "[" + card(2) + R"(,{"id":"x","prices":{"usd":"1"})", kMaxBulkObjectBytes,
       "serialization error: the bulk file ends inside a card object"},
      {"object over the cap",
       "[" + card(2) + "," + card(3, ",\"oracle_text\":\"" + std::string(5000, 'x') + "\"") + "]", 1024,
       "serialization error: a card object of the bulk file exceeds 1024 bytes"},
      {"not JSON", "[" + card(2) + R"(,{"id": nope})", kMaxBulkObjectBytes, "serialization error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = import(c.content, c.cap);
    ASSERT_FALSE(result.ok());
    // Compares the beginning only, since for invalid JSON the parser's own message follows.
    EXPECT_EQ(result.error().display().rfind(c.error, 0), 0u) << result.error().display();
    EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM card_printings"), 1);
    // The next case imports over the same connection, so a failed import has to end its
    // transaction as well as undo its rows.
    EXPECT_FALSE(db.conn.in_transaction());
  }
}

// Fields missing on the card itself come from its first face: mana cost, type line, power and
// images. An empty text still counts as present, so the face's "ignored" is not used and the
// joined row shows nothing between "Creature" and "2".
TEST_F(BulkImport, FaceValuesCompactJsonAndAFileWithoutCards) {
  auto summary = import(R"([{"id":"f1","name":"Front // Back","oracle_id":"of","cmc":2,"reserved":true,"edhrec_rank":12,
    "colors":["U", "R"],"legalities":{"vintage":"legal","modern":"banned"},"oracle_text":"",
    "card_faces":[{"mana_cost":"{1}{U}","type_line":"Creature","oracle_text":"ignored","power":"2",
                   "image_uris":{"small":"s.jpg","normal":"n.jpg"}},{"mana_cost":"{R}"}],
    "all_parts":[{"name":"B","id":"x","component":"token"}]}])");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // The JSON columns are stored without spaces and with sorted keys, so "modern" comes before
  // "vintage" although the file has them the other way round. The order inside an array stays. The
  // flag true is stored as 1.
  EXPECT_EQ(
      db.query_text("SELECT mana_cost || '|' || type_line || '|' || oracle_text || '|' || power || '|' || cmc || '|' ||"
                    " reserved || '|' || edhrec_rank || '|' || colors || '|' || legalities || '|' || all_parts "
                    "FROM cards"),
      R"({1}{U}|Creature||2|2.0|1|12|["U","R"]|{"modern":"banned","vintage":"legal"}|)"
      R"([{"component":"token","id":"x","name":"B"}])");
  EXPECT_EQ(db.query_text("SELECT image_small || '|' || image_normal FROM card_printings"), "s.jpg|n.jpg");

  // Drops the events of the first import, so the comparison below sees the second one alone.
  events.clear();
  // Neither object has an id, so nothing is stored. That is a success with an all-zero summary,
  // and the closing event is still sent.
  auto empty = import(R"([{"object":"card"},{"name":"no id"}])");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, ImportSummary{});
  EXPECT_EQ(events, (std::vector<std::string>{"import 0/0"}));
}

// A printing's folded name comes with its row; a re-import that renames it ends with the new name's
// fold, in the row and in the name index.
TEST_F(BulkImport, PrintingNamesAreFoldedAsTheyAreWrittenAndAgainWhenRenamed) {
  // Reads the folded name from the three columns that hold it: the printing's own, the card's copy
  // from its default printing, and the card's own.
  const auto folded = [&] {
    return db.query_text(
        "SELECT p.name_folded || '|' || c.default_name_folded || '|' || c.name_folded FROM "
        "card_printings p JOIN cards c ON c.oracle_id = p.oracle_id WHERE p.scryfall_id = 'p1'");
  };
  const auto found = [&](const std::string& phrase) {
    return db.query_int("SELECT COUNT(*) FROM printing_names WHERE printing_names MATCH '\"" + phrase + "\"'");
  };
  // Limits the match to the name_folded column, so a hit in another indexed column does not count.
  const auto card_found = [&](const std::string& phrase) {
    return db.query_int("SELECT COUNT(*) FROM card_names WHERE card_names MATCH 'name_folded : \"" + phrase + "\"'");
  };
  // The ligature folds to two letters, so a search for the plain spelling "aether" finds the card.
  ASSERT_TRUE(import(R"([{"id":"p1","oracle_id":"o1","name":"Æther Vial","set":"tst","set_name":"Test"}])").ok());
  EXPECT_EQ(folded(), "aether vial|aether vial|aether vial");
  EXPECT_EQ(found("aether"), 1);
  EXPECT_EQ(card_found("aether"), 1);
  // The ids are the same, so the stored row is renamed rather than joined by a second one. The old
  // word must then be gone from both indexes, not just be accompanied by the new one.
  auto renamed = import(R"([{"id":"p1","oracle_id":"o1","name":"Shock","set":"tst","set_name":"Test"}])");
  ASSERT_TRUE(renamed.ok()) << renamed.error().display();
  EXPECT_EQ(folded(), "shock|shock|shock");
  EXPECT_EQ(found("aether"), 0);
  EXPECT_EQ(found("shock"), 1);
  EXPECT_EQ(card_found("aether"), 0);
  EXPECT_EQ(card_found("shock"), 1);
  // A special command of SQLite's full-text tables: no row is added, but the statement fails if
  // the index is inconsistent.
  db.exec(
      "INSERT INTO printing_names (printing_names) VALUES ('integrity-check');"
      "INSERT INTO card_names (card_names) VALUES ('integrity-check')");
}

// A card comes once per printing: it is stored where its first printing came, with the values of its
// last one, as one upsert after another leaves it; so is a set. A stored card keeps its place.
TEST_F(BulkImport, ACardOfManyPrintingsKeepsItsFirstPlaceAndItsLastValues) {
  // Stores o-0 before the main import, so it must stay first although the next file mentions it
  // only in third place.
  ASSERT_TRUE(import("[" + card(0) + "]").ok());
  const auto printing = [](const std::string& id, const std::string& oracle, const std::string& name,
                           const std::string& type, const std::string& set, const std::string& released) {
    return R"({"id":")" + id + R"(","oracle_id":")" + oracle + R"(","name":")" + name + R"(","type_line":")" + type +
           R"(","set":")" + set + R"(","set_name":"Set )" + set + R"(","released_at":")" + released + R"("})";
  };
  // Two of the cards come twice. Card oa starts as "A", a Creature, and ends as "A!", an Artifact,
  // but keeps its place ahead of ob. Set s1 is given the dates 2020, 2022 and 2017 in turn and
  // ends with 2017, the last one and not the latest.
  auto summary = import("[" + printing("a1", "oa", "A", "Creature", "s1", "2020-01-01") + "," +
                        printing("b1", "ob", "B", "Instant", "s2", "2021-01-01") + "," +
                        printing("o1", "o-0", "Card 0 again", "Land", "s2", "2019-01-01") + "," +
                        printing("a2", "oa", "A!", "Artifact", "s1", "2022-01-01") + "," +
                        printing("c1", "oc", "C", "Sorcery", "s3", "2018-01-01") + "," +
                        printing("b2", "ob", "B", "Instant", "s1", "2017-01-01") + "]");
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // Counts the six printings in the file, not the four different cards or the three different
  // sets.
  EXPECT_EQ(*summary, (ImportSummary{6, 6, 6, 0}));
  // Ordering by rowid makes the insertion order visible, so a row that was deleted and inserted
  // again would turn up at the end.
  EXPECT_EQ(db.query_text("SELECT group_concat(oracle_id || ':' || name || ':' || type_line, ',') FROM "
                          "(SELECT * FROM cards ORDER BY rowid)"),
            "o-0:Card 0 again:Land,oa:A!:Artifact,ob:B:Instant,oc:C:Sorcery");
  // Set tst comes from the first import, which gave no release date, hence the "-".
  EXPECT_EQ(db.query_text("SELECT group_concat(code || ':' || name || ':' || COALESCE(released_at, '-'), ',') FROM "
                          "(SELECT * FROM sets ORDER BY rowid)"),
            "tst:Test:-,s1:Set s1:2017-01-01,s2:Set s2:2019-01-01,s3:Set s3:2018-01-01");
  EXPECT_EQ(db.query_text("SELECT group_concat(oracle_id || ':' || COALESCE(name_folded, '-') || ':' || "
                          "COALESCE(default_name_folded, '-'), ',') FROM (SELECT * FROM cards ORDER BY rowid)"),
            "o-0:card 0 again:card 0 again,oa:a!:a!,ob:b:b,oc:c:c");
}

// New printings of stored cards, more than the catalogue holds (the trigger that clears their cards'
// printing facts is set aside for the write) or fewer (it fires row by row): every card's printing count
// and shared folded name equal the plain query of its printings, and the schema keeps the trigger.
TEST_F(BulkImport, NewPrintingsOfStoredCardsRecountThemWhateverTheirShare) {
  const auto printing = [](const std::string& id, const std::string& oracle, const std::string& name) {
    return R"({"id":")" + id + R"(","oracle_id":")" + oracle + R"(","name":")" + name + R"("})";
  };
  struct Step {
    const char* what;
    std::string file;
  };
  // The steps build on each other. The first stores 2 printings, the second adds 5 to those 2, and
  // the third adds 2 to the 7 then held, so the two ways of writing are both taken.
  const Step steps[] = {
      {"a new catalogue", "[" + printing("p1", "o1", "Card One") + "," + printing("p2", "o2", "Card Two") + "]"},
      {"more new printings than held", "[" + printing("p3", "o1", "Card One") + "," +
                                           printing("p4", "o2", "Card Two!") + "," + printing("p5", "o5", "Five") +
                                           "," + printing("p6", "o5", "Five") + "," + printing("p7", "o7", "Seven") +
                                           "]"},
      {"fewer new printings than held",
       "[" + printing("p8", "o1", "Card One") + "," + printing("p9", "o7", "Other") + "]"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    auto summary = import(step.file);
    ASSERT_TRUE(summary.ok()) << summary.error().display();
    // Counts the cards whose stored facts differ from a fresh query, so 0 is the right answer. IS
    // NOT also compares NULL properly. The shared folded name exists only if no printing lacks one
    // and the smallest equals the largest, which means they are identical.
    EXPECT_EQ(db.query_int(R"sql(
      SELECT COUNT(*) FROM cards c WHERE printing_count IS NOT (SELECT COUNT(*) FROM card_printings WHERE oracle_id = c.oracle_id)
        OR printings_name_folded IS NOT (
          SELECT CASE WHEN COUNT(name_folded) = COUNT(*) AND MIN(name_folded) = MAX(name_folded) THEN MIN(name_folded) END
          FROM card_printings WHERE oracle_id = c.oracle_id)
    )sql"),
              0);
    // No difference from the expected schema means that a trigger set aside for the write has been
    // put back.
    auto schema = db::schema_difference(db.conn, db::kSchemaVersion);
    ASSERT_TRUE(schema.ok());
    EXPECT_EQ(*schema, std::nullopt);
  }
  // Card o1 has p1, p3 and p8 under one name. Card o2 has "Card Two" and "Card Two!", and o7 has
  // "Seven" and "Other", so these two have no shared name and show "-".
  EXPECT_EQ(
      db.query_text("SELECT group_concat(oracle_id || '=' || printing_count || ':' || COALESCE(printings_name_folded, "
                    "'-'), ',') FROM (SELECT * FROM cards ORDER BY oracle_id)"),
      "o1=3:card one,o2=2:-,o5=2:five,o7=2:-");
}

// A bulk file's prices and history are written without the tables' row triggers while none of their
// printings is in the collection, and through them once one is: either way the history's row count,
// each printing's pair of latest prices (the first row of its newest time and of the time before) and
// the portfolio's pairs are what the rows give, and the triggers keep them again afterwards.
TEST_F(BulkImport, PriceRowsKeepTheirCountLatestPairsAndPortfolioWhicheverWayWritten) {
  const auto priced = [](const std::string& id, const std::string& prices) {
    return R"({"id":")" + id + R"(","oracle_id":"o-)" + id + R"(","name":"Card )" + id + R"(","prices":{)" + prices +
           "}}";
  };
  // p1 comes twice with different prices at the same import time, so it matters which of its rows
  // counts as the latest. p3 has a null price only.
  const std::string file = "[" + priced("p1", R"("usd":"1.00")") + "," + priced("p2", R"("eur":"2.50","tix":"0.10")") +
                           "," + priced("p1", R"("usd":"3.00","usd_foil":"4.00")") + "," +
                           priced("p3", R"("usd":null)") + "]";
  // Compares each derived table with the same facts worked out from the price_history rows. It is
  // called after every change, and the step name shows which one broke them.
  const auto expect_derived_rows = [&](const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(db.query_int("SELECT row_count FROM row_counts WHERE name = 'price_history'"),
              db.query_int("SELECT COUNT(*) FROM price_history"));
    // quote() writes NULL as text; without it a printing that has no previous price would turn its
    // whole line into NULL.
    const auto latest = db.query_text(
        "SELECT group_concat(r, ';') FROM (SELECT scryfall_id || ',' || latest_at || ',' || latest_id || ',' || "
        "quote(latest_usd) || ',' || quote(latest_eur) || ',' || quote(latest_tix) || ',' || quote(prev_at) || ',' || "
        "quote(prev_id) || ',' || quote(prev_usd) || ',' || quote(prev_eur) || ',' || quote(prev_tix) AS r "
        "FROM printing_latest_prices ORDER BY scryfall_id)");
    // The first step picks the lowest id for each printing and time, the second numbers the times
    // from the newest. Number 1 is the latest row and number 2 the previous one, joined loosely
    // because a printing seen at one time only has no previous row.
    const auto truth = db.query_text(R"sql(
      WITH times AS (SELECT scryfall_id, captured_at, MIN(id) AS id FROM price_history GROUP BY scryfall_id, captured_at),
      ranked AS (SELECT scryfall_id, id, ROW_NUMBER() OVER (PARTITION BY scryfall_id ORDER BY captured_at DESC) AS n FROM times)
      SELECT group_concat(r, ';') FROM (SELECT l.scryfall_id || ',' || l.captured_at || ',' || l.id || ',' || quote(l.usd) ||
        ',' || quote(l.eur) || ',' || quote(l.tix) || ',' || quote(v.captured_at) || ',' || quote(v.id) || ',' ||
        quote(v.usd) || ',' || quote(v.eur) || ',' || quote(v.tix) AS r
      FROM ranked a JOIN price_history l ON l.id = a.id
      LEFT JOIN ranked b ON b.scryfall_id = a.scryfall_id AND b.n = 2 LEFT JOIN price_history v ON v.id = b.id
      WHERE a.n = 1 ORDER BY l.scryfall_id))sql");
    EXPECT_EQ(latest, truth);
    // A pair is one collection item joined with one history row of the same printing, counted per
    // capture time.
    EXPECT_EQ(
        db.query_text("SELECT group_concat(captured_at || '=' || pairs, ',') FROM "
                      "(SELECT * FROM portfolio_snapshots ORDER BY captured_at)"),
        db.query_text("SELECT group_concat(captured_at || '=' || n, ',') FROM (SELECT h.captured_at, COUNT(*) AS n "
                      "FROM collection_items ci JOIN price_history h ON h.scryfall_id = ci.scryfall_id "
                      "GROUP BY h.captured_at ORDER BY h.captured_at)"));
  };
  // Runs the importer directly instead of through the fixture's helper, which has a fixed time. A
  // failed assertion leaves only this lambda, so the test goes on to the next comparison.
  const auto import_at = [&](const std::string& time) {
    const auto path = db.dir / "bulk.json";
    std::ofstream(path, std::ios::binary) << file;
    auto summary = import_scryfall_bulk(db.conn, path, {}, time);
    ASSERT_TRUE(summary.ok()) << summary.error().display();
  };
  import_at("2025-01-02T00:00:00+00:00");
  expect_derived_rows("a new catalogue");
  // Older than the stored rows, so these prices must become the previous ones and leave those of
  // January 2 as the latest.
  import_at("2025-01-01T00:00:00+00:00");
  expect_derived_rows("an earlier time");
  import_at("2025-01-03T00:00:00+00:00");
  expect_derived_rows("a later time");
  // Adds rows at a time that is already the newest. The latest price must stay with the first row
  // of that time, and the previous one must still come from January 2.
  import_at("2025-01-03T00:00:00+00:00");
  expect_derived_rows("the newest time again");
  // From here on a printing of the file is in the collection, so the next import has to keep the
  // portfolio up to date as well.
  db.exec(
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
      "VALUES ('p1', 2, 'NM', 0, '2025-01-03T00:00:00+00:00')");
  import_at("2025-01-04T00:00:00+00:00");
  expect_derived_rows("a printing in the collection");
  // Written by plain SQL, so only the triggers can update the derived rows; this shows that they
  // work again after the imports.
  db.exec(
      "INSERT INTO price_history (scryfall_id, usd, captured_at) VALUES ('p1', 9, '2025-01-05T00:00:00+00:00'), "
      "('p2', 8, '2025-01-05T00:00:00+00:00')");
  expect_derived_rows("rows written after the imports");
  // Both printings got a price at this time, but they share a single snapshot row.
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM portfolio_snapshots WHERE captured_at = '2025-01-05T00:00:00+00:00'"),
            1);
}

}  // namespace
}  // namespace tcg
