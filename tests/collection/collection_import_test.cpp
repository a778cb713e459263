// CSV and card-list imports and the CSV export, through the commands: the match steps, all-or-nothing
// storing, the reply counts, file errors and the export's replace-by-rename.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <filesystem>
#include <fstream>

#include "collection/collection_import.hpp"
#include "collection/collection_test_support.hpp"
#include "support/temp_db.hpp"
#include "support/temp_dir.hpp"

namespace tcg {
namespace {

using test::CollectionApp;

// Binary mode keeps CR LF pairs and bytes that are not UTF-8 exactly as the test gives them.
void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A file that cannot be opened reads as "", so a comparison with expected content also shows that
// the file exists.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The printing each stored entry got, in insert order.
std::vector<std::string> stored_printings(CollectionApp& app) {
  // The lock is held until the query is done and released on return, before the test sends its
  // next command.
  auto db = app.state().db.lock();
  return test::rows(**db, "SELECT scryfall_id FROM collection_items ORDER BY id");
}

TEST(CollectionCsvImport, RowsMatchByIdThenSetAndNumberThenSetThenName) {
  CollectionApp app;
  // A second, newer printing in LEA and one whose collector number has a letter.
  app.exec(R"(
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, collector_number, released_at, game)
    VALUES ('bolt-lea-late', 'o-bolt', 'Lightning Bolt', 'LEA', '162', '1993-12-01', 'mtg'),
           ('bolt-m10-a12', 'o-bolt', 'Lightning Bolt', 'M10', 'a12', '2009-01-01', 'mtg'))");
  // A null printing means that the row must be reported as unmatched and store nothing.
  struct Case {
    const char* row;  // Scryfall ID,Name,Set,Number
    const char* printing;
  };
  // Each step falls through to the next when it finds nothing. Set codes ignore case, so "lea"
  // finds LEA, but "A12" does not find the number "a12". That row goes on to name and set, where
  // bolt-m10 is picked over the a12 printing.
  const Case cases[] = {
      {"pokemon:base1-58,,,", "pokemon:base1-58"},  // an id of another game
      {"unknown-id,Lightning Bolt,,", "bolt-2x2"},  // unknown id: the newest by name
      {",lightning bolt,lea,161", "bolt-lea"},      // name, set and number, case aside
      {",Lightning Bolt,LEA,", "bolt-lea-late"},    // name and set: the newest in the set
      {",Lightning Bolt,M10,A12", "bolt-m10"},      // numbers compare exactly: falls to name and set
      {",Lightning Bolt,M10,a12", "bolt-m10-a12"},
      {",Lightning Bolt,ZZZ,1", "bolt-2x2"},  // no such set: by name
      {",aether vial,,", "vial-dst"},         // by the folded name
      {",Pikachu,,", nullptr},                // names match only in the active game
  };
  std::string csv = "Scryfall ID,Name,Set,Number\n";
  for (const auto& c : cases) csv += std::string(c.row) + "\n";
  Json got = app.ok("import_collection_csv_text", {{"content", csv}});
  // All nine rows go through one import, so the stored order can be held against the table: 8
  // imported and 1 unmatched make the 9.
  EXPECT_EQ(got, (Json{{"total_rows", 9}, {"imported", 8}, {"unmatched", {"Pikachu"}}, {"skipped_zero_quantity", 0}}));
  std::vector<std::string> want;
  for (const auto& c : cases)
    if (c.printing) want.push_back(c.printing);
  EXPECT_EQ(stored_printings(app), want);
}

TEST(CollectionCsvImport, StoresEveryFieldAndCountsWhatItSkipped) {
  CollectionApp app;
  const std::string csv =
      "sep=,\r\nName,Quantity,Condition,Foil,Language,Purchase Price,Location,Notes\r\n"
      "Lightning Bolt,4,Lightly Played,foil,ja,$2.50,Binder A,\"from, a \"\"trade\"\"\"\r\n"
      "Opt,0,,,,,,\r\n"
      "Not A Card,2,,,,,,\r\n"
      "Counterspell,,,,,,,\r\n"
      "Not A Card,1,,,,,,\r\n";
  Json got = app.ok("import_collection_csv_text", {{"content", csv}});
  // The file has five data rows. The one with quantity 0 is counted apart and not in total_rows,
  // which leaves 4: two imported and two unmatched. An unmatched name is listed once per row, so
  // it appears twice.
  EXPECT_EQ(got, (Json{{"total_rows", 4},
                       {"imported", 2},
                       {"unmatched", {"Not A Card", "Not A Card"}},
                       {"skipped_zero_quantity", 1}}));
  Json items = app.ok("list_collection");
  ASSERT_EQ(items.size(), 2u);
  // The list does not follow the file: Lightning Bolt is the first row of the CSV but stands at
  // index 1.
  const Json& bolt = items[1];
  EXPECT_EQ(bolt["card"]["scryfall_id"], "bolt-2x2");
  EXPECT_EQ(bolt["quantity"], 4);
  EXPECT_EQ(bolt["condition"], "LP");
  EXPECT_EQ(bolt["foil"], true);
  EXPECT_EQ(bolt["language"], "ja");
  EXPECT_EQ(bolt["purchase_price"], 2.5);
  EXPECT_EQ(bolt["location"], "Binder A");
  EXPECT_EQ(bolt["notes"], "from, a \"trade\"");
  EXPECT_EQ(items[0]["quantity"], 1);
  // An empty price cell must be stored as no price, not as 0.
  EXPECT_TRUE(items[0]["purchase_price"].is_null());
  EXPECT_EQ(items[0]["added_at"], bolt["added_at"]);  // one time per import

  // Imports only add: the same file again doubles the entries.
  app.ok("import_collection_csv_text", {{"content", csv}});
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 4);
}

