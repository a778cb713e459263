// The row walk: collect_rows and each_row read every row in order, and stop at the first failure of a
// step or of the row reader, which they hand back unchanged, leaving no read open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

struct RowWalk : ::testing::Test {
  TempDb db = TempDb::at_version(0);
  RowWalk() {
    db.exec(
        "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT, n INTEGER NOT NULL);"
        "INSERT INTO t VALUES (1, 'one', 1), (2, NULL, 0), (3, 'three', 7)");
  }
};

struct Row {
  int64_t k;
  std::optional<std::string> v;
  bool n;
};

Result<Row> read_row(const db::Statement& st) {
  Row r;
  TCG_ASSIGN(r.k, st.read_int(0));
  TCG_ASSIGN(r.v, st.read_opt_text(1));
  TCG_ASSIGN(r.n, st.read_bool(2));
  return r;
}

TEST_F(RowWalk, CollectsEveryRowInOrder) {
  auto st = db.conn.prepare("SELECT k, v, n FROM t WHERE k >= ?1 ORDER BY k DESC");
  ASSERT_TRUE(st.ok());
  st->bind(1, 2);
  auto rows = db::collect_rows(*st, read_row);
  ASSERT_TRUE(rows.ok()) << rows.error().display();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].k, 3);
  EXPECT_EQ((*rows)[0].v, "three");
  EXPECT_TRUE((*rows)[0].n);
  EXPECT_EQ((*rows)[1].k, 2);
  EXPECT_EQ((*rows)[1].v, std::nullopt);
  EXPECT_FALSE((*rows)[1].n);

  // No rows is an empty list, not a failure.
  st->reset();
  st->bind(1, 9);
  auto none = db::collect_rows(*st, read_row);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST_F(RowWalk, AStrictReadOfANullColumnFailsTheWholeRead) {
  // v is NULL in row 2: read as required text, the walk ends with the column's type error.
  auto st = db.conn.prepare("SELECT k, v FROM t ORDER BY k");
  ASSERT_TRUE(st.ok());
  int64_t seen = 0;
  auto rows = db::collect_rows(*st, [&](const db::Statement& row) -> Result<std::string> {
    ++seen;
    return row.read_text(1);
  });
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.error().kind(), AppError::Kind::Database);
  EXPECT_EQ(rows.error().detail(), "Invalid column type Null at index: 1, name: v");
  EXPECT_EQ(seen, 2);  // the third row is never read
}

TEST_F(RowWalk, AWalkThatFailsLeavesItsCachedStatementReset) {
  // A cached statement left mid-walk would keep its read (and the snapshot under it) open on the
  // connection until the same statement is handed out again.
  auto st = db.conn.cached("SELECT k, v FROM t ORDER BY k");
  ASSERT_TRUE(st.ok());
  auto failed = db::collect_rows(**st, [](const db::Statement& row) { return row.read_text(1); });
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(sqlite3_stmt_busy((*st)->raw()));

  // The same statement, walked again, reads every row from the start.
  auto all = db::collect_rows(**st, [](const db::Statement& row) { return row.read_int(0); });
  ASSERT_TRUE(all.ok()) << all.error().display();
  EXPECT_EQ(*all, (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(RowWalk, AStepFailureIsTheWalksFailure) {
  // abs() of the smallest integer overflows when the second row is stepped.
  db.exec("INSERT INTO t VALUES (4, 'min', -9223372036854775807 - 1)");
  auto st = db.conn.prepare("SELECT abs(n) FROM t WHERE k IN (1, 4) ORDER BY k");
  ASSERT_TRUE(st.ok());
  std::vector<int64_t> seen;
  Status walked = db::each_row(*st, [&](const db::Statement& row) -> Status {
    seen.push_back(row.get_int(0));
    return ok();
  });
  ASSERT_FALSE(walked.ok());
  EXPECT_EQ(walked.error().kind(), AppError::Kind::Database);
  EXPECT_NE(walked.error().detail().find("integer overflow"), std::string::npos) << walked.error().detail();
  EXPECT_EQ(seen, std::vector<int64_t>{1});
}

}  // namespace
}  // namespace tcg
