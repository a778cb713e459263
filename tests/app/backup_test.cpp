#include <gtest/gtest.h>

#include <fstream>

#include "db/migrations.hpp"
#include "db/sqlite.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

namespace fs = std::filesystem;
using test::TestApp;

TEST(Backup, ExportThenImportRestoresRowsAndSettings) {
  TestApp app;
  app.ok("set_setting", {{"key", "currency"}, {"value", "eur"}});
  fs::path file = app.data_dir() / "backups" / "copy.db";
  fs::create_directories(file.parent_path());
  Json size = app.ok("export_backup", {{"dest", file.string()}});
  EXPECT_GT(size.get<int64_t>(), 0);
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
  const std::string live = (app.data_dir() / "tallowmere.db").string();
  EXPECT_EQ(app.fails("import_backup", {{"src", (app.data_dir() / "none.db").string()}}),
            "not found: " + (app.data_dir() / "none.db").string());
  EXPECT_EQ(app.fails("import_backup", {{"src", live}}), "invalid input: the backup file cannot be the live database");
  EXPECT_EQ(app.fails("export_backup", {{"dest", live}}), "invalid input: the backup file cannot be the live database");
  EXPECT_EQ(app.fails("export_backup", {{"dest", live + "-wal"}}),
            "invalid input: the backup file cannot be the live database");

  fs::path text = app.data_dir() / "notes.txt";
  std::ofstream(text) << "this is not a database, but it is long enough to look like a header maybe\n";
  EXPECT_EQ(app.fails("import_backup", {{"src", text.string()}}).rfind("database error: ", 0), 0u);

  // A database of another program.
  fs::path foreign = app.data_dir() / "other.db";
  {
    auto c = db::Connection::open(foreign);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->exec("CREATE TABLE things (id INTEGER)").ok());
  }
  EXPECT_EQ(app.fails("import_backup", {{"src", foreign.string()}}),
            "invalid input: that file is not a Tallowmere TCG backup");

  // A backup from a newer version.
  fs::path newer = app.data_dir() / "newer.db";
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
  EXPECT_EQ(app.ok("get_setting", {{"key", "schema_initialized"}}), "true");
}

TEST(Backup, ImportOfAnOlderVersionIsMigratedAtOnce) {
  TestApp app;
  fs::path older = app.data_dir() / "older.db";
  app.ok("export_backup", {{"dest", older.string()}});
  {
    auto c = db::Connection::open(older);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->set_user_version(14).ok());
  }
  app.ok("import_backup", {{"src", older.string()}});
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(*(*db)->user_version(), db::kSchemaVersion);
}

}  // namespace
}  // namespace tcg
