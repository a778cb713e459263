// Opening connections (settings, failures) and the SQL functions fold and ocrfold.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

db::Connection must_open(const std::filesystem::path& path) {
  auto conn = db::open_connection(path);
  if (!conn.ok()) throw std::runtime_error(conn.error().display());
  return std::move(conn).value();
}

// The first column of the first row as text, or the statement's error as its display text.
std::string eval(db::Connection& conn, const std::string& sql) {
  auto r = db::query_opt_text(conn, sql);
  if (!r.ok()) return r.error().display();
  return r->value_or("<not text>");
}

struct FunctionCase {
  std::string sql;
  std::string result;  // the text, or the error's display text
};

TEST(SqlFunctions, ResultsAndRefusals) {
  TempDb tmp = TempDb::at_version(0);
  db::Connection conn = must_open(tmp.db_path());
  const FunctionCase cases[] = {
      {"SELECT fold('Æther Vial')", "aether vial"},
      {"SELECT ocrfold('Æther Vial')", "aether u1a1"},
      {"SELECT ocrfold('Cornfield')", "c0me1e10"},
      {"SELECT fold(NULL)", ""},
      {"SELECT ocrfold(NULL)", ""},
      {"SELECT typeof(fold(NULL)) || typeof(ocrfold(NULL))", "texttext"},
      {"SELECT fold('')", ""},
      {"SELECT fold(42)", "database error: Invalid function parameter type Integer at index 0"},
      {"SELECT ocrfold(42)", "database error: Invalid function parameter type Integer at index 0"},
      {"SELECT fold(1.5)", "database error: Invalid function parameter type Real at index 0"},
      {"SELECT fold(x'00')", "database error: Invalid function parameter type Blob at index 0"},
      {"SELECT ocrfold(x'41')", "database error: Invalid function parameter type Blob at index 0"},
      {"SELECT fold(CAST(x'41FF' AS TEXT))",
       "database error: Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 1"},
      {"SELECT ocrfold(CAST(x'E282' AS TEXT))",
       "database error: Conversion error from type Text at index: 0, incomplete utf-8 byte sequence from index 0"},
      // A NULL name compares equal to the empty text under fold.
      {"SELECT CAST(count(*) AS TEXT) FROM (SELECT NULL AS name UNION ALL SELECT 'x') WHERE fold(name) = ''", "1"},
      // The connection stays usable after a failing call.
      {"SELECT fold('ÀB')", "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(conn, c.sql), c.result) << c.sql;
}

TEST(SqlFunctions, AreDeterministicSoIndexesMayUseThem) {
  TempDb tmp = TempDb::at_version(0);
  db::Connection conn = must_open(tmp.db_path());
  ASSERT_TRUE(conn.exec("CREATE TABLE t (name TEXT);"
                        "CREATE INDEX t_fold ON t (fold(name));"
                        "CREATE INDEX t_ocr ON t (ocrfold(name));"
                        "INSERT INTO t VALUES ('Æther Vial'), ('Shock');")
                  .ok());
  EXPECT_EQ(eval(conn, "SELECT name FROM t WHERE fold(name) = 'aether vial'"), "Æther Vial");
}

struct PragmaCase {
  std::string pragma;
  std::string value;
};

TEST(OpenConnection, SettingsOnEveryKindOfConnection) {
  const PragmaCase pragmas[] = {
      {"PRAGMA journal_mode", "wal"},  {"PRAGMA synchronous", "1"}, {"PRAGMA foreign_keys", "1"},
      {"PRAGMA busy_timeout", "5000"}, {"PRAGMA temp_store", "2"},
  };
  TempDb tmp = TempDb::at_version(0);
  tmp.conn.close();
  for (const auto& open : {&db::init_database, &db::open_connection, &db::open_read_connection}) {
    auto conn = open(tmp.db_path());
    ASSERT_TRUE(conn.ok()) << conn.error().display();
    for (const auto& p : pragmas) {
      auto st = conn->prepare(p.pragma);
      ASSERT_TRUE(st.ok());
      ASSERT_TRUE(*st->step());
      EXPECT_EQ(st->get_text(0), p.value) << p.pragma;
    }
    EXPECT_EQ(eval(*conn, "SELECT fold('Ä') || ocrfold('Ä')"), "aa");
  }
}

// A reader beside the interface connection sees its writes and refuses to write itself; it reads the
// file through a map.
TEST(OpenConnection, AReadConnectionOnlyReads) {
  TempDb tmp = TempDb::at_version(0);
  ASSERT_TRUE(tmp.conn.exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1)").ok());
  auto reader = db::open_read_connection(tmp.db_path());
  ASSERT_TRUE(reader.ok()) << reader.error().display();
  EXPECT_EQ(*db::query_int(*reader, "SELECT count(*) FROM t"), 1);
  EXPECT_GT(*db::query_int(*reader, "PRAGMA mmap_size"), 0);
  EXPECT_EQ(reader->exec("INSERT INTO t VALUES (2)").error().display(),
            "database error: attempt to write a readonly database");
  ASSERT_TRUE(tmp.conn.exec("INSERT INTO t VALUES (3)").ok());
  EXPECT_EQ(*db::query_int(*reader, "SELECT sum(x) FROM t"), 4);
}

TEST(OpenConnection, OnlyStartUpMigrates) {
  TempDb tmp = TempDb::at_version(0);
  tmp.conn.close();
  {
    db::Connection job = must_open(tmp.db_path());
    EXPECT_EQ(*job.user_version(), 0);
    EXPECT_EQ(*db::query_int(job, "SELECT count(*) FROM sqlite_master"), 0);
  }
  auto conn = db::init_database(tmp.db_path());
  ASSERT_TRUE(conn.ok()) << conn.error().display();
  EXPECT_EQ(*conn->user_version(), db::kSchemaVersion);
}

TEST(OpenConnection, FailuresAreDatabaseErrors) {
  TempDb tmp = TempDb::at_version(0);
  const auto text_file = tmp.dir / "notes.db";
  std::ofstream(text_file) << "These are my notes about cards, not a database file at all.\n";
  const auto missing = tmp.dir / "missing" / "tallowmere.db";

  for (const auto& open : {&db::init_database, &db::open_connection, &db::open_read_connection}) {
    auto r = open(text_file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "database error: file is not a database");

    r = open(missing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), AppError::Kind::Database);
    EXPECT_EQ(r.error().detail(), "unable to open database file: " + missing.string());
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    r = open(std::filesystem::path(std::string("bad\0name.db", 11)));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), AppError::Kind::Database);

    r = open(tmp.dir / "caf\xE9.db");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().detail(), "Invalid path: " + (tmp.dir / "caf\uFFFD.db").string());
  }
}

