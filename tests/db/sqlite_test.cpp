// The SQLite adapter itself: statements (binding, stepping, typed reads, the per-connection cache) and
// the transaction guard (commit, rollback on error and at scope end, savepoints when nested).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "support/temp_db.hpp"

namespace tcg {
namespace {

using test::TempDb;

struct SqliteAdapter : ::testing::Test {
  TempDb db = TempDb::at_version(0);
  SqliteAdapter() { db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)"); }

  // The rows of t as "k=v", in key order.
  std::vector<std::string> rows() { return db.rows("SELECT k || '=' || v FROM t ORDER BY k"); }
  Status insert(int64_t k, const std::string& v) {
    TCG_ASSIGN(auto st, db.conn.prepare("INSERT INTO t (k, v) VALUES (?1, ?2)"));
    return st.execute(k, v);
  }
  // Writes rows in one transaction and fails half-way when asked to.
  Status write_all(const std::vector<int64_t>& keys, bool fail) {
    TCG_ASSIGN(auto tx, db::Transaction::begin(db.conn));
    for (int64_t k : keys) TCG_TRY(insert(k, "w"));
    if (fail) TCG_TRY(insert(keys.front(), "duplicate key"));
    return tx.commit();
  }
};

TEST_F(SqliteAdapter, TransactionsCommitOrRollBackOnErrorAndAtScopeEnd) {
  ASSERT_TRUE(write_all({1, 2}, false).ok());
  EXPECT_EQ(rows(), (std::vector<std::string>{"1=w", "2=w"}));

  Status failed = write_all({3, 4}, true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "database error: UNIQUE constraint failed: t.k");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1=w", "2=w"}));
  EXPECT_FALSE(db.conn.in_transaction());

  {
    auto tx = db::Transaction::begin(db.conn);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(insert(5, "never committed").ok());
    EXPECT_TRUE(db.conn.in_transaction());
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"1=w", "2=w"}));
  EXPECT_FALSE(db.conn.in_transaction());

  // A commit that fails (a deferred constraint) leaves nothing behind either.
  db.exec("CREATE TABLE child (p INTEGER REFERENCES t(k) DEFERRABLE INITIALLY DEFERRED)");
  {
    auto tx = db::Transaction::begin(db.conn);
    ASSERT_TRUE(tx.ok());
    db.exec("INSERT INTO child (p) VALUES (99)");
    Status commit = tx->commit();
    ASSERT_FALSE(commit.ok());
    EXPECT_EQ(commit.error().display(), "database error: FOREIGN KEY constraint failed");
  }
  EXPECT_FALSE(db.conn.in_transaction());
  EXPECT_EQ(db.query_int("SELECT COUNT(*) FROM child"), 0);
}

TEST_F(SqliteAdapter, NestedTransactionsAreSavepoints) {
  auto outer = db::Transaction::begin(db.conn);
  ASSERT_TRUE(outer.ok());
  ASSERT_TRUE(insert(1, "outer").ok());
  {
    auto inner = db::Transaction::begin(db.conn);
    ASSERT_TRUE(inner.ok());
    ASSERT_TRUE(insert(2, "rolled back with the inner one").ok());
  }
  EXPECT_TRUE(db.conn.in_transaction());  // the inner guard undid only its own part
  {
    auto inner = db::Transaction::begin(db.conn);
    ASSERT_TRUE(inner.ok());
    ASSERT_TRUE(insert(3, "released").ok());
    {
      auto innermost = db::Transaction::begin(db.conn);
      ASSERT_TRUE(innermost.ok());
      ASSERT_TRUE(insert(4, "innermost").ok());
      ASSERT_TRUE(innermost->commit().ok());
    }
    ASSERT_TRUE(inner->commit().ok());
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"1=outer", "3=released", "4=innermost"}));
  ASSERT_TRUE(outer->commit().ok());
  EXPECT_FALSE(db.conn.in_transaction());
  EXPECT_EQ(rows(), (std::vector<std::string>{"1=outer", "3=released", "4=innermost"}));

  // A released savepoint still goes when the transaction around it is rolled back.
  {
    auto tx = db::Transaction::begin(db.conn);
    ASSERT_TRUE(tx.ok());
    auto inner = db::Transaction::begin(db.conn);
    ASSERT_TRUE(inner.ok());
    ASSERT_TRUE(insert(5, "inside a rolled back transaction").ok());
    ASSERT_TRUE(inner->commit().ok());
  }
  EXPECT_EQ(rows().size(), 3u);
  // A second commit of a committed guard does nothing.
  auto once = db::Transaction::begin(db.conn);
  ASSERT_TRUE(once.ok());
  ASSERT_TRUE(once->commit().ok());
  EXPECT_TRUE(once->commit().ok());
}

TEST_F(SqliteAdapter, ImmediateTransactionsHoldTheWriteLockFromTheStart) {
  auto other = db::Connection::open(db.db_path());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->exec("PRAGMA busy_timeout = 0").ok());
  {
    auto tx = db::Transaction::begin(db.conn);
    ASSERT_TRUE(tx.ok());
    Status blocked = other->exec("BEGIN IMMEDIATE");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().display(), "database error: database is locked");
  }
  EXPECT_TRUE(other->exec("BEGIN IMMEDIATE; ROLLBACK").ok());
}

