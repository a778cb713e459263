#pragma once
#include <filesystem>

#include "db/sqlite.hpp"

namespace tcg::db {

// Copies the whole main database of `from` into `to` with SQLite's online backup, 64 pages a step.
// A step that finds either side busy or locked waits briefly and tries again.
Status backup(Connection& from, Connection& to);

// Writes a copy of the main database of `from` to a new file `file` (see backup). On failure the
// copy's journal is removed; `file` itself is the caller's to remove.
Status backup_to_file(Connection& from, const std::filesystem::path& file);

// Opens an existing database file read-only, with none of the program's settings or functions.
Result<Connection> open_existing_read_only(const std::filesystem::path& path);

}  // namespace tcg::db