TEST(CollectionCsvImport, AFailingRowStoresNothing) {
  CollectionApp app;
  // Four inserts get through before the failure, and both imports below bring six rows, so each
  // breaks off with some rows already inserted.
  app.fail_inserts_after("collection_items", 4);
  std::string csv = "Name\n";
  for (int i = 0; i < 6; ++i) csv += "Opt\n";
  EXPECT_EQ(app.fails("import_collection_csv_text", {{"content", csv}}), "database error: database or disk is full");
  // Zero and not four: the rows inserted before the failure are rolled back together with the
  // rest.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 0);

  // The list import keeps what it stored before the failure, and says it failed.
  EXPECT_EQ(app.fails("import_collection_list", {{"text", "1 Opt\n1 Opt\n1 Opt\n1 Opt\n1 Opt\n1 Opt\n"}}),
            "database error: database or disk is full");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 4);
}

TEST(CollectionCsvImport, ReaderFailuresAndFileErrors) {
  CollectionApp app;
  struct Case {
    std::string content;
    const char* error;
  };
  const Case cases[] = {
      {"1,2\n3,4\n",
       "invalid input: CSV has no recognizable card-name column (no header matched and no text column found)"},
      {"", "invalid input: CSV has no recognizable card-name column and no data rows"},
  };
  for (const auto& c : cases) EXPECT_EQ(app.fails("import_collection_csv_text", {{"content", c.content}}), c.error);
  // A header without data is a success with zero counts, and unmatched is an empty array rather
  // than null.
  EXPECT_EQ(app.ok("import_collection_csv_text", {{"content", "Name,Quantity\n"}}),
            (Json{{"total_rows", 0}, {"imported", 0}, {"unmatched", Json::array()}, {"skipped_zero_quantity", 0}}));

  test::TempDir dir;
  EXPECT_EQ(app.fails("import_collection_csv", {{"path", (dir / "missing.csv").string()}}),
            "io error: No such file or directory");
  // The byte F6 followed by "n" is not valid UTF-8. Read from a file, this refuses the whole
  // import, whereas the text parser merely skips such a record.
  write(dir / "latin1.csv", "Name\nSch\xF6n\n");
  EXPECT_EQ(app.fails("import_collection_csv", {{"path", (dir / "latin1.csv").string()}}),
            "io error: stream did not contain valid UTF-8");
  EXPECT_EQ(app.fails("import_collection_csv", {{"path", dir.path().string()}}), "io error: Is a directory");
  // Only a regular file is read, and only up to the cap: a device or a named pipe is refused at once
  // (never read until memory runs out, never waited on).
  EXPECT_EQ(app.fails("import_collection_csv", {{"path", "/dev/zero"}}), "io error: not a regular file");
  // Nothing ever opens the pipe for writing, so a plain blocking open for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
  EXPECT_EQ(app.fails("import_collection_csv", {{"path", (dir / "pipe.csv").string()}}),
            "io error: not a regular file");
  {
    // Seeking to the cap before the last write makes the file two bytes larger than allowed
    // without writing the bytes between. The block closes the stream, so the full size is on disk
    // before the import looks at it.
    std::ofstream big(dir / "big.csv", std::ios::binary);
    big << "Name\n";
    big.seekp(static_cast<std::streamoff>(kMaxCsvFileBytes));
    big << "x\n";
  }
  EXPECT_EQ(app.fails("import_collection_csv", {{"path", (dir / "big.csv").string()}}),
            "io error: file is larger than " + std::to_string(kMaxCsvFileBytes) + " bytes");
  write(dir / "ok.csv", "\xEF\xBB\xBFName,Qty\r\nOpt,3\r\n");
  EXPECT_EQ(app.ok("import_collection_csv", {{"path", (dir / "ok.csv").string()}})["imported"], 1);
  // The earlier imports in this test failed or had no rows, so the table holds this one entry.
  EXPECT_EQ(app.count("SELECT quantity FROM collection_items"), 3);
}