// A writing transaction takes the write lock at its start, so a second process waits its turn at BEGIN
// instead of failing "database is locked" after it has read; a reading one never takes it, and reads the
// database as of its first statement.
TEST_F(SqliteAdapter, WritesTakeTheWriteLockAtTheStartAndReadsNever) {
  auto other = db::Connection::open(db.db_path());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->exec("PRAGMA busy_timeout = 0").ok());
  {
    auto tx = db::Transaction::begin(db.conn);
    ASSERT_TRUE(tx.ok());
    EXPECT_FALSE(other->exec("BEGIN IMMEDIATE").ok());
  }
  {
    auto tx = db::Transaction::read(db.conn);
    ASSERT_TRUE(tx.ok());
    EXPECT_TRUE(other->exec("BEGIN IMMEDIATE; ROLLBACK").ok());
    EXPECT_TRUE(rows().empty());
    ASSERT_TRUE(other->exec("INSERT INTO t (k, v) VALUES (1, 'elsewhere')").ok());
    EXPECT_TRUE(rows().empty());  // still the moment of its first read
    ASSERT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"1=elsewhere"}));
}

// A body run in one transaction: its value when it succeeds, nothing of its writes when it fails.
TEST_F(SqliteAdapter, InTransactionCommitsASuccessAndUndoesAFailure) {
  Result<int64_t> written = db::in_transaction(db.conn, [&]() -> Result<int64_t> {
    TCG_TRY(insert(1, "kept"));
    return int64_t{1};
  });
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, 1);
  Status failed = db::in_transaction(db.conn, [&]() -> Status {
    TCG_TRY(insert(2, "undone"));
    return insert(1, "duplicate key");
  });
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(db.conn.in_transaction());
  EXPECT_EQ(rows(), (std::vector<std::string>{"1=kept"}));
}

TEST_F(SqliteAdapter, BindErrorsAreReportedByTheNextStepAndClearedByReset) {
  auto st = db.conn.prepare("INSERT INTO t (k, v) VALUES (?1, ?2)");
  ASSERT_TRUE(st.ok());
  st->bind(1, int64_t{7}).bind(3, "no third parameter").bind(2, "seven");
  auto stepped = st->step();
  ASSERT_FALSE(stepped.ok());
  EXPECT_EQ(stepped.error().display(), "database error: column index out of range");
  EXPECT_TRUE(rows().empty());  // the failed bind stopped the statement before it ran

  // execute() resets first: the earlier fault is gone and a correct run succeeds.
  ASSERT_TRUE(st->execute(int64_t{7}, "seven").ok());
  // Too many values fail the run; the first fault is the one reported.
  Status extra = st->execute(int64_t{8}, "eight", "extra");
  ASSERT_FALSE(extra.ok());
  EXPECT_EQ(extra.error().display(), "database error: column index out of range");
  EXPECT_EQ(rows(), (std::vector<std::string>{"7=seven"}));

  // A NULL into a NOT NULL column fails at the step, after the bindings were accepted.
  Status null_value = st->execute(int64_t{9}, db::Null{});
  ASSERT_FALSE(null_value.ok());
  EXPECT_EQ(null_value.error().display(), "database error: NOT NULL constraint failed: t.v");
}

TEST_F(SqliteAdapter, TypedReadsAreStrictWhereAsked) {
  ASSERT_TRUE(insert(1, "one").ok());
  auto st = db.conn.prepare("SELECT k, v, NULL AS empty, 2.5 AS ratio FROM t");
  ASSERT_TRUE(st.ok());
  ASSERT_TRUE(st->step().value());
  EXPECT_EQ(st->read_int(0).value(), 1);
  EXPECT_EQ(st->read_text(1).value(), "one");
  EXPECT_EQ(st->read_int(1).error().display(), "database error: Invalid column type Text at index: 1, name: v");
  EXPECT_EQ(st->read_text(2).error().display(), "database error: Invalid column type Null at index: 2, name: empty");
  EXPECT_EQ(st->get_opt_text(2), std::nullopt);
  EXPECT_EQ(st->get_opt_double(3), 2.5);
  EXPECT_EQ(st->column_type(3), db::ValueType::Real);
  EXPECT_FALSE(st->step().value());

  EXPECT_EQ(db::query_int(db.conn, "SELECT k FROM t WHERE k = 99").error().display(),
            "database error: Query returned no rows");
  EXPECT_EQ(db::query_opt_text(db.conn, "SELECT k FROM t").value(), std::nullopt);  // an integer is no text
}

TEST_F(SqliteAdapter, CachedStatementsAreResetBeforeTheyAreHandedOutAgain) {
  for (int64_t k : {1, 2, 3}) ASSERT_TRUE(insert(k, "v" + std::to_string(k)).ok());
  const std::string sql = "SELECT k FROM t WHERE k >= ?1 ORDER BY k";
  auto first = db.conn.cached(sql);
  ASSERT_TRUE(first.ok());
  (*first)->bind(1, int64_t{2});
  ASSERT_TRUE((*first)->step().value());
  EXPECT_EQ((*first)->get_int(0), 2);  // left in the middle of its rows

  auto again = db.conn.cached(sql);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);  // prepared once per connection
  // Reset and unbound: ?1 is NULL now, so no row matches, and nothing of the earlier run remains.
  EXPECT_FALSE((*again)->step().value());
  (*again)->reset();
  (*again)->bind(1, int64_t{1});
  ASSERT_TRUE((*again)->step().value());
  EXPECT_EQ((*again)->get_int(0), 1);

  auto broken = db.conn.cached("SELECT missing_column FROM t");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().display(), "database error: no such column: missing_column");
}

}  // namespace
}  // namespace tcg