// Two connections to one file; `holder` has taken the write lock on table t with one row pending.
class WriteLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(holder.exec("CREATE TABLE t (v INTEGER)").ok());
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (1);").ok());
  }
  TempDb tmp = TempDb::at_version(0);
  db::Connection holder = must_open(tmp.db_path());
  db::Connection job = must_open(tmp.db_path());
};

// A job's write while another connection holds the write lock waits for the busy timeout, then fails
// with SQLite's busy error; the connection stays usable. The timeout is lowered for the test.
TEST_F(WriteLock, WriterFailsWithBusyAfterTheTimeout) {
  ASSERT_TRUE(job.exec("PRAGMA busy_timeout = 150").ok());
  Status s = job.exec("INSERT INTO t VALUES (2)");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().display(), "database error: database is locked");

  ASSERT_TRUE(holder.exec("COMMIT").ok());
  EXPECT_TRUE(job.exec("INSERT INTO t VALUES (3)").ok());
  EXPECT_EQ(*db::query_int(job, "SELECT count(*) FROM t"), 2);
}

// With the opening's busy timeout a writer waits for a short-lived lock instead of failing at once.
TEST_F(WriteLock, WriterWaitsForAShortLock) {
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    (void)holder.exec("COMMIT");
  });
  Status s = job.exec("INSERT INTO t VALUES (2)");
  release.join();
  EXPECT_TRUE(s.ok()) << s.error().display();
  EXPECT_EQ(*db::query_int(job, "SELECT count(*) FROM t"), 2);
}

}  // namespace
}  // namespace tcg
