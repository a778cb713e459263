// Temporary: opening without SQL functions until the fold functions land.
#include "db/connection.hpp"

#include "db/migrations.hpp"

namespace tcg::db {
Status register_sql_functions(Connection&) { return ok(); }
Result<Connection> open_connection(const std::filesystem::path& path) {
  TCG_ASSIGN(Connection c, Connection::open(path));
  TCG_TRY(c.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
                 "PRAGMA busy_timeout = 5000; PRAGMA temp_store = MEMORY;"));
  return c;
}
Result<Connection> init_database(const std::filesystem::path& path) {
  TCG_ASSIGN(Connection c, open_connection(path));
  TCG_TRY(run_migrations(c));
  return c;
}
}  // namespace tcg::db
