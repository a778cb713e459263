/*
 * Creates SQLite databases in temporary folders, either fully migrated or stopped at an earlier
 * schema version, and runs queries on them for tests. Set-up errors throw, since there is no
 * fixture to return; query errors are recorded as test failures and the test goes on with a
 * substitute value.
 */
#include "support/temp_db.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "db/connection.hpp"
#include "db/migrations.hpp"

namespace tcg::test {

namespace {

db::Connection must(Result<db::Connection> r) {
  if (!r.ok()) throw std::runtime_error(r.error().display());
  return std::move(r).value();
}

void must(const Status& s) {
  if (!s.ok()) throw std::runtime_error(s.error().display());
}

// The base script declares some columns, tables and indexes ahead of the steps that introduced them.
// A real database of an earlier version lacks them; remove them so migration tests meet that layout.
// Index drops come before the column drops that the indexes would block.
struct LaterItem {
  int64_t step;
  const char* sql;
};
// Run from top to bottom, so an index has to stand above the column or table it depends on.
constexpr LaterItem kAheadOfTheirStep[] = {
    {6, "ALTER TABLE cards DROP COLUMN power"},
    {6, "ALTER TABLE cards DROP COLUMN toughness"},
    {6, "ALTER TABLE cards DROP COLUMN loyalty"},
    {6, "ALTER TABLE cards DROP COLUMN all_parts"},
    {6, "DROP TABLE card_rulings"},
    {7, "DROP INDEX idx_printings_oracle_released"},
    {7, "DROP TABLE default_printing"},
    {8, "DROP INDEX idx_cards_game"},
    {8, "DROP INDEX idx_decks_game"},
    {8, "ALTER TABLE cards DROP COLUMN game"},
    {8, "ALTER TABLE cards DROP COLUMN attributes"},
    {8, "ALTER TABLE card_printings DROP COLUMN game"},
    {8, "ALTER TABLE sets DROP COLUMN game"},
    {8, "ALTER TABLE decks DROP COLUMN game"},
};

}  // namespace

TempDb TempDb::migrated() {
  TempDir dir;
  db::Connection conn = must(db::init_database(dir / "tallowmere.db"));
  return TempDb{std::move(dir), std::move(conn)};
}

TempDb TempDb::at_version(int64_t v) {
  TempDir dir;
  db::Connection conn = must(db::open_connection(dir / "tallowmere.db"));
  // Version 0 skips both the migrations and the drops, since an empty file has nothing to remove.
  if (v > 0) {
    must(db::run_migrations_to(conn, v));
    for (const LaterItem& item : kAheadOfTheirStep)
      if (item.step > v) must(conn.exec(item.sql));
  }
  return TempDb{std::move(dir), std::move(conn)};
}

void TempDb::exec(std::string_view sql) {
  Status s = conn.exec(sql);
  if (!s.ok()) ADD_FAILURE() << s.error().display() << "\n  in: " << sql;
}

int64_t TempDb::query_int(std::string_view sql) {
  auto r = db::query_int(conn, sql);
  if (!r.ok()) {
    ADD_FAILURE() << r.error().display() << "\n  in: " << sql;
    // A query may also yield -1 itself; the recorded failure tells the two apart.
    return -1;
  }
  return *r;
}

std::vector<std::string> rows(db::Connection& conn, std::string_view sql) {
  std::vector<std::string> out;
  auto st = conn.prepare(sql);
  if (!st.ok()) {
    ADD_FAILURE() << st.error().display() << "\n  in: " << sql;
    return out;
  }
  Status walked = db::each_row(*st, [&](const db::Statement& row) {
    out.push_back(row.get_text(0));
    return ok();
  });
  // Rows read before the error are still returned.
  if (!walked.ok()) ADD_FAILURE() << walked.error().display() << "\n  in: " << sql;
  return out;
}

// The qualifier is needed: inside the class, plain rows would find this member and not the free
// function.
std::vector<std::string> TempDb::rows(std::string_view sql) { return test::rows(conn, sql); }

std::optional<std::string> TempDb::query_text(std::string_view sql) {
  auto r = db::query_opt_text(conn, sql);
  if (!r.ok()) {
    ADD_FAILURE() << r.error().display() << "\n  in: " << sql;
    return std::nullopt;
  }
  return *r;
}

}  // namespace tcg::test
