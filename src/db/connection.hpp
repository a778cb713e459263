#pragma once
// How every connection of the program is opened: the interface connection (migrated at start-up) and
// the private connection of each asynchronous job (never migrated).
#include <filesystem>

#include "db/sqlite.hpp"

namespace tcg::db {

// Open, apply the connection settings, register fold/ocrfold, run the migrations.
Result<Connection> init_database(const std::filesystem::path& path);
// Open, apply the connection settings, register fold/ocrfold. Relies on start-up having migrated.
Result<Connection> open_connection(const std::filesystem::path& path);
// Registers `fold` and then `ocrfold` on an open connection.
Status register_sql_functions(Connection& conn);

}  // namespace tcg::db