TEST(CollectionListImport, ResolvesNamesInTheActiveGame) {
  CollectionApp app;
  Json got =
      app.ok("import_collection_list",
             {{"text", "Commander\n1 Krenko, Mob Boss\nDeck\n4x lightning bolt\n2 Nope\nSideboard\n0 Opt\n2 Nope\n"}});
  // Section words such as "Deck" are not taken as cards, and "imported" counts entries, not
  // copies.
  EXPECT_EQ(got, (Json{{"imported", 3}, {"unmatched", {"Nope", "Nope"}}}));
  EXPECT_EQ(stored_printings(app), (std::vector<std::string>{"krenko-m13", "bolt-2x2", "opt-xln"}));
  // 1 + 4 + 1: the line "0 Opt" is stored with one copy here, while the CSV import skips a row
  // with quantity 0.
  EXPECT_EQ(app.count("SELECT SUM(quantity) FROM collection_items"), 6);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items WHERE condition = 'NM' AND foil = 0 AND language = 'en'"),
            3);
  EXPECT_EQ(app.fails("import_collection_list", {{"text", "// only comments\nSideboard\n"}}),
            "invalid input: no cards found in the list");
  // Names that match nothing are no error as long as the list holds cards. "Also Nope" has no
  // count in front and is still read as a name.
  EXPECT_EQ(app.ok("import_collection_list", {{"text", "3 Nope\nAlso Nope"}}),
            (Json{{"imported", 0}, {"unmatched", {"Nope", "Also Nope"}}}));
}

TEST(CollectionCsvExport, WritesTheActiveGameAndReadsBack) {
  CollectionApp app;
  test::TempDir dir;
  const auto path = dir / "collection.csv";
  app.ok("export_collection_csv", {{"path", path.string()}});
  EXPECT_EQ(slurp(path),
            "Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n");

  app.add("helix-rav", 2, {{"foil", true}, {"condition", "MP"}, {"purchase_price", 3}, {"notes", "a,\"b\"\rc"}});
  app.add("thopter-atq", 1);
  // An entry of another game, which must stay out of the file while the active game is a different
  // one.
  app.add("pokemon:base1-58", 1);
  app.ok("export_collection_csv", {{"path", path.string()}});
  EXPECT_EQ(slurp(path),
            "Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n"
            "Lightning Helix,RAV,213,2,MP,yes,en,3.00,1.25,,\"a,\"\"b\"\"\rc\"\n"
            "Ornithopter,ATQ,65,1,NM,no,en,,,,\n");

  // Read back into an empty collection, every field comes back.
  Json before = app.ok("list_collection");
  // The Pokemon entry was not exported, so it has to stay for the list to be complete again after
  // the import.
  app.exec("DELETE FROM collection_items WHERE scryfall_id NOT LIKE 'pokemon:%'");
  Json got = app.ok("import_collection_csv", {{"path", path.string()}});
  EXPECT_EQ(got["imported"], 2);
  Json after = app.ok("list_collection");
  ASSERT_EQ(after.size(), before.size());
  // The comparison goes by index and relies on the list having the same order before and after.
  // The new entries are fresh rows, so the time they were added is not among the compared keys.
  for (size_t i = 0; i < after.size(); ++i) {
    for (const char* key : {"quantity", "condition", "foil", "language", "purchase_price", "notes", "location"})
      EXPECT_EQ(after[i][key], before[i][key]) << key;
    EXPECT_EQ(after[i]["card"]["scryfall_id"], before[i]["card"]["scryfall_id"]);
  }
  app.set_game("pokemon");
  app.ok("export_collection_csv", {{"path", path.string()}});
  // Cuts off the header line and compares the rest, which also shows that the rows of the earlier
  // export are gone from the file.
  EXPECT_EQ(slurp(path).substr(slurp(path).find('\n') + 1), "Pikachu,base1,58,1,NM,no,en,,2.00,,\n");
}

TEST(CollectionCsvExport, AFailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  CollectionApp app;
  app.add("opt-xln");
  test::TempDir dir;
  // The target is a folder holding a file: the rename over it fails.
  std::filesystem::create_directory(dir / "taken");
  write(dir / "taken" / "keep.txt", "previous");
  std::string err = app.fails("export_collection_csv", {{"path", (dir / "taken").string()}});
  EXPECT_EQ(err, "io error: Is a directory");
  EXPECT_EQ(slurp(dir / "taken" / "keep.txt"), "previous");
  // "taken" must be the one entry in the folder; a temporary file left beside the target would
  // make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  EXPECT_EQ(app.fails("export_collection_csv", {{"path", (dir / "no-folder" / "x.csv").string()}}),
            "io error: No such file or directory");

  // A longer previous file is replaced whole.
  write(dir / "old.csv", std::string(10000, 'x'));
  app.ok("export_collection_csv", {{"path", (dir / "old.csv").string()}});
  // The export itself contains no lower-case x, so one found here would be left over from the
  // longer old file.
  EXPECT_EQ(slurp(dir / "old.csv").find('x'), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // Never over the live database.
  const auto live = app.data_dir() / "tallowmere.db";
  // The "-wal" file is the write-ahead log that SQLite keeps next to the database. It can hold
  // committed data, so replacing it would harm the database too.
  for (const std::string suffix : {"", "-wal"}) {
    EXPECT_EQ(app.fails("export_collection_csv", {{"path", live.string() + suffix}}),
              "invalid input: the export file cannot be the live database");
  }
  // The entry can still be listed, so the refused exports left the database usable.
  EXPECT_EQ(app.ok("list_collection").size(), 1u);
}

}  // namespace
}  // namespace tcg
