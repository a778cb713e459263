#pragma once
// How every connection of the program is opened: the interface connection (migrated at start-up) and
// the private connection of each asynchronous job (never migrated).
#include <filesystem>

#include "db/sqlite.hpp"

namespace tcg::db {

// Open, apply the connection settings, register fold/ocrfold, run the migrations; with a page cache
// that holds the catalogue's hot pages (the cards, the listing and name indexes), since every search
// of the interface runs on this connection.
Result<Connection> init_database(const std::filesystem::path& path);
inline constexpr int kInterfaceCacheMiB = 64;
// Open, apply the connection settings, register fold/ocrfold. Relies on start-up having migrated.
Result<Connection> open_connection(const std::filesystem::path& path);
// As open_connection, for a connection that only reads beside the interface connection: half its
// cache (the readers mostly read the same pages), and the file mapped into memory up to
// kReadMapBytes. A collector's listing reads pages all over the catalogue, more than any cache holds;
// mapped, a page missing from the cache is read in place instead of copied in by a system call.
Result<Connection> open_read_connection(const std::filesystem::path& path);
inline constexpr int64_t kReadMapBytes = int64_t{2} << 30;  // SQLite as built caps a map just under 2 GiB
// As open_connection, with a page cache that holds a catalogue import's working set (the indexes it
// writes into) and temporary data in files, for the private connection of an import job: its memory
// stays flat however large the catalogue. SQLite sizes each sorter (the index builds after the rows
// are in, the default-printing rebuild's ordering) by the page cache too, and a sort runs while the
// cache is full: the connection's peak is about twice the cache. 16 MiB keeps the whole job under
// 48 MiB at no cost in time (a larger cache only fills with pages the import is done with).
Result<Connection> open_import_connection(const std::filesystem::path& path);
inline constexpr int kImportCacheMiB = 16;
// Registers `fold` and then `ocrfold` on an open connection.
Status register_sql_functions(Connection& conn);

}  // namespace tcg::db
