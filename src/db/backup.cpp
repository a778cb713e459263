/*
 * Copies a database through SQLite's online backup and opens existing files read-only through a
 * URI. backup_to_file opens the target and passes both connections to backup, which retries a busy
 * or locked step without limit.
 */
#include "db/backup.hpp"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

namespace tcg::db {

Status backup(Connection& from, Connection& to) {
  sqlite3_backup* b = sqlite3_backup_init(to.raw(), "main", from.raw(), "main");
  if (!b) return AppError::database(to.last_error());
  for (;;) {
    int rc = sqlite3_backup_step(b, 64);
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK) continue;
    // Extended codes carry the primary one in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff is 5, SQLITE_BUSY.
    int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
      sqlite3_sleep(10);
      continue;
    }
    sqlite3_backup_finish(b);
    return to.error(rc);
  }
  int rc = sqlite3_backup_finish(b);
  if (rc != SQLITE_OK) return to.error(rc);
  return ok();
}

Status backup_to_file(Connection& from, const std::filesystem::path& file) {
  // The lambda's scope ends the target connection's life before the journal is removed below.
  Status st = [&]() -> Status {
    TCG_ASSIGN(Connection out, Connection::open(file));
    return backup(from, out);
  }();
  if (!st.ok()) {
    std::error_code ignored;
    std::filesystem::remove(file.native() + "-journal", ignored);
  }
  return st;
}

Result<Connection> open_existing_read_only(const std::filesystem::path& path) {
  // The URI form keeps SQLite from creating the file and opens it read-only.
  std::string uri = "file:";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      // A raw `?` or `#` would end the path part of the URI; a space becomes %20.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      uri += buf;
    }
  }
  uri += "?mode=ro";
  return Connection::open(uri);
}

}  // namespace tcg::db
