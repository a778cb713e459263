#pragma once
// The one fixture builder for database tests: a temporary folder holding tallowmere.db, removed with
// the fixture. migrated() gives the current schema; at_version(v) gives the layout a database of
// schema version v really had, for migration tests. Helpers fail the running test on a database error.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace tcg::test {

struct TempDb {
  TempDir dir;  // declared first: the connection closes before the folder goes
  db::Connection conn;

  // A database opened the way start-up opens it, at the current schema version.
  static TempDb migrated();
  // A database at schema version v (0 = a new, empty file), not migrated further.
  static TempDb at_version(int64_t v);

  std::filesystem::path db_path() const { return dir / "tallowmere.db"; }

  void exec(std::string_view sql);
  int64_t query_int(std::string_view sql);
  // NULL or no row reads as nullopt.
  std::optional<std::string> query_text(std::string_view sql);
  int64_t user_version() { return query_int("PRAGMA user_version"); }
  // Every row of `sql` in its order, as the text of its one column (a query that reads several joins them
  // with ||, quote() and the like).
  std::vector<std::string> rows(std::string_view sql);
};

// The same on any connection (a test app's shared one, say).
std::vector<std::string> rows(db::Connection& conn, std::string_view sql);

}  // namespace tcg::test
