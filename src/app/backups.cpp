#include "app/backups.hpp"

#include <system_error>

#include "base/fs.hpp"
#include "core/user_files.hpp"
#include "db/backup.hpp"
#include "db/migrations.hpp"

namespace tcg {

namespace fs = std::filesystem;

namespace {

// A backup to restore must be a database of this program at a schema version it can migrate.
Status check_backup_source(const fs::path& src) {
  TCG_ASSIGN(db::Connection conn, db::open_existing_read_only(src));
  TCG_ASSIGN(int64_t tables, db::query_int(conn,
                                           "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                           "name IN ('app_settings', 'cards', 'card_printings')"));
  if (tables < 3) return AppError::invalid_input("that file is not a Tallowmere TCG backup");
  TCG_ASSIGN(int64_t version, conn.user_version());
  if (version > db::kSchemaVersion)
    return AppError::invalid_input("that backup was made by a newer version of Tallowmere TCG");
  if (version < 1) return AppError::invalid_input("that file is not a Tallowmere TCG backup");
  // Triggers and views run with the program's own rights: a backup may bring only the schema objects
  // this program's migrations make for its version, nothing added or changed.
  TCG_ASSIGN(auto difference, db::schema_difference(conn, version));
  if (difference)
    return AppError::invalid_input("that backup's database structure is not one Tallowmere TCG makes: " + *difference);
  return ok();
}

}  // namespace

Result<uint64_t> export_backup_to(AppState& state, const fs::path& dest) {
  TCG_TRY(check_not_live_database(state, dest, "backup file"));
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_TRY(replace_file(dest, [&](const fs::path& temp) { return db::backup_to_file(*db, temp); }));
  std::error_code ec;
  const auto size = fs::file_size(dest, ec);
  return ec ? uint64_t{0} : static_cast<uint64_t>(size);
}

Status import_backup_from(AppState& state, const fs::path& src) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(src, ec))) return AppError::not_found(src.string());
  TCG_TRY(check_not_live_database(state, src, "backup file"));
  TCG_TRY(check_backup_source(src));
  TCG_ASSIGN(auto db, state.db.lock());
  {
    TCG_ASSIGN(db::Connection in, db::open_existing_read_only(src));
    TCG_TRY(db::backup(in, *db));
  }
  // A backup of an older version is brought up to date at once, not only at the next start.
  return db::run_migrations(*db);
}

}  // namespace tcg
