// Temporary schema until the full migrations land.
#include "db/migrations.hpp"

namespace tcg::db {
Status run_migrations(Connection& conn) {
  TCG_TRY(conn.exec("CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT)"));
  return conn.set_user_version(kSchemaVersion);
}
}  // namespace tcg::db
