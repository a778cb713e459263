/*
 * Exercises export_backup and import_backup through the app's commands, against real database
 * files in a temporary app's data folder. The tests cover a full round trip, sources and
 * destinations that must be refused, migration of an older backup, and backups whose schema was
 * altered. Refusals are checked by their message and by what the live database still holds
 * afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "db/sqlite.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

namespace fs = std::filesystem;
using test::TestApp;

// The setting is eur at export and usd before import, so reading eur at the end can only come from
// the backup.
TEST(Backup, ExportThenImportRestoresRowsAndSettings) {
  TestApp app;
  app.ok("set_setting", {{"key", "currency"}, {"value", "eur"}});
  fs::path file = app.data_dir() / "backups" / "copy.db";
  fs::create_directories(file.parent_path());
  Json size = app.ok("export_backup", {{"dest", file.string()}});
  EXPECT_GT(size.get<int64_t>(), 0);
  // The command's result is the size in bytes of the file it wrote.
  EXPECT_EQ(size.get<uint64_t>(), fs::file_size(file));
  {
    auto copy = db::Connection::open(file);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(*copy->user_version(), db::kSchemaVersion);
  }
  app.ok("set_setting", {{"key", "currency"}, {"value", "usd"}});
  app.ok("import_backup", {{"src", file.string()}});
  EXPECT_EQ(app.ok("get_setting", {{"key", "currency"}}), "eur");
}

TEST(Backup, RefusesWhatCannotBeRestoredSafely) {
  TestApp app;
  // The live database file, which may be neither the source nor the destination of a backup.
  const std::string live = (app.data_dir() / "tallowmere.db").string();
  EXPECT_EQ(app.fails("import_backup", {{"src", (app.data_dir() / "none.db").string()}}),
            "not found: " + (app.data_dir() / "none.db").string());
  EXPECT_EQ(app.fails("import_backup", {{"src", live}}), "invalid input: the backup file cannot be the live database");
  EXPECT_EQ(app.fails("export_backup", {{"dest", live}}), "invalid input: the backup file cannot be the live database");
  // The write-ahead log beside the live database belongs to it as well, so its path is refused
  // with the same message.
  EXPECT_EQ(app.fails("export_backup", {{"dest", live + "-wal"}}),
            "invalid input: the backup file cannot be the live database");

  fs::path text = app.data_dir() / "notes.txt";
  std::ofstream(text) << "this is not a database, but it is long enough to look like a header maybe\n";
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(app.fails("import_backup", {{"src", text.string()}}).rfind("database error: ", 0), 0u);

  // A database of another program.
  fs::path foreign = app.data_dir() / "other.db";
  {
    // The inner block closes this connection before the import opens the file.
    auto c = db::Connection::open(foreign);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->exec("CREATE TABLE things (id INTEGER)").ok());
  }
  EXPECT_EQ(app.fails("import_backup", {{"src", foreign.string()}}),
            "invalid input: that file is not a Tallowmere TCG backup");

  // A backup from a newer version.
  fs::path newer = app.data_dir() / "newer.db";
  // Starts from a genuine backup and raises only its version number, so the version alone must
  // cause the refusal.
  app.ok("export_backup", {{"dest", newer.string()}});
  {
    auto c = db::Connection::open(newer);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->set_user_version(db::kSchemaVersion + 1).ok());
  }
  EXPECT_EQ(app.fails("import_backup", {{"src", newer.string()}}),
            "invalid input: that backup was made by a newer version of Tallowmere TCG");
  // Nothing was created at a refused source path.
  EXPECT_FALSE(fs::exists(app.data_dir() / "none.db"));
  // After all the refusals the live database still answers with its own settings.
  EXPECT_EQ(app.ok("get_setting", {{"key", "schema_initialized"}}), "true");
}

TEST(Backup, ImportOfAnOlderVersionIsMigratedAtOnce) {
  TestApp app;
  // A database as version 14 of the program left it.
  fs::path older = app.data_dir() / "older.db";
  {
    auto c = db::Connection::open(older);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(db::register_sql_functions(*c).ok());
    // Stops the migrations at 14, which gives a file with the real schema of that version and not
    // just a lower number.
    ASSERT_TRUE(db::run_migrations_to(*c, 14).ok());
  }
  app.ok("import_backup", {{"src", older.string()}});
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  // Read straight after the import, with no restart between, so the migration must have been part
  // of the import itself.
  EXPECT_EQ(*(*db)->user_version(), db::kSchemaVersion);
}

// A backup may bring only the schema objects the migrations make for its version: one with an added
// trigger, a table turned into a view, a changed index or a missing index is refused, and the live
// database keeps what it held.
TEST(Backup, ABackupWhoseSchemaIsNotTheProgramsIsRefused) {
  TestApp app;
  app.ok("set_setting", {{"key", "currency"}, {"value", "eur"}});
  // Each case alters a fresh export with sql and names the difference the message must contain.
  // Cases without a version keep the current one; the last changes no object but claims version
  // 14, so its newer objects do not fit.
  const struct {
    std::string name;
    std::string sql;
    std::string difference;
    int64_t version = db::kSchemaVersion;
  } cases[] = {
      {"trigger", "CREATE TRIGGER wipe AFTER INSERT ON decks BEGIN DELETE FROM collection_items; END",
       "unknown trigger `wipe`"},
      {"view", "DROP TABLE deck_cards; CREATE VIEW deck_cards AS SELECT 1 AS id",
       "`deck_cards` is a view, not a table"},
      {"index", "DROP INDEX idx_printings_name; CREATE INDEX idx_printings_name ON card_printings(name, game)",
       "index `idx_printings_name` differs"},
      {"missing", "DROP INDEX idx_printings_name", "index `idx_printings_name` is missing"},
      {"older with newer objects", "", "", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = app.data_dir() / (c.name + ".db");
    app.ok("export_backup", {{"dest", file.string()}});
    {
      auto conn = db::Connection::open(file);
      ASSERT_TRUE(conn.ok());
      if (!c.sql.empty()) {
        ASSERT_TRUE(conn->exec(c.sql).ok()) << c.sql;
      }
      // Removes the setting from the copy, so a wrongly accepted import would show up below as a
      // lost eur.
      ASSERT_TRUE(conn->exec("DELETE FROM app_settings WHERE key = 'currency'").ok());
      ASSERT_TRUE(conn->set_user_version(c.version).ok());
    }
    const std::string text = app.fails("import_backup", {{"src", file.string()}});
    EXPECT_EQ(text.rfind("invalid input: that backup's database structure is not one Tallowmere TCG makes: ", 0), 0u)
        << text;
    // The last case has no fixed difference text, so only the message's prefix is checked for it.
    if (!c.difference.empty()) {
      EXPECT_NE(text.find(c.difference), std::string::npos) << text;
    }
    EXPECT_EQ(app.ok("get_setting", {{"key", "currency"}}), "eur");
  }
  // The live database must also still accept writes after the refused imports: one deck is created
  // and exactly one is listed.
  app.ok("create_deck", {{"deck", {{"name", "After"}, {"format", "commander"}}}});
  EXPECT_EQ(app.ok("list_decks").size(), 1u);
}

}  // namespace
}  // namespace tcg
